// SPDX-License-Identifier: MIT
// What a session recording sees of the link: every reply's bytes as they came off the socket, with the
// request that asked for it, and every text sent. Called where the link reads (the robot's worker) and
// where a text is sent (any thread), so at the same time from several threads; the spans are valid during
// the call only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

enum class ReplyEnd : std::uint8_t {
    Whole,    // every byte the request expected arrived (or the reply said there was nothing)
    HungUp,   // the robot closed the connection before the end
    TimedOut, // the read deadline passed before the end
};

class CLinkTap {
  public:
    // A telemetry request (the hello byte, a framed request) and its reply, head and body in order.
    virtual void TakeReply(std::span<const std::uint8_t> request, std::span<const std::uint8_t> head,
                           std::span<const std::uint8_t> body, ReplyEnd end) = 0;
    // A text on the command channel: who asked for it ("key W"; empty for the program's own) and whether
    // it went out.
    virtual void TakeText(std::string_view text, std::string_view source, bool sent) = 0;
    // A variable query and the bytes that answered it: the echo, then the value, each with its zero.
    virtual void TakeAnswer(std::string_view query, std::span<const std::uint8_t> answer, ReplyEnd end) = 0;

  protected:
    ~CLinkTap() = default;
};

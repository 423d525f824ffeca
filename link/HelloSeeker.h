// SPDX-License-Identifier: MIT
// Finds where the telemetry stream is in step again after a read gave up. Nothing in a framed reply says
// which request it answers, and the robot may still be sending the reply that was given up on (or may never
// send it): the next exchange sends the hello byte first, and everything up to the answer, whose magic no
// framed reply begins with, is passed over.
#pragma once

#include "link/WireFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class CHelloSeeker {
  public:
    // Takes bytes in the order they came and says how many of them it used: up to the last byte of a
    // hello reply, or all of them while none has ended.
    std::size_t Take(std::span<const std::uint8_t> bytes) {
        std::size_t used = 0;
        while (used < bytes.size() && !Found()) {
            const std::uint8_t byte = bytes[used++];
            if (m_have >= kMagicLength) {
                m_reply[m_have++] = byte;
                continue;
            }
            // No byte of the magic appears twice in it, so a mismatch can only start it again.
            if (byte != kHelloMagic[m_have])
                m_have = 0;
            if (byte == kHelloMagic[m_have])
                m_reply[m_have++] = byte;
        }
        return used;
    }
    bool Found() const { return m_have == kHelloReplyLength; }
    // The hello reply found, whole once Found.
    std::span<const std::uint8_t, kHelloReplyLength> Reply() const { return m_reply; }
    void Reset() { m_have = 0; }

  private:
    std::array<std::uint8_t, kHelloReplyLength> m_reply{};
    int m_have = 0;
};

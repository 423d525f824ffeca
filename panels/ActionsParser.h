// SPDX-License-Identifier: MIT
// Cuts the bytes of an actions file into the lines it is judged by and judges each one: an action (a name
// and its command text), a bad line, or nothing. No file, list or robot here: the panel's reader feeds it.
#pragma once

#include <array>
#include <span>
#include <string_view>

// A line is read into a 256-byte buffer, so at most 255 characters form one line; a longer physical line
// is read in parts of 255, each judged as a line of its own.
inline constexpr int kActionLineLimit = 255;
inline constexpr char kActionComment = ';';
inline constexpr char kActionNameEnd = '=';

// Receives the file's actions and bad lines in file order. The views last only for the call.
class ActionsSink {
  public:
    virtual void OnAction(std::string_view name, std::string_view text) = 0;
    // The line as read, without its line end.
    virtual void OnBadLine(std::string_view line) = 0;

  protected:
    ~ActionsSink() = default;
};

// Takes the file's bytes in pieces of any size. Lines end with LF or CR LF; a CR elsewhere is a character
// of the line. A NUL ends the line it is in as it would end a C text: the bytes after it up to the end of
// that line (or of its 255-character part) are skipped.
class ActionsParser {
  public:
    explicit ActionsParser(ActionsSink& sink) : m_sink(sink) {}

    void Feed(std::span<const char> bytes);
    // Judges a last line that has no line end.
    void Finish();

  private:
    void Append(char c);
    void EndLine();

    ActionsSink& m_sink;
    std::array<char, kActionLineLimit> m_line{};
    int m_length = 0;
    // A CR waits here until the next byte tells whether it begins a CR LF line end.
    bool m_carriageReturn = false;
};

// The whole file at once.
void ParseActions(std::span<const char> bytes, ActionsSink& sink);

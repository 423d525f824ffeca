// SPDX-License-Identifier: MIT
// The texts typed in the command log's input line: the last 50, newest last, recalled with Up and Down as a
// shell does. Kept in the settings file between runs. No window here.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

inline constexpr std::size_t kTypedCommandsKept = 50;

class CTypedCommands {
  public:
    // A text sent: it becomes the newest (an earlier copy of it goes), and browsing starts again below it.
    void Add(const std::string& text);
    // Up: the next older text, staying at the oldest; Down: the next newer, then an empty line.
    std::string Older();
    std::string Newer();

    std::vector<std::string> All() const { return {m_texts.begin(), m_texts.end()}; }
    void Load(const std::vector<std::string>& texts);

  private:
    std::deque<std::string> m_texts;
    std::size_t m_browsing = 0; // m_texts.size() while not browsing
};

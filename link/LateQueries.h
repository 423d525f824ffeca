// SPDX-License-Identifier: MIT
// Variable queries whose answers did not come in time and may still come: the robot answers every query in
// order, so an echo of one of these, and the value after it, belong to that earlier query and are passed
// over. The oldest is forgotten when more are late than this keeps.
#pragma once

#include "platform/FixedText.h"

#include <array>
#include <cstring>

inline constexpr int kLateQueryTextSize = 64;
inline constexpr int kMostLateQueries = 4;

class CLateQueries {
  public:
    void Note(const char* query) {
        if (m_count == kMostLateQueries) {
            Remove(0);
        }
        FormatText(m_queries[m_count++], "%s", query);
    }
    // Forgets the earliest late query whose echo begins the text; false when it belongs to none.
    bool TakeEchoOf(const char* echo) {
        for (int k = 0; k < m_count; ++k) {
            if (std::strncmp(echo, m_queries[k].data(), std::strlen(m_queries[k].data())) == 0) {
                Remove(k);
                return true;
            }
        }
        return false;
    }
    void Clear() { m_count = 0; }

  private:
    void Remove(int index) {
        for (int k = index; k + 1 < m_count; ++k)
            m_queries[k] = m_queries[k + 1];
        --m_count;
    }

    std::array<std::array<char, kLateQueryTextSize>, kMostLateQueries> m_queries{};
    int m_count = 0;
};

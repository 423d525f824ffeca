// SPDX-License-Identifier: MIT
#include "view/StatusLine.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSeparator = " \u00b7 ";

} // namespace

void CStatusLine::Clear() {
    m_length = 0;
    m_text[0] = '\0';
}

void CStatusLine::NewLine() {
    if (m_length + 1 < m_text.size()) {
        m_text[m_length++] = '\n';
        m_text[m_length] = '\0';
    }
}

void CStatusLine::Add(const char* format, ...) {
    if (m_length > 0 && m_text[m_length - 1] != '\n')
        m_length += static_cast<std::size_t>(
            std::snprintf(m_text.data() + m_length, m_text.size() - m_length, "%s", kSeparator));
    m_length = std::min(m_length, m_text.size() - 1);
    std::va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(m_text.data() + m_length, m_text.size() - m_length, format, args);
    va_end(args);
    if (written > 0)
        m_length = std::min(m_length + static_cast<std::size_t>(written), m_text.size() - 1);
}

// SPDX-License-Identifier: MIT
#include "view/TypedCommands.h"

#include <algorithm>

// Keeps a bounded history without duplicates and a browsing position in it. The position one past
// the newest text stands for the empty input line; Add goes back there, even for an empty text.
void CTypedCommands::Add(const std::string& text) {
    if (!text.empty()) {
        std::erase(m_texts, text);
        m_texts.push_back(text);
        while (m_texts.size() > kTypedCommandsKept)
            m_texts.pop_front();
    }
    m_browsing = m_texts.size();
}

std::string CTypedCommands::Older() {
    if (m_texts.empty())
        return {};
    if (m_browsing > 0)
        --m_browsing;
    return m_texts[m_browsing];
}

std::string CTypedCommands::Newer() {
    if (m_browsing < m_texts.size())
        ++m_browsing;
    return m_browsing < m_texts.size() ? m_texts[m_browsing] : std::string();
}

void CTypedCommands::Load(const std::vector<std::string>& texts) {
    m_texts.clear();
    // Going through Add drops empty texts and earlier duplicates and applies the limit.
    for (const std::string& text : texts)
        Add(text);
}

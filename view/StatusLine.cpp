// SPDX-License-Identifier: MIT
#include "view/StatusLine.h"

#include "platform/Wnd.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSeparator = " \u00b7 ";
constexpr std::string_view kEllipsis = "\u2026";

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where a cut may fall: never inside a character's bytes.
std::size_t CharacterStart(std::string_view text, std::size_t at) {
    while (at > 0 && at < text.size() && IsContinuationByte(text[at]))
        --at;
    return at;
}

// head, then keep bytes of rest's beginning and of its end, moved off any character's inside, cut by "…".
std::string CutLine(std::string_view head, std::string_view rest, std::size_t keep) {
    const std::size_t front = CharacterStart(rest, keep);
    std::size_t back = rest.size() - keep;
    while (back < rest.size() && IsContinuationByte(rest[back]))
        ++back;
    return std::string(head) + std::string(rest.substr(0, front)) + std::string(kEllipsis) +
           std::string(rest.substr(back));
}

// kept stays whole; of the rest, as much of its beginning and end as fits, in equal measure. A longer cut
// line is never narrower, so the longest that fits is searched by halves: this runs on every tick.
std::string FitLine(std::string_view line, std::size_t kept, int width,
                    const std::function<int(std::string_view)>& textWidth) {
    if (textWidth(line) <= width)
        return std::string(line);
    const std::string_view head = line.substr(0, kept);
    const std::string_view rest = line.substr(kept);
    // Nothing of the rest kept, when even that is too wide; at most less than half of it from each end.
    std::size_t fits = 0;
    std::size_t tooWide = rest.empty() ? 1 : (rest.size() + 1) / 2;
    while (tooWide - fits > 1) {
        const std::size_t keep = fits + (tooWide - fits) / 2;
        if (textWidth(CutLine(head, rest, keep)) <= width)
            fits = keep;
        else
            tooWide = keep;
    }
    return CutLine(head, rest, fits);
}

} // namespace

void CStatusLine::Clear() {
    m_length = 0;
    m_kept = 0;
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

std::string FitStatusText(const CStatusLine& line, int width,
                          const std::function<int(std::string_view)>& textWidth) {
    const std::string_view text = line.Text();
    std::string fitted;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::size_t kept = start == 0 ? std::min(line.KeptLength(), end) : 0;
        fitted += FitLine(text.substr(start, end - start), kept, width, textWidth);
        if (end == text.size())
            return fitted;
        fitted += '\n';
        start = end + 1;
    }
}

void ShowStatusLine(CWnd& label, const CStatusLine& line, std::string_view tooltipNote) {
    const int width = label.GetClientRect().Width();
    label.SetWindowText(FitStatusText(line, width, [&label](std::string_view text) {
                            return label.TextWidth(text);
                        }).c_str());
    std::string tooltip = line.Text();
    if (!tooltipNote.empty())
        (tooltip += '\n') += tooltipNote;
    label.SetToolTip(tooltip.c_str());
}

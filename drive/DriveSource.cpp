// SPDX-License-Identifier: MIT
#include "drive/DriveSource.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::string_view kButtonLabel = "button ";

} // namespace

DriveSource::DriveSource(DriveSourceKind kind, int number, std::string_view label)
    : m_kind(kind), m_number(number), m_length(std::min(label.size(), m_label.size())) {
    // A 60-character label keeps its first 48, with no NUL after them, so only m_length marks the
    // end.
    std::copy_n(label.begin(), m_length, m_label.begin());
}

// The joined text can be a local, because the returned source holds its own copy.
DriveSource ButtonSource(std::string_view name) {
    std::string label(kButtonLabel);
    label += name;
    return DriveSource::Desktop(label);
}

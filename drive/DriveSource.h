// SPDX-License-Identifier: MIT
// Who asks for a motion: the desktop (the panels' buttons and keys, the view's keys, typed texts, the
// actions file), a game controller, or one of the phones. The label is what the command log shows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum class DriveSourceKind : std::uint8_t { Desktop, Pad, Phone };

inline constexpr int kSourceLabelSize = 48;

class DriveSource {
  public:
    constexpr DriveSource() = default;
    // number tells phones apart (1, 2, ...); label is cut to fit ("key W", "button Fwd", "pad", "phone 1",
    // "typed", "actions: Dance").
    DriveSource(DriveSourceKind kind, int number, std::string_view label);

    static DriveSource Desktop(std::string_view label) { return {DriveSourceKind::Desktop, 0, label}; }

    DriveSourceKind Kind() const { return m_kind; }
    int Number() const { return m_number; }
    std::string_view Label() const { return {m_label.data(), m_length}; }
    // The same operator: the kind and number, whatever the label (the desktop's keys and buttons are one).
    bool SameAs(const DriveSource& other) const {
        return m_kind == other.m_kind && m_number == other.m_number;
    }

  private:
    DriveSourceKind m_kind = DriveSourceKind::Desktop;
    int m_number = 0;
    std::array<char, kSourceLabelSize> m_label{};
    std::size_t m_length = 0;
};

// A window's button as the drive owner's source: "button Fwd".
DriveSource ButtonSource(std::string_view name);

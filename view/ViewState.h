// SPDX-License-Identifier: MIT
// What the view window shows, apart from the window: the last picture and colour map the panel's ticks
// handed over, the picture with the map laid over it, and the status line's readouts (link state, pictures
// a second, round trip, the picture's age, sound queued). No Qt; nothing here allocates.
#pragma once

#include "view/LinkReadout.h"
#include "view/PictureRate.h"
#include "view/StatusLine.h"
#include "view/ViewPicture.h"
#include "vision/CameraFrame.h"
#include "vision/ColorMap.h"
#include "vision/PanelTick.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

class CViewState {
  public:
    using Clock = std::chrono::steady_clock;

    // The view opens: the rate counts from now; lastPictureAt is when the panel last had a picture.
    void Restart(Clock::time_point now, std::optional<Clock::time_point> lastPictureAt);

    // One camera request of a tick: the picture as decoded, or none when the request failed, how long the
    // request took, and when the panel last showed a picture (this one's time when there is one).
    void TakePicture(const PhotoBuffer* picture, Clock::duration requestTime,
                     std::optional<Clock::time_point> lastPicture);
    // A map the panel fetched, with the channels it paints, in the order it paints them.
    void TakeColorMap(std::span<const std::uint8_t, kColorMapSize> map, std::span<const int> channels);
    void TakeReadout(const LinkReadout& readout) { m_readout = readout; }
    const LinkReadout& Readout() const { return m_readout; }

    void SetOverlay(bool on);
    bool Overlay() const { return m_overlay; }

    // Brings the shown picture up to date; true when it changed since the last call.
    bool Compose();

    bool HasPicture() const { return m_hasPicture; }
    // As decoded.
    const PhotoBuffer& Picture() const { return m_picture; }
    // Upright for the screen, with the map over it while the overlay is on and there is a map.
    const ViewPicture& Shown() const { return m_shown; }
    bool HasColorMap() const { return m_hasMap; }
    const std::array<std::uint8_t, kColorMapSize>& ColorMap() const { return m_map; }
    // The map painted as the panel's colour view paints it: grey, the panel's channels in their colours.
    void PaintColorMap(ColorBuffer& picture) const;

    // Whether the line says "Live" at now: the panels' one rule (PictureLive).
    bool Live(Clock::time_point now) const;
    // When it stops saying so, unless a picture comes first; none while it does not say so at now.
    std::optional<Clock::time_point> LiveUntil(Clock::time_point now) const;

    // Link state, rate, round trip, age and sound, as parts of the line.
    void AddStatus(Clock::time_point now, CStatusLine& line) const;

  private:
    PhotoBuffer m_picture{};
    ViewPicture m_shown{};
    std::array<std::uint8_t, kColorMapSize> m_map{};
    std::array<int, kMapChannels> m_channels{};
    std::size_t m_channelCount = 0;
    OverlayTints m_tints{};
    bool m_hasPicture = false;
    bool m_hasMap = false;
    bool m_overlay = false;
    bool m_changed = true;
    Clock::time_point m_pictureAt{};                  // when the panel showed the picture held
    std::optional<Clock::time_point> m_lastPictureAt; // when the panel last showed one, as it said
    std::optional<Clock::duration> m_roundTrip;
    Clock::time_point m_openedAt{};
    CPictureRate m_rate;
    LinkReadout m_readout;
};

// SPDX-License-Identifier: MIT
#include "view/ViewState.h"

#include <algorithm>

namespace {

// Holds what the view shows: the latest picture, the colour map with its channels, and the times
// behind the status line. New pictures, maps and overlay settings are stored and marked as a
// change; Compose builds the shown picture only when there is one, so several changes between two
// calls cost one composition. The current time comes from the caller, so that all readouts of one
// status line refer to the same moment.
double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

} // namespace

void CViewState::Restart(Clock::time_point now, std::optional<Clock::time_point> lastPictureAt) {
    m_openedAt = now;
    m_rate.Restart(now);
    // Only a later time replaces the known one, so a restart never moves the last arrival back.
    if (lastPictureAt && (!m_lastPictureAt || *lastPictureAt > *m_lastPictureAt))
        m_lastPictureAt = lastPictureAt;
    m_changed = true;
}

void CViewState::TakePicture(const PhotoBuffer* picture, Clock::duration requestTime,
                             std::optional<Clock::time_point> lastPicture) {
    // Kept even when no picture comes with it, since Live and the waiting time depend on arrivals,
    // not on what is shown.
    if (lastPicture)
        m_lastPictureAt = lastPicture;
    if (picture == nullptr || !lastPicture) {
        // The status line then shows a dash for the round trip, while the earlier picture and its
        // age stay.
        m_roundTrip.reset();
        return;
    }
    m_picture = *picture;
    m_hasPicture = true;
    m_roundTrip = requestTime;
    // Kept apart from m_lastPictureAt, which can move on without a new picture here; the age is
    // that of the picture held.
    m_pictureAt = *lastPicture;
    m_rate.Add(*lastPicture);
    m_changed = true;
}

void CViewState::TakeColorMap(std::span<const std::uint8_t, kColorMapSize> map,
                              std::span<const int> channels) {
    std::copy(map.begin(), map.end(), m_map.begin());
    // Channels beyond the storage are cut off before the comparison and the copy, which keeps both
    // within m_channels.
    channels = channels.first(std::min(channels.size(), m_channels.size()));
    // The 256 tints are rebuilt only for a different list. Order counts as a difference, since the
    // same channels in another order blend differently.
    if (!m_hasMap || !std::equal(channels.begin(), channels.end(), m_channels.begin(),
                                 m_channels.begin() + m_channelCount)) {
        m_channelCount = channels.size();
        std::copy(channels.begin(), channels.end(), m_channels.begin());
        m_tints = TintsFor(channels);
    }
    m_hasMap = true;
    m_changed = true;
}

void CViewState::SetOverlay(bool on) {
    m_overlay = on;
    m_changed = true;
}

bool CViewState::Compose() {
    if (!m_changed)
        return false;
    // Lowered even when there is no picture yet; true is returned then too, with m_shown left as
    // it was.
    m_changed = false;
    if (m_hasPicture) {
        const std::span<const std::uint8_t, kColorMapSize> map(m_map);
        ComposeViewPicture(m_shown, m_picture, m_overlay && m_hasMap ? &map : nullptr, m_tints);
    }
    return true;
}

void CViewState::PaintColorMap(ColorBuffer& picture) const {
    ClearColorPicture(picture);
    for (std::size_t i = 0; i < m_channelCount; ++i) {
        const int channel = m_channels[i];
        // m_channels holds the list as given, so a channel outside the colour table is skipped
        // here, as TintsFor does.
        if (channel >= 0 && channel < kMapChannels)
            PaintMapChannel(picture, m_map, channel, kChannelColours[static_cast<std::size_t>(channel)]);
    }
}

bool CViewState::Live(Clock::time_point now) const {
    return PictureLive(m_lastPictureAt, m_readout.linkLost, now);
}

std::optional<CViewState::Clock::time_point> CViewState::LiveUntil(Clock::time_point now) const {
    if (!Live(now))
        return std::nullopt;
    return *m_lastPictureAt + kLiveWithin;
}

void CViewState::AddStatus(Clock::time_point now, CStatusLine& line) const {
    // Before the first arrival the wait counts from Restart: 2.5 s after it, with the link up, the
    // line reads "Waiting 2.5 s".
    const Clock::duration sinceLast = now - m_lastPictureAt.value_or(m_openedAt);
    if (m_readout.linkLost)
        line.Add("Lost \u2014 reconnecting");
    else if (Live(now))
        line.Add("Live");
    else
        line.Add("Waiting %.1f s", Seconds(sinceLast));
    line.Add("%.1f pictures/s", m_rate.PerSecond(now));
    if (!m_roundTrip)
        line.Add("round trip \u2014");
    else if (const double ms = std::chrono::duration<double, std::milli>(*m_roundTrip).count(); ms < 10)
        line.Add("round trip %.1f ms", ms); // a robot close by answers within a few milliseconds
    else
        line.Add("round trip %.0f ms", ms);
    if (m_hasPicture)
        line.Add("age %.1f s", Seconds(now - m_pictureAt));
    else
        line.Add("no picture yet");
    if (m_readout.soundQueuedMs)
        line.Add("sound queued %d ms", *m_readout.soundQueuedMs);
    if (m_overlay && !m_hasMap)
        line.Add("no colour map");
}

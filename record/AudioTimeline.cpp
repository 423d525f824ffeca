// SPDX-License-Identifier: MIT
// The first batch is placed to end at its arrival; later ones follow on while they stay within the limits.
#include "record/AudioTimeline.h"

#include <algorithm>

AudioPlacement CAudioTimeline::Place(std::int64_t count, std::int64_t arrival, std::int64_t lostBefore) {
    AudioPlacement placement;
    if (!m_started) {
        // Sound heard before the recording began is left out.
        const std::int64_t start = arrival - count;
        if (arrival <= 0)
            return {0, count};
        m_started = true;
        placement.skip = std::max<std::int64_t>(0, -start);
        placement.silence = std::max<std::int64_t>(0, start);
    } else {
        placement.silence = lostBefore;
        const std::int64_t drift = arrival - (m_next + placement.silence + count);
        if (drift > kMostBehind) {
            placement.silence += drift;
        } else if (drift < -kMostAhead) {
            std::int64_t excess = -drift;
            const std::int64_t fromSilence = std::min(excess, placement.silence);
            placement.silence -= fromSilence;
            excess -= fromSilence;
            placement.skip = std::min(excess, count);
        }
    }
    m_next += placement.silence + count - placement.skip;
    return placement;
}

std::int64_t CAudioTimeline::PadTo(std::int64_t end) {
    const std::int64_t silence = std::max<std::int64_t>(0, end - m_next);
    m_next += silence;
    return silence;
}

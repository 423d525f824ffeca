// SPDX-License-Identifier: MIT
#include "view/PictureRate.h"

#include <algorithm>

// Measures how many pictures arrive per second, from a ring of arrival times that overwrites its
// oldest entry once full.
void CPictureRate::Restart(Clock::time_point now) {
    m_next = 0;
    m_count = 0;
    m_since = now;
}

void CPictureRate::Add(Clock::time_point arrival) {
    m_arrivals[m_next] = arrival;
    m_next = (m_next + 1) % m_arrivals.size();
    m_count = std::min(m_count + 1, m_arrivals.size());
}

double CPictureRate::PerSecond(Clock::time_point now) const {
    const Clock::time_point from = now - kWindow;
    int recent = 0;
    for (std::size_t i = 0; i < m_count; ++i)
        if (m_arrivals[i] > from && m_arrivals[i] <= now)
            ++recent;
    // Divides by the time since Restart, held between one second and the window: three pictures
    // 0.2 s after a restart read as 3, not 15.
    const Clock::duration span = std::clamp<Clock::duration>(now - m_since, std::chrono::seconds(1), kWindow);
    return recent / std::chrono::duration<double>(span).count();
}

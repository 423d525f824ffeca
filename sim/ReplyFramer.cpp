// SPDX-License-Identifier: MIT
// Framing of telemetry replies, with the faults a misbehaving robot shows.
#include "sim/ReplyFramer.h"

#include "sim/Protocol.h"

#include <algorithm>

namespace sim {

void AppendLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

CReplyFramer::CReplyFramer(const SimOptions& options)
    : m_options(options), m_emptyLeft(options.emptyReplies) {}

bool CReplyFramer::TakeEmpty() {
    if (m_emptyLeft <= 0)
        return false;
    --m_emptyLeft;
    return true;
}

void CReplyFramer::Frame(std::uint8_t request, std::span<const std::uint8_t> payload,
                         std::vector<std::uint8_t>& out) const {
    const std::size_t start = out.size();
    const bool camera = request == kCameraFrameRequest;
    if (camera && m_options.wrongLength && !payload.empty())
        payload = payload.first(payload.size() - 1);
    AppendLittleEndian32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (camera && m_options.wrongMagic && payload.size() >= 4)
        out[start + kReplyLengthSize + 3] ^= 0x03; // 0x05 becomes 0x06
    if (m_options.cutReply)
        out.resize(start + std::min(out.size() - start, static_cast<std::size_t>(*m_options.cutReply)));
}

} // namespace sim

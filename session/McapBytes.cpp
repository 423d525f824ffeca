// SPDX-License-Identifier: MIT
#include "session/McapBytes.h"

#include <algorithm>
#include <zlib.h>

namespace mcap {

void PutU8(Bytes& out, std::uint8_t value) {
    out.push_back(value);
}

void PutU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutU64(Bytes& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutBytes(Bytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutString(Bytes& out, std::string_view text) {
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void PutRecordPrefix(Bytes& out, std::uint8_t opcode, std::uint64_t length) {
    PutU8(out, opcode);
    PutU64(out, length);
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    // zlib takes at most a uInt at a time.
    constexpr std::size_t kPiece = 1u << 30;
    while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), kPiece);
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(piece)));
        bytes = bytes.subspan(piece);
    }
    return crc;
}

std::uint8_t CFieldReader::U8() {
    const auto bytes = Take(1);
    return bytes.empty() ? 0 : bytes[0];
}

std::uint16_t CFieldReader::U16() {
    const auto bytes = Take(2);
    return bytes.empty() ? 0 : static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t CFieldReader::U32() {
    const auto bytes = Take(4);
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < bytes.size(); ++k)
        value |= static_cast<std::uint32_t>(bytes[k]) << (8 * k);
    return value;
}

std::uint64_t CFieldReader::U64() {
    const auto bytes = Take(8);
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < bytes.size(); ++k)
        value |= static_cast<std::uint64_t>(bytes[k]) << (8 * k);
    return value;
}

std::span<const std::uint8_t> CFieldReader::Take(std::uint64_t count) {
    if (!m_ok || count > m_bytes.size() - m_at) {
        m_ok = false;
        return {};
    }
    const auto taken = m_bytes.subspan(m_at, static_cast<std::size_t>(count));
    m_at += static_cast<std::size_t>(count);
    return taken;
}

std::string_view CFieldReader::String() {
    const auto bytes = Prefixed32();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> CFieldReader::Prefixed32() {
    const std::uint32_t count = U32();
    return Take(count);
}

std::span<const std::uint8_t> CFieldReader::Prefixed64() {
    const std::uint64_t count = U64();
    return Take(count);
}

} // namespace mcap

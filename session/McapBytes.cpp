// SPDX-License-Identifier: MIT
#include "session/McapBytes.h"

#include <algorithm>
#include <concepts>
#include <zlib.h>

namespace mcap {
namespace {

// Turns integers and byte runs into little-endian fields and back. On the way out the wider
// integers go through PutLittle, which appends the low byte first, so 0x1234 becomes 34 12
// whatever the machine's own order. On the way in CFieldReader's reading methods draw on Take, the
// one place that checks a length and moves m_at. A caller can therefore read several fields and
// test Ok() once.
template <std::unsigned_integral T> void PutLittle(Bytes& out, T value) {
    for (std::size_t k = 0; k < sizeof(T); ++k)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// Zero from the empty span of a field that did not fit.
template <std::unsigned_integral T> T Little(std::span<const std::uint8_t> bytes) {
    T value = 0;
    for (std::size_t k = 0; k < bytes.size(); ++k)
        value = static_cast<T>(value | static_cast<T>(bytes[k]) << (8 * k));
    return value;
}

} // namespace

void PutU8(Bytes& out, std::uint8_t value) {
    out.push_back(value);
}

void PutU16(Bytes& out, std::uint16_t value) {
    PutLittle(out, value);
}

void PutU32(Bytes& out, std::uint32_t value) {
    PutLittle(out, value);
}

void PutU64(Bytes& out, std::uint64_t value) {
    PutLittle(out, value);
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
    // An empty span returns crc unchanged and never hands zlib a null pointer, for which it would
    // return its start value instead.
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
    return Little<std::uint16_t>(Take(2));
}

std::uint32_t CFieldReader::U32() {
    return Little<std::uint32_t>(Take(4));
}

std::uint64_t CFieldReader::U64() {
    return Little<std::uint64_t>(Take(8));
}

std::span<const std::uint8_t> CFieldReader::Take(std::uint64_t count) {
    // The subtraction cannot wrap, as m_at never passes the size, whereas m_at + count could for a
    // huge u64 length.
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
    // The view points into the reader's bytes and lasts no longer than they do.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> CFieldReader::Prefixed32() {
    // If the prefix itself does not fit, count is zero, but Take still refuses because m_ok is
    // already false.
    const std::uint32_t count = U32();
    return Take(count);
}

std::span<const std::uint8_t> CFieldReader::Prefixed64() {
    const std::uint64_t count = U64();
    return Take(count);
}

} // namespace mcap

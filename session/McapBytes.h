// SPDX-License-Identifier: MIT
// Little-endian fields of MCAP records: appending them to a byte vector, and taking them from a span with
// every length checked against what is left. No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace mcap {

using Bytes = std::vector<std::uint8_t>;

void PutU8(Bytes& out, std::uint8_t value);
void PutU16(Bytes& out, std::uint16_t value);
void PutU32(Bytes& out, std::uint32_t value);
void PutU64(Bytes& out, std::uint64_t value);
void PutBytes(Bytes& out, std::span<const std::uint8_t> bytes);
// A u32 length, then the bytes.
void PutString(Bytes& out, std::string_view text);
// A record's opcode, then its content's length.
void PutRecordPrefix(Bytes& out, std::uint8_t opcode, std::uint64_t length);

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// Reads fields in order; the first that does not fit makes Ok() false for good and yields zeros and empties.
class CFieldReader {
  public:
    explicit CFieldReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    std::span<const std::uint8_t> Take(std::uint64_t count);
    std::string_view String();
    // A u32-prefixed (string or map) or u64-prefixed (chunk records) run of bytes.
    std::span<const std::uint8_t> Prefixed32();
    std::span<const std::uint8_t> Prefixed64();
    std::span<const std::uint8_t> Rest() { return Take(m_bytes.size() - m_at); }
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_at == m_bytes.size(); }
    std::size_t Offset() const { return m_at; }

  private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

} // namespace mcap

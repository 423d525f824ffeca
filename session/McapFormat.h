// SPDX-License-Identifier: MIT
// The MCAP container's numbers: magic, record opcodes and the sizes of fixed fields, as MCAP's published
// format gives them. Shared by the writer and the reader; no Qt, no project header.
#pragma once

#include <array>
#include <cstdint>

namespace mcap {

inline constexpr std::array<std::uint8_t, 8> kMagic = {0x89, 'M', 'C', 'A', 'P', '0', '\r', '\n'};

enum Opcode : std::uint8_t {
    kHeader = 0x01,
    kFooter = 0x02,
    kSchema = 0x03,
    kChannel = 0x04,
    kMessage = 0x05,
    kChunk = 0x06,
    kMessageIndex = 0x07,
    kChunkIndex = 0x08,
    kStatistics = 0x0B,
    kMetadata = 0x0C,
    kMetadataIndex = 0x0D,
    kSummaryOffset = 0x0E,
    kDataEnd = 0x0F,
};

// summary_start u64, summary_offset_start u64, summary_crc u32.
inline constexpr std::size_t kFooterContentSize = 20;
// channel_id u16, sequence u32, log_time u64, publish_time u64.
inline constexpr std::size_t kMessageFixedSize = 22;

inline constexpr const char* kZstd = "zstd";

} // namespace mcap

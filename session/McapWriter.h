// SPDX-License-Identifier: MIT
// Writes an MCAP file: header, schemas and channels, messages gathered into zstd chunks each followed by its
// message indexes, metadata, and at the end a summary (schemas, channels, statistics, chunk and metadata
// indexes, with summary offsets) so that readers can seek. Single-threaded, no Qt; attachments are left out.
#pragma once

#include "session/McapBytes.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ZSTD_CCtx_s;

using McapPairs = std::vector<std::pair<std::string, std::string>>;

class CMcapWriter {
  public:
    // A chunk is closed when its records reach this size, or by FlushIfDue.
    static constexpr std::size_t kChunkBytes = 1 << 20;

    CMcapWriter();
    // Closes the file without completing it: what was flushed stays readable.
    ~CMcapWriter();
    CMcapWriter(const CMcapWriter&) = delete;
    CMcapWriter& operator=(const CMcapWriter&) = delete;

    // Takes fd (open for writing, empty) and writes the magic and the header.
    bool Begin(int fd, std::string_view profile, std::string_view library);
    // Ids from 1, in the order added; a schema or channel must be added before a message uses it.
    std::uint16_t AddSchema(std::string_view name, std::string_view encoding, std::string_view data);
    std::uint16_t AddChannel(std::uint16_t schema, std::string_view topic, std::string_view messageEncoding);
    bool WriteMessage(std::uint16_t channel, std::uint64_t logTime, std::span<const std::uint8_t> data);
    bool WriteMetadata(std::string_view name, const McapPairs& pairs);
    // Closes the open chunk once it holds a message older than age, so that a crash loses less than that.
    bool FlushIfDue(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration age);
    // Closes the last chunk, writes the summary and the footer, syncs and closes the file.
    bool Finish();

    std::int64_t Bytes() const { return static_cast<std::int64_t>(m_offset); }
    std::uint64_t Messages() const { return m_messageCount; }
    const std::string& Error() const { return m_error; }

  private:
    struct ChunkIndex {
        std::uint64_t start, end, offset, length;
        std::vector<std::pair<std::uint16_t, std::uint64_t>> indexOffsets;
        std::uint64_t indexLength, compressed, uncompressed;
    };
    struct MetadataIndex {
        std::uint64_t offset, length;
        std::string name;
    };

    bool Write(std::span<const std::uint8_t> bytes);
    bool WriteRecord(std::uint8_t opcode, std::span<const std::uint8_t> content);
    bool CloseChunk();
    void PutSchema(mcap::Bytes& out, std::uint16_t id) const;
    void PutChannel(mcap::Bytes& out, std::uint16_t id) const;
    void PutStatistics(mcap::Bytes& out) const;
    static void PutChunkIndex(mcap::Bytes& out, const ChunkIndex& index);
    bool WriteSummary();
    bool Fail(std::string why);

    int m_fd = -1;
    std::uint64_t m_offset = 0;
    std::uint32_t m_dataCrc = 0;
    bool m_inSummary = false;
    std::string m_error;
    ZSTD_CCtx_s* m_zstd = nullptr;

    struct Schema {
        std::string name, encoding, data;
    };
    struct Channel {
        std::uint16_t schema;
        std::string topic, encoding;
    };
    std::vector<Schema> m_schemas;
    std::vector<Channel> m_channels;

    // The open chunk.
    mcap::Bytes m_chunk;
    std::map<std::uint16_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>> m_chunkIndex;
    std::uint64_t m_chunkStart = 0, m_chunkEnd = 0;
    std::optional<std::chrono::steady_clock::time_point> m_chunkOpened;
    mcap::Bytes m_compressed;

    std::vector<ChunkIndex> m_chunkIndexes;
    std::vector<MetadataIndex> m_metadataIndexes;
    std::map<std::uint16_t, std::uint64_t> m_channelCounts;
    std::map<std::uint16_t, std::uint32_t> m_sequences;
    std::uint64_t m_messageCount = 0;
    std::uint64_t m_firstTime = 0, m_lastTime = 0;
};

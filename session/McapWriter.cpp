// SPDX-License-Identifier: MIT
// Written from the MCAP file format as its authors publish it. The data-section CRC covers every byte from
// the leading magic up to the Data End record, as the format's own writers compute it.
#include "session/McapWriter.h"

#include "session/McapFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <zstd.h>

namespace {

// Sessions are written while the program runs: a fast level; zstd's gain is measured in bench/session.cpp.
constexpr int kZstdLevel = 3;

} // namespace

// One compression context serves every chunk. A failed allocation leaves it null, which Begin
// reports.
CMcapWriter::CMcapWriter() : m_zstd(ZSTD_createCCtx()) {}

CMcapWriter::~CMcapWriter() {
    // Finish sets m_fd to -1, so a completed file is not closed twice.
    if (m_fd != -1)
        ::close(m_fd);
    ZSTD_freeCCtx(m_zstd);
}

// Keeps the first error, since later ones tend to follow from it. Once it is set, Write and
// WriteMessage refuse further work. It returns false so that callers can fail in one statement.
bool CMcapWriter::Fail(std::string why) {
    if (m_error.empty())
        m_error = std::move(why);
    return false;
}

// Every byte of the file goes through here, which keeps m_offset equal to the position in the
// file; all the offsets in the indexes rest on that.
bool CMcapWriter::Write(std::span<const std::uint8_t> bytes) {
    if (!m_error.empty() || m_fd == -1)
        return false;
    // The CRC stops growing once the summary begins, as it covers the data section only.
    if (!m_inSummary)
        m_dataCrc = mcap::Crc32(bytes, m_dataCrc);
    // write may take fewer bytes than asked, so the loop goes on with what is left; a signal that
    // interrupts it is no error.
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(m_fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return Fail(std::string("write: ") + std::strerror(errno));
        bytes = bytes.subspan(static_cast<std::size_t>(wrote));
        m_offset += static_cast<std::uint64_t>(wrote);
    }
    return true;
}

bool CMcapWriter::WriteRecord(std::uint8_t opcode, std::span<const std::uint8_t> content) {
    mcap::Bytes prefix;
    mcap::PutRecordPrefix(prefix, opcode, content.size());
    return Write(prefix) && Write(content);
}

bool CMcapWriter::Begin(int fd, std::string_view profile, std::string_view library) {
    // The descriptor is taken before the first check, so the destructor closes it even when Begin
    // fails.
    m_fd = fd;
    if (m_zstd == nullptr)
        return Fail("zstd: out of memory");
    mcap::Bytes header;
    mcap::PutString(header, profile);
    mcap::PutString(header, library);
    return Write(mcap::kMagic) && WriteRecord(mcap::kHeader, header);
}

// Serves both AddSchema and the summary, so the two copies of a schema are identical byte for
// byte; CMcapReader refuses an id that comes back with other content. Ids start at 1, hence the
// index id - 1.
void CMcapWriter::PutSchema(mcap::Bytes& out, std::uint16_t id) const {
    const Schema& schema = m_schemas[id - 1u];
    mcap::PutU16(out, id);
    mcap::PutString(out, schema.name);
    mcap::PutString(out, schema.encoding);
    mcap::PutString(out, schema.data);
}

void CMcapWriter::PutChannel(mcap::Bytes& out, std::uint16_t id) const {
    const Channel& channel = m_channels[id - 1u];
    mcap::PutU16(out, id);
    mcap::PutU16(out, channel.schema);
    mcap::PutString(out, channel.topic);
    mcap::PutString(out, channel.encoding);
    mcap::PutU32(out, 0); // no channel metadata
}

std::uint16_t CMcapWriter::AddSchema(std::string_view name, std::string_view encoding,
                                     std::string_view data) {
    // Stored first, because PutSchema reads it back by id. The new size is the id: the first
    // schema gets 1.
    m_schemas.push_back({std::string(name), std::string(encoding), std::string(data)});
    const auto id = static_cast<std::uint16_t>(m_schemas.size());
    mcap::Bytes record;
    PutSchema(record, id);
    WriteRecord(mcap::kSchema, record);
    return id;
}

// The record goes straight to the file, not into the open chunk. Chunks reach the file later, so a
// channel always precedes the messages that use it. A schema of 0 means none.
std::uint16_t CMcapWriter::AddChannel(std::uint16_t schema, std::string_view topic,
                                      std::string_view messageEncoding) {
    m_channels.push_back({schema, std::string(topic), std::string(messageEncoding)});
    const auto id = static_cast<std::uint16_t>(m_channels.size());
    mcap::Bytes record;
    PutChannel(record, id);
    // The id is returned even when writing fails; the error that was kept then makes the next
    // WriteMessage return false.
    WriteRecord(mcap::kChannel, record);
    return id;
}

// Only appends to the chunk in memory; the file is touched when the chunk is full. True therefore
// means accepted, not written.
bool CMcapWriter::WriteMessage(std::uint16_t channel, std::uint64_t logTime,
                               std::span<const std::uint8_t> data) {
    if (!m_error.empty())
        return false;
    if (channel == 0 || channel > m_channels.size())
        return Fail("message on an unknown channel");
    // An empty index means that no chunk is open, so this message opens one and sets its time
    // range. The age is taken from the steady clock, because logTime is the caller's and need not
    // follow it.
    if (m_chunkIndex.empty()) {
        m_chunkStart = logTime;
        m_chunkEnd = logTime;
        m_chunkOpened = std::chrono::steady_clock::now();
    }
    m_chunkStart = std::min(m_chunkStart, logTime);
    m_chunkEnd = std::max(m_chunkEnd, logTime);
    // Taken before the record is appended, so it is where the record starts in the unpacked chunk:
    // 0 for the first message.
    m_chunkIndex[channel].emplace_back(logTime, m_chunk.size());

    mcap::PutRecordPrefix(m_chunk, mcap::kMessage, mcap::kMessageFixedSize + data.size());
    mcap::PutU16(m_chunk, channel);
    // Sequence numbers run per channel, from 0, and go on across chunks.
    mcap::PutU32(m_chunk, m_sequences[channel]++);
    mcap::PutU64(m_chunk, logTime);
    // The format has both a log time and a publish time; the same value serves for both.
    mcap::PutU64(m_chunk, logTime);
    mcap::PutBytes(m_chunk, data);

    // Without this the minimum below would stay at the initial 0.
    if (m_messageCount == 0)
        m_firstTime = logTime;
    m_firstTime = std::min(m_firstTime, logTime);
    m_lastTime = std::max(m_lastTime, logTime);
    ++m_messageCount;
    ++m_channelCounts[channel];
    // The size is checked after appending, so a chunk can pass kChunkBytes by part of its last
    // message, and one large message makes a chunk of its own size.
    return m_chunk.size() < kChunkBytes || CloseChunk();
}

// Written at once, outside the chunks, so it may stand in the file ahead of messages that were
// given earlier and are still in the open chunk.
bool CMcapWriter::WriteMetadata(std::string_view name, const McapPairs& pairs) {
    mcap::Bytes record;
    mcap::PutString(record, name);
    // Built apart because its length in bytes has to come before it.
    mcap::Bytes map;
    for (const auto& [key, value] : pairs) {
        mcap::PutString(map, key);
        mcap::PutString(map, value);
    }
    mcap::PutU32(record, static_cast<std::uint32_t>(map.size()));
    mcap::PutBytes(record, map);
    const std::uint64_t offset = m_offset;
    if (!WriteRecord(mcap::kMetadata, record))
        return false;
    // The length is the distance that m_offset moved, so it includes the record's prefix.
    m_metadataIndexes.push_back({offset, m_offset - offset, std::string(name)});
    return true;
}

// Meant to be called regularly; it does nothing without an open chunk or while the chunk's first
// message is younger than age.
bool CMcapWriter::FlushIfDue(std::chrono::steady_clock::time_point now,
                             std::chrono::steady_clock::duration age) {
    if (!m_chunkOpened || now - *m_chunkOpened < age)
        return true;
    if (!CloseChunk())
        return false;
    // A crash or a power loss loses at most what came since.
    ::fdatasync(m_fd);
    return true;
}

// Compresses the open chunk, writes it and one message index per channel, and remembers where all
// of it went for the summary. The state is cleared only at the end, when everything has been
// written.
bool CMcapWriter::CloseChunk() {
    // Nothing to close is a success unless the writer has already failed.
    if (m_chunkIndex.empty())
        return m_error.empty();
    // With an output buffer of this bound, the compressed data is sure to fit.
    const std::size_t bound = ZSTD_compressBound(m_chunk.size());
    m_compressed.resize(bound);
    const std::size_t packed =
        ZSTD_compressCCtx(m_zstd, m_compressed.data(), bound, m_chunk.data(), m_chunk.size(), kZstdLevel);
    if (ZSTD_isError(packed))
        return Fail(std::string("zstd: ") + ZSTD_getErrorName(packed));

    mcap::Bytes head;
    mcap::PutU64(head, m_chunkStart);
    mcap::PutU64(head, m_chunkEnd);
    mcap::PutU64(head, m_chunk.size());
    // The CRC is of the unpacked records, which is what a reader checks after decompressing.
    mcap::PutU32(head, mcap::Crc32(m_chunk));
    mcap::PutString(head, mcap::kZstd);
    mcap::PutU64(head, packed);

    ChunkIndex index{};
    index.start = m_chunkStart;
    index.end = m_chunkEnd;
    // Must be read before the writes below move m_offset; the length is then the difference.
    index.offset = m_offset;
    index.compressed = packed;
    index.uncompressed = m_chunk.size();
    mcap::Bytes prefix;
    // The record's length counts the head and the packed bytes, although they are written
    // separately to avoid copying the packed data.
    mcap::PutRecordPrefix(prefix, mcap::kChunk, head.size() + packed);
    if (!Write(prefix) || !Write(head) || !Write(std::span(m_compressed.data(), packed)))
        return false;
    index.length = m_offset - index.offset;

    const std::uint64_t indexStart = m_offset;
    for (const auto& [channel, entries] : m_chunkIndex) {
        mcap::Bytes record;
        mcap::PutU16(record, channel);
        // An entry is two 64-bit values, 16 bytes, so 3 messages give 48.
        mcap::PutU32(record, static_cast<std::uint32_t>(entries.size() * 16));
        for (const auto& [time, offset] : entries) {
            mcap::PutU64(record, time);
            mcap::PutU64(record, offset);
        }
        // Noted before the write, so it points at the start of the index record.
        index.indexOffsets.emplace_back(channel, m_offset);
        if (!WriteRecord(mcap::kMessageIndex, record))
            return false;
    }
    index.indexLength = m_offset - indexStart;
    m_chunkIndexes.push_back(std::move(index));
    m_chunk.clear();
    m_chunkIndex.clear();
    // Tells FlushIfDue that no chunk is open.
    m_chunkOpened.reset();
    return true;
}

// The order matters: the last chunk belongs to the data section, Data End closes that section, and
// the summary needs the index entry of every chunk.
bool CMcapWriter::Finish() {
    if (m_fd == -1)
        return Fail("no file");
    if (!CloseChunk())
        return false;
    mcap::Bytes dataEnd;
    // Taken before the Data End record is written, so the record's own bytes are not in the CRC it
    // carries.
    mcap::PutU32(dataEnd, m_dataCrc);
    if (!WriteRecord(mcap::kDataEnd, dataEnd) || !WriteSummary())
        return false;
    const bool synced = ::fsync(m_fd) == 0;
    const int closed = ::close(m_fd);
    // Forgotten even when close failed, so the destructor does not close the number again.
    m_fd = -1;
    if (!synced || closed != 0)
        return Fail(std::string("close: ") + std::strerror(errno));
    return true;
}

void CMcapWriter::PutStatistics(mcap::Bytes& content) const {
    mcap::PutU64(content, m_messageCount);
    mcap::PutU16(content, static_cast<std::uint16_t>(m_schemas.size()));
    mcap::PutU32(content, static_cast<std::uint32_t>(m_channels.size()));
    mcap::PutU32(content, 0); // attachments
    mcap::PutU32(content, static_cast<std::uint32_t>(m_metadataIndexes.size()));
    mcap::PutU32(content, static_cast<std::uint32_t>(m_chunkIndexes.size()));
    mcap::PutU64(content, m_messageCount == 0 ? 0 : m_firstTime);
    mcap::PutU64(content, m_messageCount == 0 ? 0 : m_lastTime);
    // The length in bytes of the map that follows: a 16-bit channel and a 64-bit count make 10
    // bytes, so 3 channels give 30. Channels without messages have no entry.
    mcap::PutU32(content, static_cast<std::uint32_t>(m_channelCounts.size() * 10));
    for (const auto& [channel, count] : m_channelCounts) {
        mcap::PutU16(content, channel);
        mcap::PutU64(content, count);
    }
}

// Describes one chunk so that a reader can seek to it by time. The offsets per channel point at
// the message index records behind the chunk, 10 bytes for each entry.
void CMcapWriter::PutChunkIndex(mcap::Bytes& content, const ChunkIndex& index) {
    mcap::PutU64(content, index.start);
    mcap::PutU64(content, index.end);
    mcap::PutU64(content, index.offset);
    mcap::PutU64(content, index.length);
    mcap::PutU32(content, static_cast<std::uint32_t>(index.indexOffsets.size() * 10));
    for (const auto& [channel, offset] : index.indexOffsets) {
        mcap::PutU16(content, channel);
        mcap::PutU64(content, offset);
    }
    mcap::PutU64(content, index.indexLength);
    mcap::PutString(content, mcap::kZstd);
    mcap::PutU64(content, index.compressed);
    mcap::PutU64(content, index.uncompressed);
}

// Builds the whole summary in memory and writes it in one go. Offsets are therefore worked out as
// summaryStart plus the size so far, since m_offset stands still meanwhile.
bool CMcapWriter::WriteSummary() {
    // From here on Write leaves the data section's CRC alone.
    m_inSummary = true;
    const std::uint64_t summaryStart = m_offset;
    mcap::Bytes summary;
    struct Group {
        std::uint8_t opcode;
        std::uint64_t start, length;
    };
    std::vector<Group> groups;
    // count records of one opcode, the k-th one's content from put(content, k); none leaves the group out.
    auto group = [&](std::uint8_t opcode, std::size_t count, const auto& put) {
        if (count == 0)
            return;
        // With summaryStart at 5,000 and 200 bytes already in the summary, the group starts at
        // 5,200 in the file.
        const std::uint64_t start = summaryStart + summary.size();
        for (std::size_t k = 0; k < count; ++k) {
            mcap::Bytes content;
            put(content, k);
            mcap::PutRecordPrefix(summary, opcode, content.size());
            mcap::PutBytes(summary, content);
        }
        groups.push_back({opcode, start, summaryStart + summary.size() - start});
    };

    group(mcap::kSchema, m_schemas.size(), [&](mcap::Bytes& content, std::size_t k) {
        // k counts from 0, ids from 1.
        PutSchema(content, static_cast<std::uint16_t>(k + 1));
    });
    group(mcap::kChannel, m_channels.size(), [&](mcap::Bytes& content, std::size_t k) {
        PutChannel(content, static_cast<std::uint16_t>(k + 1));
    });
    group(mcap::kStatistics, 1, [&](mcap::Bytes& content, std::size_t) { PutStatistics(content); });
    group(mcap::kChunkIndex, m_chunkIndexes.size(),
          [&](mcap::Bytes& content, std::size_t k) { PutChunkIndex(content, m_chunkIndexes[k]); });
    group(mcap::kMetadataIndex, m_metadataIndexes.size(), [&](mcap::Bytes& content, std::size_t k) {
        mcap::PutU64(content, m_metadataIndexes[k].offset);
        mcap::PutU64(content, m_metadataIndexes[k].length);
        mcap::PutString(content, m_metadataIndexes[k].name);
    });

    // The groups end here; one offset record for each follows, so that a reader can jump to a
    // single kind of record.
    const std::uint64_t offsetsStart = summaryStart + summary.size();
    for (const Group& written : groups) {
        mcap::Bytes content;
        mcap::PutU8(content, written.opcode);
        mcap::PutU64(content, written.start);
        mcap::PutU64(content, written.length);
        mcap::PutRecordPrefix(summary, mcap::kSummaryOffset, content.size());
        mcap::PutBytes(summary, content);
    }
    mcap::PutRecordPrefix(summary, mcap::kFooter, mcap::kFooterContentSize);
    mcap::PutU64(summary, summaryStart);
    mcap::PutU64(summary, offsetsStart);
    // Computed before its own four bytes are appended: it covers everything from the summary's
    // start through the footer's two offsets, but neither itself nor the closing magic.
    mcap::PutU32(summary, mcap::Crc32(summary));
    mcap::PutBytes(summary, mcap::kMagic);
    return Write(summary);
}

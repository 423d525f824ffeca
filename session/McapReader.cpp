// SPDX-License-Identifier: MIT
// Written from the MCAP file format as its authors publish it. The file is taken in order, one record at a
// time: the CRCs of the data section and of the summary are kept as the bytes go by. Summary records repeat
// what the data section held and are checked by the footer's CRC, not delivered twice.
#include "session/McapReader.h"

#include "session/McapBytes.h"
#include "session/McapFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// opcode u8, length u64.
constexpr std::size_t kPrefixBytes = 9;
// Skip reads unwanted content through a stack buffer of this size, so the length of a skipped
// record does not change the memory used: 150000 bytes go by as 65536, 65536 and 18928.
constexpr std::size_t kSkipPiece = 64u << 10;

bool Parsed(std::uint8_t opcode) {
    switch (opcode) {
    case mcap::kSchema:
    case mcap::kChannel:
    case mcap::kMessage:
    case mcap::kChunk:
    case mcap::kMetadata:
    case mcap::kDataEnd:
    case mcap::kFooter:
        return true;
    default:
        return false; // header, indexes, statistics, summary offsets, attachments
    }
}

// Lets a file held in memory pass through the same reader as any other source. It views the bytes
// without owning them, so they must outlive it; at their end Read returns 0.
class CMemorySource final : public CMcapSource {
  public:
    explicit CMemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::size_t Read(std::uint8_t* into, std::size_t count) override {
        const std::size_t taken = std::min(count, m_bytes.size() - m_at);
        // An empty span may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (taken != 0)
            std::memcpy(into, m_bytes.data() + m_at, taken);
        m_at += taken;
        return taken;
    }

  private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

} // namespace

CMcapReader::CMcapReader(CMcapSource& source, CMcapVisitor& visitor, const McapBudget& budget)
    : m_source(source), m_visitor(visitor), m_budget(budget) {}

// Keeps m_offset and the CRCs in step with the bytes taken. A short count is treated as the end of
// the file, so a source must fill the request while it has bytes left.
bool CMcapReader::ReadExact(std::uint8_t* into, std::size_t count) {
    const std::size_t got = m_source.Read(into, count);
    const std::span<const std::uint8_t> bytes(into, got);
    m_crc = mcap::Crc32(bytes, m_crc);
    if (m_inSummary)
        m_summaryCrc = mcap::Crc32(bytes, m_summaryCrc);
    m_offset += got;
    return got == count;
}

// Reads rather than seeks, because skipped bytes count in the CRCs too.
bool CMcapReader::Skip(std::uint64_t count) {
    std::array<std::uint8_t, kSkipPiece> piece;
    while (count != 0) {
        const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(count, piece.size()));
        if (!ReadExact(piece.data(), now))
            return false;
        count -= now;
    }
    return true;
}

// Returns false so that a caller can record the outcome and stop in one return statement.
bool CMcapReader::End(McapEnd end, std::string why) {
    m_ended = true;
    m_result.end = end;
    m_result.error = std::move(why);
    return false;
}

bool CMcapReader::ReadMagic() {
    m_started = true;
    std::array<std::uint8_t, mcap::kMagic.size()> magic;
    if (!ReadExact(magic.data(), magic.size()))
        return End(McapEnd::Cut);
    if (magic != mcap::kMagic)
        return End(McapEnd::Corrupt, "not an MCAP file");
    return true;
}

// The first call takes only the magic; each later one takes a whole record, and the result is true
// until End has been called. Parsed content sits in m_record, which the next parsed record
// overwrites.
bool CMcapReader::Step() {
    if (m_ended)
        return false;
    if (!m_started)
        return ReadMagic();
    // Both are saved before the prefix is read: the data end record's CRC stops just before that
    // record, and the footer's covers only part of the footer, while ReadExact adds all of it.
    const std::uint32_t crcBefore = m_crc, summaryBefore = m_summaryCrc;
    std::array<std::uint8_t, kPrefixBytes> prefix;
    if (!ReadExact(prefix.data(), prefix.size()))
        return End(McapEnd::Cut);
    mcap::CFieldReader fields(prefix);
    const std::uint8_t opcode = fields.U8();
    const std::uint64_t length = fields.U64();
    if (m_first && opcode != mcap::kHeader)
        return End(McapEnd::Corrupt, "no header record after the magic");
    m_first = false;
    // The budget does not apply here, as skipped content is not kept.
    if (!Parsed(opcode))
        return Skip(length) || End(McapEnd::Cut);
    // Checked before the resize, so that a damaged length cannot ask for a huge allocation.
    if (length > m_budget.recordBytes)
        return End(McapEnd::OverBudget, "a record of " + std::to_string(length) +
                                            " bytes, past the budget of " +
                                            std::to_string(m_budget.recordBytes));
    m_record.resize(static_cast<std::size_t>(length));
    if (!ReadExact(m_record.data(), m_record.size()))
        return End(McapEnd::Cut);
    if (opcode == mcap::kFooter) {
        // Takes the footer's bytes back out; ReadFooter adds just the part that counts.
        m_summaryCrc = summaryBefore;
        return ReadFooter(prefix, m_record);
    }
    return ReadRecord(opcode, m_record, crcBefore);
}

bool CMcapReader::ReadRecord(std::uint8_t opcode, std::span<const std::uint8_t> content,
                             std::uint32_t crcBefore) {
    switch (opcode) {
    case mcap::kSchema:
    case mcap::kChannel:
    case mcap::kMessage:
        return m_inSummary || ReadInner(opcode, content);
    case mcap::kChunk:
        return ReadChunk(content);
    case mcap::kMetadata:
        return ReadMetadata(content);
    case mcap::kDataEnd: {
        mcap::CFieldReader fields(content);
        const std::uint32_t crc = fields.U32();
        if (!fields.Ok())
            return End(McapEnd::Corrupt, "a data end record is too short");
        // A stored CRC of zero means that none was computed.
        if (crc != 0 && crcBefore != crc)
            return End(McapEnd::Corrupt, "the data section's CRC is wrong");
        // Set only after the data end record has been read, so the summary's start and CRC begin
        // with the byte that follows it.
        m_inSummary = true;
        m_summaryStart = m_offset;
        m_summaryCrc = 0;
        return true;
    }
    default:
        return true;
    }
}

// The summary's CRC covers it from its start up to the footer's own CRC field.
bool CMcapReader::ReadFooter(std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> content) {
    mcap::CFieldReader fields(content);
    const std::uint64_t begin = fields.U64();
    fields.U64();
    const std::uint32_t crc = fields.U32();
    if (!fields.Ok())
        return End(McapEnd::Corrupt, "a footer record is too short");
    // A begin of zero says that there is no summary; otherwise it must be the offset just after
    // the data end record.
    if (begin != 0 && (!m_inSummary || begin != m_summaryStart))
        return End(McapEnd::Corrupt, "the footer points at no summary");
    // Ok() has shown that content holds at least 20 bytes, so taking 16 is in range. With the 9 of
    // the prefix, 25 bytes of the footer join the CRC.
    const std::uint32_t summaryCrc =
        mcap::Crc32(content.first(mcap::kFooterContentSize - 4), mcap::Crc32(prefix, m_summaryCrc));
    if (crc != 0 && begin != 0 && summaryCrc != crc)
        return End(McapEnd::Corrupt, "the summary's CRC is wrong");
    std::array<std::uint8_t, mcap::kMagic.size()> magic;
    if (!ReadExact(magic.data(), magic.size()))
        return End(McapEnd::Cut); // inside the closing magic
    if (magic != mcap::kMagic)
        return End(McapEnd::Corrupt, "no magic after the footer");
    std::uint8_t more = 0;
    // Asks the source directly: a single byte more is already an error, so there is nothing left
    // to count.
    if (m_source.Read(&more, 1) != 0)
        return End(McapEnd::Corrupt, "bytes after the closing magic");
    return End(McapEnd::Complete);
}

McapReadResult ReadMcap(CMcapSource& source, CMcapVisitor& visitor, const McapBudget& budget) {
    CMcapReader reader(source, visitor, budget);
    // Step does all the work. Callers need to look at the result's end, since a wrong CRC shows
    // only after the records before it have been handled.
    while (reader.Step()) {
    }
    return reader.Result();
}

McapReadResult ReadMcap(std::span<const std::uint8_t> file, CMcapVisitor& visitor, const McapBudget& budget) {
    CMemorySource source(file);
    return ReadMcap(source, visitor, budget);
}

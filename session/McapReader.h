// SPDX-License-Identifier: MIT
// Reads an MCAP file from the front, record by record, from memory or streamed from a file: schemas,
// channels, metadata and every message, chunks decompressed (zstd or none) and checked against their CRCs.
// A file cut anywhere is read up to the cut; every length is checked against a budget before anything is
// allocated for it, so that what the reader holds stays bounded whatever the file. No Qt and no project
// header, so that the stand-in robot can share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct McapChannelInfo {
    std::uint16_t id = 0;
    std::uint16_t schema = 0;
    std::string topic;
    std::string messageEncoding;
    std::string schemaName; // empty without a schema
};

struct McapMessageView {
    std::uint16_t channel;
    std::uint32_t sequence;
    std::uint64_t logTime;
    std::span<const std::uint8_t> data; // valid during the call only
};

class CMcapVisitor {
  public:
    virtual void OnChannel(const McapChannelInfo& channel) = 0;
    virtual void OnMessage(const McapMessageView& message) = 0;
    virtual void OnMetadata(std::string_view name,
                            const std::vector<std::pair<std::string, std::string>>& pairs) = 0;

  protected:
    ~CMcapVisitor() = default;
};

enum class McapEnd {
    Complete,   // through the footer and the closing magic, every CRC right
    Cut,        // the file stops inside a record or before its footer: everything before it was read
    Corrupt,    // a record that is there is wrong (why in the error)
    OverBudget, // a record, a chunk or the definitions pass their budget (which in the error)
};

struct McapReadResult {
    McapEnd end = McapEnd::Cut;
    std::string error;
    std::uint64_t messages = 0;
};

// What one file may make the reader hold. Our writer's chunks are near 1 MiB.
struct McapBudget {
    std::uint64_t recordBytes = 16u << 20; // a record's content as the file holds it (a chunk's packed bytes)
    std::uint64_t chunkBytes = 16u << 20;  // a chunk's records unpacked
    std::uint64_t definitionBytes = 4u << 20; // schemas', channels' and metadata's texts, all together
};

// Bytes in order from the file's start.
class CMcapSource {
  public:
    // Up to count bytes; fewer only at the file's end or on a read error.
    virtual std::size_t Read(std::uint8_t* into, std::size_t count) = 0;

  protected:
    ~CMcapSource() = default;
};

class CMcapReader {
  public:
    CMcapReader(CMcapSource& source, CMcapVisitor& visitor, const McapBudget& budget = {});
    // Reads the next record (a chunk with every record in it) and hands what it holds to the visitor; false
    // once the file has ended, as Result() says.
    bool Step();
    const McapReadResult& Result() const { return m_result; }

  private:
    struct Definition {
        std::string name; // a schema's name; a channel's topic
        std::uint32_t crc;
        std::size_t size;
    };
    bool ReadExact(std::uint8_t* into, std::size_t count);
    bool Skip(std::uint64_t count);
    bool End(McapEnd end, std::string why = {});
    bool ReadMagic();
    bool ReadRecord(std::uint8_t opcode, std::span<const std::uint8_t> content, std::uint32_t crcBefore);
    bool ReadFooter(std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> content);
    bool ReadInner(std::uint8_t opcode, std::span<const std::uint8_t> content);
    bool ReadSchema(std::span<const std::uint8_t> content);
    bool ReadChannel(std::span<const std::uint8_t> content);
    bool ReadMessage(std::span<const std::uint8_t> content);
    bool ReadMetadata(std::span<const std::uint8_t> content);
    bool ReadChunk(std::span<const std::uint8_t> content);
    bool Define(std::map<std::uint16_t, Definition>& known, const char* what, std::uint16_t id,
                std::string_view name, std::span<const std::uint8_t> content, bool& fresh);
    bool Hold(std::size_t bytes);

    CMcapSource& m_source;
    CMcapVisitor& m_visitor;
    const McapBudget m_budget;
    McapReadResult m_result;
    bool m_started = false, m_ended = false, m_first = true, m_inSummary = false;
    std::uint64_t m_offset = 0, m_summaryStart = 0, m_heldDefinitions = 0;
    std::uint32_t m_crc = 0, m_summaryCrc = 0; // of every byte so far; of the summary's so far
    std::map<std::uint16_t, Definition> m_schemas, m_channels;
    std::vector<std::uint8_t> m_record, m_unpacked;
};

McapReadResult ReadMcap(CMcapSource& source, CMcapVisitor& visitor, const McapBudget& budget = {});
// A file held in memory.
McapReadResult ReadMcap(std::span<const std::uint8_t> file, CMcapVisitor& visitor,
                        const McapBudget& budget = {});

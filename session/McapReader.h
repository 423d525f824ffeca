// SPDX-License-Identifier: MIT
// Reads an MCAP file held in memory from the front, record by record: schemas, channels, metadata and every
// message, chunks decompressed (zstd or none) and checked against their CRCs. A file cut anywhere is read up
// to the cut; every length is checked against what is left. No Qt and no project header, so that the
// stand-in robot can share it.
#pragma once

#include <cstdint>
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
    Complete, // through the footer and the closing magic, every CRC right
    Cut,      // the file stops inside a record or before its footer: everything before it was read
    Corrupt,  // a record that is there is wrong (why in the error)
};

struct McapReadResult {
    McapEnd end = McapEnd::Cut;
    std::string error;
    std::uint64_t messages = 0;
};

// A chunk that claims more than this decompressed is refused.
inline constexpr std::uint64_t kMostMcapChunkBytes = 256u << 20;

McapReadResult ReadMcap(std::span<const std::uint8_t> file, CMcapVisitor& visitor);

// SPDX-License-Identifier: MIT
// The records that carry a session's content: schemas, channels, messages, metadata, and the chunks that
// hold the first three. A schema or channel id given again must come with the same content.
#include "session/McapBytes.h"
#include "session/McapFormat.h"
#include "session/McapReader.h"

#include <zstd.h>

namespace {

// What holding a definition costs besides its texts: the map's node and the visitor's copy.
constexpr std::size_t kDefinitionOverhead = 64;

// Formats a byte count for the budget errors.
std::string Bytes(std::uint64_t count) {
    return std::to_string(count) + " bytes";
}

} // namespace

// Adds to a running total that never goes down, then compares it with the budget, so a record of
// 1,000 bytes counts as 1,064. Callers ask before they keep a definition or hand metadata on, and
// stop reading on false.
bool CMcapReader::Hold(std::size_t bytes) {
    m_heldDefinitions += bytes + kDefinitionOverhead;
    if (m_heldDefinitions <= m_budget.definitionBytes)
        return true;
    return End(McapEnd::OverBudget,
               "schemas, channels and metadata past the budget of " + Bytes(m_budget.definitionBytes));
}

// Keeps only the CRC and size of a definition's content, enough to tell a repeat from a conflict
// without storing the texts. Repeats are normal: CMcapWriter writes every schema and channel again
// in its summary. A repeat costs no budget and leaves fresh false, so that the caller can tell it
// from a first sighting.
bool CMcapReader::Define(std::map<std::uint16_t, Definition>& known, const char* what, std::uint16_t id,
                         std::string_view name, std::span<const std::uint8_t> content, bool& fresh) {
    const std::uint32_t crc = mcap::Crc32(content);
    const auto found = known.find(id);
    fresh = found == known.end();
    if (!fresh) {
        if (found->second.crc == crc && found->second.size == content.size())
            return true;
        return End(McapEnd::Corrupt,
                   std::string(what) + " " + std::to_string(id) + " defined again with other content");
    }
    // The budget comes before the map, so a definition that passes it is never stored.
    if (!Hold(content.size()))
        return false;
    known.emplace(id, Definition{std::string(name), crc, content.size()});
    return true;
}

// Keeps the name for the channels that refer to this schema. The encoding and the data are read
// only to prove that the record is long enough; their bytes still count in the CRC that Define
// takes.
bool CMcapReader::ReadSchema(std::span<const std::uint8_t> content) {
    mcap::CFieldReader fields(content);
    const std::uint16_t id = fields.U16();
    const std::string_view name = fields.String();
    fields.String();
    fields.Prefixed32();
    if (!fields.Ok())
        return End(McapEnd::Corrupt, "a schema record is too short");
    bool fresh = false;
    // Id 0 is accepted but not kept, because a channel uses 0 to say that it has no schema.
    return id == 0 || Define(m_schemas, "schema", id, name, content, fresh);
}

// Resolves the schema's name through m_schemas, so a schema has to come before the channels that
// name it.
bool CMcapReader::ReadChannel(std::span<const std::uint8_t> content) {
    mcap::CFieldReader fields(content);
    McapChannelInfo channel;
    channel.id = fields.U16();
    channel.schema = fields.U16();
    channel.topic = fields.String();
    channel.messageEncoding = fields.String();
    fields.Prefixed32();
    if (!fields.Ok())
        return End(McapEnd::Corrupt, "a channel record is too short");
    if (channel.schema != 0) {
        const auto schema = m_schemas.find(channel.schema);
        if (schema == m_schemas.end())
            return End(McapEnd::Corrupt, "a channel names a schema not seen before it");
        channel.schemaName = schema->second.name;
    }
    bool fresh = false;
    if (!Define(m_channels, "channel", channel.id, channel.topic, content, fresh))
        return false;
    // The visitor hears of each channel once, however many times its record is repeated.
    if (fresh)
        m_visitor.OnChannel(channel);
    return true;
}

// Hands on a view into content, not a copy. For a zstd chunk that is m_unpacked, which the next
// such chunk overwrites, so a visitor that needs the data later must copy it.
bool CMcapReader::ReadMessage(std::span<const std::uint8_t> content) {
    mcap::CFieldReader fields(content);
    McapMessageView message{};
    message.channel = fields.U16();
    message.sequence = fields.U32();
    message.logTime = fields.U64();
    // A second time follows the log time; it is passed over to reach the data.
    fields.U64();
    message.data = fields.Rest();
    if (!fields.Ok())
        return End(McapEnd::Corrupt, "a message record is too short");
    // Checked before the count goes up, so messages counts only what the visitor was given.
    if (m_channels.count(message.channel) == 0)
        return End(McapEnd::Corrupt, "a message on a channel not seen before it");
    ++m_result.messages;
    m_visitor.OnMessage(message);
    return true;
}

bool CMcapReader::ReadMetadata(std::span<const std::uint8_t> content) {
    mcap::CFieldReader fields(content);
    const std::string_view name = fields.String();
    // The map's prefix is its length in bytes, not a number of pairs, so pairs are read until
    // those bytes are used up.
    mcap::CFieldReader map(fields.Prefixed32());
    std::vector<std::pair<std::string, std::string>> pairs;
    while (fields.Ok() && map.Ok() && !map.AtEnd()) {
        std::string key(map.String());
        std::string value(map.String());
        pairs.emplace_back(std::move(key), std::move(value));
    }
    if (!fields.Ok() || !map.Ok())
        return End(McapEnd::Corrupt, "a metadata record is too short");
    // Each pair costs an overhead of its own: 100 bytes with 3 pairs ask for 100 + 3 * 64 = 292,
    // and Hold adds 64 more, 356 in all.
    if (!Hold(content.size() + kDefinitionOverhead * pairs.size()))
        return false;
    m_visitor.OnMetadata(name, pairs);
    return true;
}

// Dispatches the records found inside a chunk. A chunk or metadata record nested there is skipped
// like an unknown one, so chunks never recurse.
bool CMcapReader::ReadInner(std::uint8_t opcode, std::span<const std::uint8_t> content) {
    switch (opcode) {
    case mcap::kSchema:
        return ReadSchema(content);
    case mcap::kChannel:
        return ReadChannel(content);
    case mcap::kMessage:
        return ReadMessage(content);
    default:
        return true; // records a chunk may hold in later versions are skipped
    }
}

// Checks the sizes first, then unpacks, then checks the CRC, and only then passes records on, so
// the visitor sees nothing from a chunk whose bytes are damaged.
bool CMcapReader::ReadChunk(std::span<const std::uint8_t> content) {
    mcap::CFieldReader fields(content);
    // The chunk's start and end times are not needed when reading from front to back.
    fields.U64();
    fields.U64();
    const std::uint64_t size = fields.U64();
    const std::uint32_t crc = fields.U32();
    const std::string_view compression = fields.String();
    const std::span<const std::uint8_t> packed = fields.Prefixed64();
    if (!fields.Ok())
        return End(McapEnd::Corrupt, "a chunk record is too short");
    // The size is the file's own claim, so it is checked before the resize below allocates that
    // much.
    if (size > m_budget.chunkBytes)
        return End(McapEnd::OverBudget, "a chunk of " + Bytes(size) + " unpacked, past the budget of " +
                                            Bytes(m_budget.chunkBytes));
    std::span<const std::uint8_t> records;
    if (compression.empty()) {
        if (packed.size() != size)
            return End(McapEnd::Corrupt, "an uncompressed chunk of the wrong size");
        // No copy: the records are read where they lie in content.
        records = packed;
    } else if (compression == mcap::kZstd) {
        m_unpacked.resize(static_cast<std::size_t>(size));
        const std::size_t got =
            ZSTD_decompress(m_unpacked.data(), m_unpacked.size(), packed.data(), packed.size());
        // Data that would unpack to more than size fails in zstd, as the buffer is exactly that
        // long; data that unpacks to less is caught by the comparison.
        if (ZSTD_isError(got) || got != size)
            return End(McapEnd::Corrupt, "a chunk does not decompress to its size");
        records = m_unpacked;
    } else {
        return End(McapEnd::Corrupt, "a chunk compressed with " + std::string(compression));
    }
    // A stored CRC of 0 means that none was given.
    if (crc != 0 && mcap::Crc32(records) != crc)
        return End(McapEnd::Corrupt, "a chunk's CRC is wrong");

    mcap::CFieldReader inner(records);
    while (!inner.AtEnd()) {
        const std::uint8_t opcode = inner.U8();
        const std::span<const std::uint8_t> record = inner.Prefixed64();
        if (!inner.Ok())
            return End(McapEnd::Corrupt, "a record runs past the end of its chunk");
        // Records handed over before a bad one stay delivered; the rest of the chunk is dropped.
        if (!ReadInner(opcode, record))
            return false;
    }
    return true;
}

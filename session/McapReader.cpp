// SPDX-License-Identifier: MIT
// Written from the MCAP file format as its authors publish it. Summary records repeat what the data section
// held and are checked by the footer's CRC, not delivered twice.
#include "session/McapReader.h"

#include "session/McapBytes.h"
#include "session/McapFormat.h"

#include <algorithm>
#include <map>
#include <set>
#include <zstd.h>

namespace {

struct Reading {
    CMcapVisitor& visitor;
    McapReadResult result;
    std::map<std::uint16_t, std::string> schemas;
    std::set<std::uint16_t> channels; // delivered already
    std::vector<std::uint8_t> unpacked;
};

bool Corrupt(Reading& reading, std::string why) {
    reading.result.end = McapEnd::Corrupt;
    reading.result.error = std::move(why);
    return false;
}

bool ReadSchema(Reading& reading, std::span<const std::uint8_t> content) {
    mcap::CFieldReader fields(content);
    const std::uint16_t id = fields.U16();
    const std::string_view name = fields.String();
    fields.String();
    fields.Prefixed32();
    if (!fields.Ok())
        return Corrupt(reading, "a schema record is too short");
    if (id != 0)
        reading.schemas[id] = std::string(name);
    return true;
}

bool ReadChannel(Reading& reading, std::span<const std::uint8_t> content) {
    mcap::CFieldReader fields(content);
    McapChannelInfo channel;
    channel.id = fields.U16();
    channel.schema = fields.U16();
    channel.topic = fields.String();
    channel.messageEncoding = fields.String();
    fields.Prefixed32();
    if (!fields.Ok())
        return Corrupt(reading, "a channel record is too short");
    if (channel.schema != 0) {
        const auto schema = reading.schemas.find(channel.schema);
        if (schema == reading.schemas.end())
            return Corrupt(reading, "a channel names a schema not seen before it");
        channel.schemaName = schema->second;
    }
    if (reading.channels.insert(channel.id).second)
        reading.visitor.OnChannel(channel);
    return true;
}

bool ReadMessage(Reading& reading, std::span<const std::uint8_t> content) {
    mcap::CFieldReader fields(content);
    McapMessageView message{};
    message.channel = fields.U16();
    message.sequence = fields.U32();
    message.logTime = fields.U64();
    fields.U64();
    message.data = fields.Rest();
    if (!fields.Ok())
        return Corrupt(reading, "a message record is too short");
    if (reading.channels.count(message.channel) == 0)
        return Corrupt(reading, "a message on a channel not seen before it");
    ++reading.result.messages;
    reading.visitor.OnMessage(message);
    return true;
}

bool ReadMetadata(Reading& reading, std::span<const std::uint8_t> content) {
    mcap::CFieldReader fields(content);
    const std::string_view name = fields.String();
    mcap::CFieldReader map(fields.Prefixed32());
    std::vector<std::pair<std::string, std::string>> pairs;
    while (fields.Ok() && map.Ok() && !map.AtEnd()) {
        std::string key(map.String());
        std::string value(map.String());
        pairs.emplace_back(std::move(key), std::move(value));
    }
    if (!fields.Ok() || !map.Ok())
        return Corrupt(reading, "a metadata record is too short");
    reading.visitor.OnMetadata(name, pairs);
    return true;
}

bool ReadChunkRecord(Reading& reading, std::uint8_t opcode, std::span<const std::uint8_t> content) {
    switch (opcode) {
    case mcap::kSchema:
        return ReadSchema(reading, content);
    case mcap::kChannel:
        return ReadChannel(reading, content);
    case mcap::kMessage:
        return ReadMessage(reading, content);
    default:
        return true; // records a chunk may hold in later versions are skipped
    }
}

bool ReadChunk(Reading& reading, std::span<const std::uint8_t> content) {
    mcap::CFieldReader fields(content);
    fields.U64();
    fields.U64();
    const std::uint64_t size = fields.U64();
    const std::uint32_t crc = fields.U32();
    const std::string_view compression = fields.String();
    const std::span<const std::uint8_t> packed = fields.Prefixed64();
    if (!fields.Ok())
        return Corrupt(reading, "a chunk record is too short");
    if (size > kMostMcapChunkBytes)
        return Corrupt(reading, "a chunk too large");
    std::span<const std::uint8_t> records;
    if (compression.empty()) {
        if (packed.size() != size)
            return Corrupt(reading, "an uncompressed chunk of the wrong size");
        records = packed;
    } else if (compression == mcap::kZstd) {
        reading.unpacked.resize(static_cast<std::size_t>(size));
        const std::size_t got =
            ZSTD_decompress(reading.unpacked.data(), reading.unpacked.size(), packed.data(), packed.size());
        if (ZSTD_isError(got) || got != size)
            return Corrupt(reading, "a chunk does not decompress to its size");
        records = reading.unpacked;
    } else {
        return Corrupt(reading, "a chunk compressed with " + std::string(compression));
    }
    if (crc != 0 && mcap::Crc32(records) != crc)
        return Corrupt(reading, "a chunk's CRC is wrong");

    mcap::CFieldReader inner(records);
    while (!inner.AtEnd()) {
        const std::uint8_t opcode = inner.U8();
        const std::span<const std::uint8_t> record = inner.Prefixed64();
        if (!inner.Ok())
            return Corrupt(reading, "a record runs past the end of its chunk");
        if (!ReadChunkRecord(reading, opcode, record))
            return false;
    }
    return true;
}

} // namespace

McapReadResult ReadMcap(std::span<const std::uint8_t> file, CMcapVisitor& visitor) {
    Reading reading{visitor, {}, {}, {}, {}};
    if (file.size() < mcap::kMagic.size())
        return reading.result;
    if (!std::equal(mcap::kMagic.begin(), mcap::kMagic.end(), file.begin())) {
        Corrupt(reading, "not an MCAP file");
        return reading.result;
    }
    std::size_t at = mcap::kMagic.size();
    bool inSummary = false;
    bool first = true;
    std::uint64_t summaryStart = 0;
    for (;;) {
        mcap::CFieldReader prefix(file.subspan(at));
        const std::uint8_t opcode = prefix.U8();
        const std::uint64_t length = prefix.U64();
        const std::span<const std::uint8_t> content = prefix.Take(length);
        if (!prefix.Ok())
            return reading.result; // cut
        const std::size_t start = at;
        at += prefix.Offset();
        if (first && opcode != mcap::kHeader) {
            Corrupt(reading, "no header record after the magic");
            return reading.result;
        }
        first = false;
        bool ok = true;
        switch (opcode) {
        case mcap::kSchema:
        case mcap::kChannel:
        case mcap::kMessage:
            ok = inSummary || ReadChunkRecord(reading, opcode, content);
            break;
        case mcap::kChunk:
            ok = ReadChunk(reading, content);
            break;
        case mcap::kMetadata:
            ok = ReadMetadata(reading, content);
            break;
        case mcap::kDataEnd: {
            mcap::CFieldReader fields(content);
            const std::uint32_t crc = fields.U32();
            if (!fields.Ok())
                ok = Corrupt(reading, "a data end record is too short");
            else if (crc != 0 && mcap::Crc32(file.first(start)) != crc)
                ok = Corrupt(reading, "the data section's CRC is wrong");
            inSummary = true;
            summaryStart = at;
            break;
        }
        case mcap::kFooter: {
            mcap::CFieldReader fields(content);
            const std::uint64_t begin = fields.U64();
            fields.U64();
            const std::uint32_t crc = fields.U32();
            if (!fields.Ok())
                ok = Corrupt(reading, "a footer record is too short");
            else if (begin != 0 && begin != summaryStart && !inSummary)
                ok = Corrupt(reading, "the footer points at no summary");
            else if (crc != 0 && begin != 0 &&
                     (begin > start || mcap::Crc32(file.subspan(begin, at - 4 - begin)) != crc))
                ok = Corrupt(reading, "the summary's CRC is wrong");
            if (!ok)
                return reading.result;
            if (file.size() - at < mcap::kMagic.size())
                return reading.result; // cut inside the closing magic
            if (!std::equal(mcap::kMagic.begin(), mcap::kMagic.end(),
                            file.begin() + static_cast<std::ptrdiff_t>(at)))
                Corrupt(reading, "no magic after the footer");
            else if (file.size() - at != mcap::kMagic.size())
                Corrupt(reading, "bytes after the closing magic");
            else
                reading.result.end = McapEnd::Complete;
            return reading.result;
        }
        default:
            break; // header, indexes, statistics, summary offsets, attachments
        }
        if (!ok)
            return reading.result;
    }
}

// SPDX-License-Identifier: MIT
#include "tests/support/CraftedMcap.h"

#include "session/McapBytes.h"
#include "session/McapFormat.h"

#include <fstream>
#include <zstd.h>

namespace crafted {

// Builds an MCAP file in memory as a plain byte vector: Start writes the opening, Record appends
// records made by the content builders, Finish closes the file and Write saves it. The builders
// return content without opcode or length, which Record adds. Nothing checks ids, times or sizes
// against each other, so a test can combine them into a file that contradicts itself.
Bytes Start() {
    Bytes file(mcap::kMagic.begin(), mcap::kMagic.end());
    Bytes header;
    mcap::PutString(header, "");
    mcap::PutString(header, "crafted");
    Record(file, mcap::kHeader, header);
    return file;
}

// The length is taken from the content, so the framing stays right even when the content's own
// fields are false.
void Record(Bytes& file, std::uint8_t opcode, const Bytes& content) {
    mcap::PutRecordPrefix(file, opcode, content.size());
    mcap::PutBytes(file, content);
}

// The order of the writes is the record's layout. The same id may be passed again to define it
// twice.
Bytes Schema(std::uint16_t id, std::string_view name, std::string_view data) {
    Bytes content;
    mcap::PutU16(content, id);
    mcap::PutString(content, name);
    mcap::PutString(content, "jsonschema");
    mcap::PutString(content, data);
    return content;
}

Bytes Channel(std::uint16_t id, std::uint16_t schema, std::string_view topic, std::string_view encoding) {
    Bytes content;
    mcap::PutU16(content, id);
    mcap::PutU16(content, schema);
    mcap::PutString(content, topic);
    mcap::PutString(content, encoding);
    mcap::PutU32(content, 0); // no metadata
    return content;
}

// The sequence number is 0, and logTime serves as both log and publish time.
Bytes Message(std::uint16_t channel, std::uint64_t logTime, const Bytes& data) {
    Bytes content;
    mcap::PutU16(content, channel);
    mcap::PutU32(content, 0);
    mcap::PutU64(content, logTime);
    mcap::PutU64(content, logTime);
    mcap::PutBytes(content, data);
    return content;
}

// The packed data is a valid zstd frame of zeros bytes, while declared goes only into the chunk's
// own size field, so the two can disagree.
Bytes ZeroChunk(std::uint64_t declared, std::uint64_t zeros) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 19);
    // This puts the true size into the frame header. zstd reports an error if the input then adds
    // up to another amount.
    ZSTD_CCtx_setPledgedSrcSize(context, zeros);
    // One block of 1 MiB is fed again and again, so 2.5 MiB of zeros goes in as 1, 1 and 0.5 MiB.
    const Bytes piece(1u << 20, 0);
    Bytes packed;
    Bytes out(ZSTD_CStreamOutSize());
    for (std::uint64_t left = zeros;;) {
        const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        left -= now;
        ZSTD_inBuffer in{piece.data(), now, 0};
        const ZSTD_EndDirective mode = left == 0 ? ZSTD_e_end : ZSTD_e_continue;
        std::size_t remaining = 0;
        // A continuing piece is done once its input is consumed, but the last one must be repeated
        // until zstd reports nothing left to flush, or the frame would be cut short.
        do {
            ZSTD_outBuffer to{out.data(), out.size(), 0};
            remaining = ZSTD_compressStream2(context, &to, &in, mode);
            packed.insert(packed.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(to.pos));
        } while (mode == ZSTD_e_end ? remaining != 0 : in.pos < in.size);
        // Tested after compressing, so that zero bytes still produce a complete, empty frame.
        if (left == 0)
            break;
    }
    ZSTD_freeCCtx(context);
    Bytes content;
    mcap::PutU64(content, 0);
    mcap::PutU64(content, 0);
    mcap::PutU64(content, declared);
    mcap::PutU32(content, 0); // no CRC
    mcap::PutString(content, mcap::kZstd);
    mcap::PutU64(content, packed.size());
    mcap::PutBytes(content, packed);
    return content;
}

// Must come last. The zeros stand for absent checksums and an absent summary.
void Finish(Bytes& file) {
    Bytes dataEnd;
    mcap::PutU32(dataEnd, 0);
    Record(file, mcap::kDataEnd, dataEnd);
    Bytes footer;
    mcap::PutU64(footer, 0);
    mcap::PutU64(footer, 0);
    mcap::PutU32(footer, 0);
    Record(file, mcap::kFooter, footer);
    file.insert(file.end(), mcap::kMagic.begin(), mcap::kMagic.end());
}

void Write(const std::filesystem::path& path, const Bytes& file) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

} // namespace crafted

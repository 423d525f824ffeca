// SPDX-License-Identifier: MIT
// Session files made by hand, record by record, as someone who hands the user a file would: a chunk that
// unpacks far past what it says or what any session holds, an id defined twice, log times out of order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace crafted {

using Bytes = std::vector<std::uint8_t>;

// The magic and a header record.
Bytes Start();
void Record(Bytes& file, std::uint8_t opcode, const Bytes& content);
Bytes Schema(std::uint16_t id, std::string_view name, std::string_view data);
Bytes Channel(std::uint16_t id, std::uint16_t schema, std::string_view topic, std::string_view encoding);
Bytes Message(std::uint16_t channel, std::uint64_t logTime, const Bytes& data);
// A zstd chunk of zeros: zeros bytes packed (in pieces, so that making it holds little), saying it unpacks
// to declared bytes.
Bytes ZeroChunk(std::uint64_t declared, std::uint64_t zeros);
// A data end, a footer without a summary and the closing magic.
void Finish(Bytes& file);
void Write(const std::filesystem::path& path, const Bytes& file);

} // namespace crafted

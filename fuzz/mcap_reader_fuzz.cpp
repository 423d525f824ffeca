// SPDX-License-Identifier: MIT
// Fuzzes the session files' MCAP reader, which the stand-in robot's replay feeds any file it is given: any
// bytes are read without a crash or a read past the end, the count matches the messages delivered, and a
// complete file is no longer complete once its last byte is gone, nor yields more messages then; no input
// makes it hold more than its budget (the run's memory limit catches one that does).
#include "session/McapReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Counter : CMcapVisitor {
    std::uint64_t messages = 0;
    std::uint64_t bytes = 0;
    void OnChannel(const McapChannelInfo& channel) override { bytes += channel.topic.size(); }
    void OnMessage(const McapMessageView& message) override {
        ++messages;
        // Touch every byte, so that a span past its buffer shows under AddressSanitizer.
        for (const std::uint8_t byte : message.data)
            bytes += byte;
    }
    void OnMetadata(std::string_view name,
                    const std::vector<std::pair<std::string, std::string>>& pairs) override {
        bytes += name.size() + pairs.size();
    }
};

// Inputs are at most 64 KiB: a smaller chunk budget than a file's keeps the sanitizer's quarantine of
// freed buffers well inside the 256 MB limit, and reaches the budget's refusals as often.
constexpr McapBudget kBudget{64u << 10, 4u << 20, 1u << 20};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // At the end of its own allocation.
    auto copy = std::make_unique<std::uint8_t[]>(size);
    std::memcpy(copy.get(), data, size);
    Counter whole;
    const McapReadResult result = ReadMcap({copy.get(), size}, whole, kBudget);
    if (result.messages != whole.messages)
        std::abort();
    if (size > 0 && result.end == McapEnd::Complete) {
        Counter cut;
        const McapReadResult shorter = ReadMcap({copy.get(), size - 1}, cut, kBudget);
        if (shorter.end == McapEnd::Complete || cut.messages > whole.messages)
            std::abort();
    }
    return 0;
}

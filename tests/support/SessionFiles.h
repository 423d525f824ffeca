// SPDX-License-Identifier: MIT
// A session file read back whole by our reader, and the hand-off of every file the session tests write to
// the reference reader's test (tests/mcap_reference.sh), which sets VELKARO_SESSION_FILES to a folder.
#pragma once

#include "session/McapReader.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ReadMessage {
    std::string topic;
    std::uint64_t logTime;
    std::vector<std::uint8_t> data;
};

struct ReadSession : CMcapVisitor {
    std::map<std::uint16_t, McapChannelInfo> channels;
    std::vector<ReadMessage> messages;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> metadata;
    McapReadResult result;

    void OnChannel(const McapChannelInfo& channel) override { channels[channel.id] = channel; }
    void OnMessage(const McapMessageView& message) override {
        messages.push_back(
            {channels[message.channel].topic, message.logTime, {message.data.begin(), message.data.end()}});
    }
    void OnMetadata(std::string_view name,
                    const std::vector<std::pair<std::string, std::string>>& pairs) override {
        metadata[std::string(name)] = pairs;
    }
    std::vector<const ReadMessage*> On(const std::string& topic) const {
        std::vector<const ReadMessage*> found;
        for (const ReadMessage& message : messages)
            if (message.topic == topic)
                found.push_back(&message);
        return found;
    }
    std::string Metadata(const std::string& name, const std::string& key) const {
        const auto record = metadata.find(name);
        if (record != metadata.end())
            for (const auto& [k, v] : record->second)
                if (k == key)
                    return v;
        return {};
    }
};

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);
ReadSession ReadSessionBytes(const std::vector<std::uint8_t>& bytes);
ReadSession ReadSessionFile(const std::filesystem::path& path);
// Copies a complete file for the reference reader, with the message count per topic that our reader found.
void HandToReferenceReader(const std::filesystem::path& path, const std::string& name);

// SPDX-License-Identifier: MIT
#include "tests/support/SessionFiles.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

// Loads a session file into memory and parses it, with ReadSession acting as the visitor that
// ReadMcap fills. A path that cannot be opened gives an empty byte vector, which is then parsed
// like other input. The hand-off copies the file first, then reads the original again to write the
// counts beside the copy.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ReadSession ReadSessionBytes(const std::vector<std::uint8_t>& bytes) {
    ReadSession session;
    session.result = ReadMcap(bytes, session);
    return session;
}

ReadSession ReadSessionFile(const std::filesystem::path& path) {
    return ReadSessionBytes(ReadWholeFile(path));
}

void HandToReferenceReader(const std::filesystem::path& path, const std::string& name) {
    const char* folder = std::getenv("VELKARO_SESSION_FILES");
    if (folder == nullptr || *folder == '\0')
        return;
    const std::filesystem::path target = std::filesystem::path(folder) / (name + ".mcap");
    std::filesystem::copy_file(path, target, std::filesystem::copy_options::overwrite_existing);
    const ReadSession session = ReadSessionFile(path);
    // Channels are entered at zero first, so a topic without messages still gets a line; channels
    // sharing a topic share one count.
    std::map<std::string, int> counts;
    for (const auto& [id, channel] : session.channels)
        counts[channel.topic] = 0;
    for (const ReadMessage& message : session.messages)
        ++counts[message.topic];
    std::ofstream out(target.string() + ".counts");
    for (const auto& [topic, count] : counts)
        out << topic << ' ' << count << '\n';
}

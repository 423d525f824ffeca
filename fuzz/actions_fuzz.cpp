// SPDX-License-Identifier: MIT
// Fuzzes the actions file's line rules: any bytes, fed whole and in pieces. Aborts when the two readings
// differ, when a line outgrows its 255 characters, or when a name or text is not a run of the input.
#include "panels/ActionsParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

class Recorder final : public ActionsSink {
  public:
    void OnAction(std::string_view name, std::string_view text) override {
        Check(name.size() + 1 + text.size() <= kActionLineLimit);
        events.push_back("A" + std::string(name) + '\0' + std::string(text));
    }
    void OnBadLine(std::string_view line) override {
        Check(!line.empty() && line.size() <= kActionLineLimit);
        events.push_back("B" + std::string(line));
    }

    static void Check(bool holds) {
        if (!holds)
            std::abort();
    }

    std::vector<std::string> events;
};

bool IsRunOf(std::string_view input, std::string_view part) {
    return std::search(input.begin(), input.end(), part.begin(), part.end()) != input.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the size of the pieces of the second reading, so that a CR LF or a 255-character
    // boundary falls between two Feed calls.
    const std::size_t pieceSize = std::max<std::size_t>(1, data[0]);
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    Recorder whole;
    ParseActions(input, whole);

    Recorder pieces;
    ActionsParser parser(pieces);
    for (std::size_t at = 0; at < input.size(); at += pieceSize)
        parser.Feed(input.substr(at, pieceSize));
    parser.Finish();
    Recorder::Check(whole.events == pieces.events);

    for (const std::string& event : whole.events) {
        const std::string_view body = std::string_view(event).substr(1);
        const std::size_t nul = body.find('\0');
        if (event[0] == 'A') {
            Recorder::Check(
                IsRunOf(input, std::string(body.substr(0, nul)) + '=' + std::string(body.substr(nul + 1))));
        } else {
            Recorder::Check(nul == std::string_view::npos && IsRunOf(input, body));
        }
    }
    return 0;
}

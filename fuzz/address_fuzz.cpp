// SPDX-License-Identifier: MIT
// Fuzzes the address's two text forms, stored and on the command line: any bytes parse within their text, a
// failed parse leaves the address alone, a parsed address written back parses to itself, and what the
// stricter command-line form accepts the stored form reads alike.
#include "app/AddressText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const RobotAddress untouched = {1, 2, 3, 4};

// The command line's form reads the bytes as they are, up to the end of the fuzzer's buffer.
void CheckDottedQuad(std::string_view text) {
    RobotAddress address = untouched;
    if (!ParseDottedQuad(text, address)) {
        if (address != untouched)
            std::abort();
        return;
    }
    RobotAddress stored = untouched;
    RobotAddress again = untouched;
    if (!ParseAddress(std::string(text).c_str(), stored) || stored != address ||
        !ParseDottedQuad(FormatAddress(address), again) || again != address)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckDottedQuad(std::string_view(reinterpret_cast<const char*>(data), size));
    // The stored value is a C text: it ends at its first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    RobotAddress address = untouched;
    if (!ParseAddress(text.c_str(), address)) {
        if (address != untouched)
            std::abort();
        return 0;
    }
    RobotAddress again = untouched;
    if (!ParseAddress(FormatAddress(address).c_str(), again) || again != address)
        std::abort();
    return 0;
}

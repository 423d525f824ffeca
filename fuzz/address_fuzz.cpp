// SPDX-License-Identifier: MIT
// Fuzzes the stored address's text: any bytes parse within their text, a failed parse leaves the address
// alone, and a parsed address written back parses to itself.
#include "app/AddressText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The stored value is a C text: it ends at its first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const RobotAddress untouched = {1, 2, 3, 4};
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

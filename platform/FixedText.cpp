// SPDX-License-Identifier: MIT
#include "platform/FixedText.h"

#include <cstdarg>
#include <cstdio>

// Relies on vsnprintf, which for a nonzero size writes at most size - 1 characters and then a
// terminating zero.
const char* FormatTextInto(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return buffer;
}

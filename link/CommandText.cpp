// SPDX-License-Identifier: MIT
#include "link/CommandText.h"

#include <cstdarg>
#include <cstdio>

// vsnprintf ends the text with a zero whenever size is above 0; buffer is returned for direct use
// as an argument.
const char* FormatCommandTextInto(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return buffer;
}

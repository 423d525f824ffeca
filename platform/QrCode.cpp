// SPDX-License-Identifier: MIT
#include "platform/QrCode.h"

#include <qrencode.h>

#include <memory>
#include <string>

// Has libqrencode encode a text as 8-bit data and copies the result into one flag per module; a
// null result, as for text that is too long, gives none.
std::optional<QrModules> EncodeQr(std::string_view text) {
    // The library needs a terminating NUL, which a string_view does not promise.
    const std::string terminated(text);
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(terminated.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    QrModules modules;
    modules.width = code->width;
    // One byte per module: a side of 21 gives 441.
    const std::size_t count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    modules.dark.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        modules.dark[i] = (code->data[i] & 1) != 0; // bit 0: a dark module
    return modules;
}

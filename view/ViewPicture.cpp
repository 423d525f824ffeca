// SPDX-License-Identifier: MIT
#include "view/ViewPicture.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns the bottom-up, three-byte camera picture into an upright four-byte one with the map's
// channels blended in, and enlarges such a picture by whole multiples. TintsFor works out the
// blending beforehand for every map byte value, so that composing needs just a table lookup for
// each pixel and a rounded shift for each tinted colour byte.
std::uint8_t Tinted(std::uint8_t under, unsigned layers, unsigned sum) {
    // The last term is half the divisor, so halves round up: 100 under one layer of 255 gives (100
    // + 255 + 1) >> 1 = 178. With sum at its greatest the result is still 255, so the cast loses
    // nothing.
    return static_cast<std::uint8_t>((under + sum + (1u << layers >> 1)) >> layers);
}

// One picture row: bottom-up source row to top-down 32-bit row, tinted by the map row when there is one.
void ComposeRow(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* mapRow,
                const OverlayTints& tints) {
    for (int x = 0; x < kPictureWidth; ++x, in += 3, out += 4) {
        // Without a map every pixel takes entry 0, which TintsFor leaves without layers as no
        // channel bit is set in it; the pixel is then copied untinted.
        const OverlayTint& tint = tints[mapRow != nullptr ? mapRow[x / 2] : 0];
        if (tint.layers == 0) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        } else {
            out[0] = Tinted(in[0], tint.layers, tint.sum[0]);
            out[1] = Tinted(in[1], tint.layers, tint.sum[1]);
            out[2] = Tinted(in[2], tint.layers, tint.sum[2]);
        }
        out[3] = 0xFF;
    }
}

} // namespace

OverlayTints TintsFor(std::span<const int> channels) {
    OverlayTints tints{};
    for (unsigned byte = 0; byte < tints.size(); ++byte) {
        OverlayTint& tint = tints[byte];
        unsigned seen = 0;
        for (const int channel : channels) {
            // The range test stands first because shifting by a negative channel is undefined.
            if (channel < 0 || channel >= kMapChannels || (seen & 1u << channel) || !(byte & 1u << channel))
                continue;
            seen |= 1u << channel;
            const std::uint32_t colour = kChannelColours[static_cast<std::size_t>(channel)];
            // Weights run 1, 2, 4 and so on, so a later channel shows more strongly. Colour bytes
            // 255 and then 0 over 100 give the sum 255 in two layers: (100 + 255 + 2) >> 2 = 89,
            // as halving twice does (177.5, then 88.75).
            const unsigned weight = 1u << tint.layers++;
            tint.sum[0] = static_cast<std::uint16_t>(tint.sum[0] + (colour >> 16 & 0xFF) * weight);
            tint.sum[1] = static_cast<std::uint16_t>(tint.sum[1] + (colour >> 8 & 0xFF) * weight);
            tint.sum[2] = static_cast<std::uint16_t>(tint.sum[2] + (colour & 0xFF) * weight);
        }
    }
    return tints;
}

void ComposeViewPicture(std::span<std::uint8_t, kViewPictureBytes> out,
                        std::span<const std::uint8_t, kPictureBytes> picture,
                        const std::span<const std::uint8_t, kColorMapSize>* map, const OverlayTints& tints) {
    // Picture row y from the top is memory row 143 - y of the source; map row r covers rows 2r and 2r + 1.
    for (int y = 0; y < kPictureHeight; ++y)
        ComposeRow(out.data() + y * kViewPictureRowBytes,
                   picture.data() + (kPictureHeight - 1 - y) * kPictureRowBytes,
                   map != nullptr ? map->data() + (y / 2) * kMapWidth : nullptr, tints);
}

namespace {

// One row across: each 4-byte pixel zoom times.
void ZoomRow(std::uint8_t* out, const std::uint8_t* in, int zoom) {
    for (int x = 0; x < kPictureWidth; ++x, in += 4)
        for (int k = 0; k < zoom; ++k, out += 4)
            std::memcpy(out, in, 4);
}

} // namespace

void ZoomViewPicture(std::span<std::uint8_t> out, const ViewPicture& picture, int zoom) {
    zoom = std::clamp(zoom, 1, kMostZoom);
    const std::size_t rowBytes =
        static_cast<std::size_t>(kViewPictureRowBytes) * static_cast<std::size_t>(zoom);
    // A buffer too small for the whole enlarged picture is left untouched; the caller gets no sign
    // of it.
    if (out.size() < rowBytes * static_cast<std::size_t>(kPictureHeight * zoom))
        return;
    for (int y = 0; y < kPictureHeight; ++y) {
        std::uint8_t* first = out.data() + rowBytes * static_cast<std::size_t>(y * zoom);
        ZoomRow(first, picture.data() + y * kViewPictureRowBytes, zoom);
        // The row just widened is copied to the zoom - 1 rows below it, so the pixel loop runs
        // once for each source row.
        for (int k = 1; k < zoom; ++k)
            std::memcpy(first + rowBytes * static_cast<std::size_t>(k), first, rowBytes);
    }
}

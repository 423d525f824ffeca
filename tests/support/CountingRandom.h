// SPDX-License-Identifier: MIT
// A counter as the pairing's secret source: every secret differs from the one before and is known to the
// test.
#pragma once

#include "remote/Pairing.h"

#include <cstdint>
#include <span>

inline RandomSource CountingRandom() {
    return [calls = 0](std::span<std::uint8_t> bytes) mutable {
        ++calls;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(calls * 7 + static_cast<int>(i));
        return true;
    };
}

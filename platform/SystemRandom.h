// SPDX-License-Identifier: MIT
// Secrets from the system's generator (getrandom), for pairing codes and session cookies.
#pragma once

#include <cstdint>
#include <span>

// Fills bytes whole, waiting for the generator if it has not started yet; false only when the system
// refuses.
bool FillSystemRandom(std::span<std::uint8_t> bytes);

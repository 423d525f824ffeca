// SPDX-License-Identifier: MIT
// HMAC-SHA-256 (RFC 2104 over FIPS 180-4), for the page's signed messages and the secrets derived from the
// pairing address. Pure: bytes in, the 32-byte tag out; no key is kept.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::span<const std::uint8_t> bytes);
Sha256Digest HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);
Sha256Digest HmacSha256(std::string_view key, std::string_view message);
// Lowercase hex of the bytes given.
std::string HexText(std::span<const std::uint8_t> bytes);

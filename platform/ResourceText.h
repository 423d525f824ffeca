// SPDX-License-Identifier: MIT
// Files compiled into the program as Qt resources, and the digest a Content-Security-Policy names them by.
#pragma once

#include <string>
#include <string_view>

// The bytes of a resource such as ":/remote/page.html"; empty when there is none.
std::string ResourceText(std::string_view path);
// SHA-256 of the bytes, in base64.
std::string Sha256Base64(std::string_view bytes);

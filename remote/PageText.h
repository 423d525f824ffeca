// SPDX-License-Identifier: MIT
// The page the phones load: one HTML file compiled in, and the Content-Security-Policy that lets it run its
// own inline script and style and nothing else.
#pragma once

#include <string>
#include <string_view>

std::string RemotePage();
// Names the page's <script> and <style> blocks by their SHA-256; everything else is refused but the
// page's own WebSocket.
std::string PageSecurityPolicy(std::string_view page);

// SPDX-License-Identifier: MIT
// The IPv4 addresses other machines may reach this one at: those of the interfaces that are up and running,
// loopback left out, in the system's order.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> LanAddresses();

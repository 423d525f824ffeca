// SPDX-License-Identifier: MIT
// Readable names for table-driven test cases: the case's number and the letters and digits of a text.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

inline std::string CaseName(std::size_t index, std::string_view text) {
    std::string name = "Case" + std::to_string(index);
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P from a member that reads as text.
template <auto Member> struct NameFrom {
    template <class Param> std::string operator()(const testing::TestParamInfo<Param>& info) const {
        const auto& text = info.param.*Member;
        return CaseName(info.index, text == nullptr ? std::string_view() : std::string_view(text));
    }
};

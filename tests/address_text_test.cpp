// SPDX-License-Identifier: MIT
// The stored address's text: what a stored value yields, and what is written back.
#include "app/AddressText.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

namespace {

// Runs ParseAddress over a table of texts, checking both its result and the address it leaves
// behind, then checks FormatAddress in the opposite direction.
struct ParseCase {
    const char* text;
    bool parsed;
    // Read only when `parsed` is true, so rejected rows leave it empty.
    RobotAddress address;
};

class AddressParsing : public testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(AddressParsing, FollowsTheDottedNumbers) {
    // No row yields a 9, so a failed parse that stored even its first octets, as 1.2.3 might,
    // would show.
    RobotAddress address = {9, 9, 9, 9};
    EXPECT_EQ(ParseAddress(GetParam().text, address), GetParam().parsed) << GetParam().text;
    const RobotAddress expected = GetParam().parsed ? GetParam().address : RobotAddress{9, 9, 9, 9};
    EXPECT_EQ(address, expected) << GetParam().text;
}

// Octets keep their low eight bits: 300 gives 44, -1 gives 255 and 4294967297 gives 1. Blanks and
// a sign may precede a number, but no blank may precede a dot; text after the fourth number is
// ignored.
INSTANTIATE_TEST_SUITE_P(AddressText, AddressParsing,
                         testing::Values(ParseCase{"192.168.0.7", true, {192, 168, 0, 7}},
                                         ParseCase{"300.1.2.3", true, {44, 1, 2, 3}},
                                         ParseCase{"256.-1.0.0", true, {0, 255, 0, 0}},
                                         ParseCase{"10.0.1.5:80", true, {10, 0, 1, 5}},
                                         ParseCase{" 1. +2.\t3.4", true, {1, 2, 3, 4}},
                                         ParseCase{"4294967297.1.1.1", true, {1, 1, 1, 1}},
                                         ParseCase{"", false, {}}, ParseCase{"1.2.3", false, {}},
                                         ParseCase{"1.2.3 .4", false, {}}, ParseCase{"abc", false, {}},
                                         ParseCase{"1.2.3.", false, {}}, ParseCase{"1..2.3.4", false, {}},
                                         ParseCase{"1.2.3.+", false, {}}),
                         NameFrom<&ParseCase::text>());

TEST(AddressText, FormatsEachOctetAsAnUnsignedNumber) {
    EXPECT_EQ(FormatAddress({10, 0, 1, 100}), "10.0.1.100");
    // Octets above 127 would print as negative if taken as signed bytes, 255 as -1.
    EXPECT_EQ(FormatAddress({255, 255, 0, 44}), "255.255.0.44");
}

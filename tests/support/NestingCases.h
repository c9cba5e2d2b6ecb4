// SPDX-License-Identifier: GPL-3.0-or-later
// The depths at which a JSON reader of outside input is tried, and the nested lists that take a
// document to them. Each test wraps the lists in a document of its reader and says itself what
// reading and refusing mean there.
//
//     for (const auto& c : LumoraTest::NestingCases) {
//         const std::string text = R"({"name":"x","extra":)" + LumoraTest::NestedLists(c.levels) + "}";
//         EXPECT_EQ(Read(text).has_value(), c.read) << c.levels;
//     }
#pragma once

#include <cstddef>
#include <string>

namespace LumoraTest {

struct NestingCase {
    int levels; // counted with the document's root
    bool read;
};

// The readers take 64 levels: a document at that depth is read whole, one a level deeper is
// refused, and so is one 100,000 levels deep, where a reader that recursed once a level would run
// out of stack instead of refusing.
inline constexpr NestingCase NestingCases[] = {{64, true}, {65, false}, {100'000, false}};

// What a member of a document's root holds for the document to nest `levels` deep: `levels - 1`
// lists, one inside the other.
inline std::string NestedLists(int levels)
{
    const auto lists = static_cast<std::size_t>(levels - 1);
    return std::string(lists, '[') + std::string(lists, ']');
}

} // namespace LumoraTest

// MWShellPatternTest.cpp - the pattern reader tells wildcards from plain characters.
#include "control/MWShellPattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads a whole pattern; wildcards come out in braces.
std::u32string readAll(std::u32string_view pattern) {
    std::u32string out;
    size_t position = 0;
    bool isPattern = true;
    while (char32_t c = internal::MWFNextCharacterInPattern(pattern, position, isPattern)) {
        if (isPattern) out += U'{';
        out += c;
        if (isPattern) out += U'}';
    }
    EXPECT_FALSE(isPattern);
    return out;
}

TEST(MWShellPatternTest, ReadsEachCharacterWithItsRole) {
    struct Case {
        std::u32string_view pattern;
        std::u32string_view read;
    };
    const Case cases[] = {
        {U"", U""},
        {U"abc", U"abc"},
        {U"a*b?c", U"a{*}b{?}c"},
        {U"[ab]%_", U"[ab]%_"},             // brackets and SQL wildcards are plain
        {U"\\*\\?\\\\", U"*?\\"},            // escaped: plain
        {U"\\a", U"a"},
        {U"ab\\", U"ab\\"},                 // a backslash at the end stands for itself
        {U"Zürich*", U"Zürich{*}"},
    };
    for (const auto& c : cases) EXPECT_EQ(readAll(c.pattern), c.read);
}

TEST(MWShellPatternTest, StaysAtTheEnd) {
    std::u32string_view pattern = U"a";
    size_t position = 0;
    bool isPattern = false;
    EXPECT_EQ(internal::MWFNextCharacterInPattern(pattern, position, isPattern), U'a');
    EXPECT_EQ(internal::MWFNextCharacterInPattern(pattern, position, isPattern), 0u);
    EXPECT_EQ(internal::MWFNextCharacterInPattern(pattern, position, isPattern), 0u);
    EXPECT_EQ(position, 1u);
}

}  // namespace

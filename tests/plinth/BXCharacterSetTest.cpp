// BXCharacterSetTest.cpp - standard sets over Unicode, sets from strings and ranges, editing.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

namespace {

// Checks character sets by asking them for membership of single code points. Ready-made sets are
// tried against samples inside and outside each category, sets built from strings and ranges are
// tried at their edges, and one mutable set is edited step by step. Each test creates the sets it
// edits, so the tests do not need each other to run first. Inside the mutable test the order
// matters, because each expectation describes what the earlier edits left behind.
TEST(BXCharacterSetTest, StandardSetsFollowUnicodeCategories) {
    // One row per set: characters in members must belong, those in others must not. The lists are
    // built from literals by pointer, so a U+0000 inside one would end it early.
    struct Case {
        const char* name;
        Ref<BXCharacterSet> set;
        std::u32string members;
        std::u32string others;
    } cases[] = {
        {"whitespace", BXCharacterSet::whitespaceCharacterSet(), U" \t\u00A0\u3000", U"\nx\r"},
        {"whitespace and newline", BXCharacterSet::whitespaceAndNewlineCharacterSet(), U" \t\n\r\u0085\u2028\u2029", U"x_"},
        {"newline", BXCharacterSet::newlineCharacterSet(), U"\n\r\u000B\u2029", U" \t"},
        {"decimal digits", BXCharacterSet::decimalDigitCharacterSet(), U"09\u0663\uFF15", U"a\u00BD\u2167"},
        {"letters", BXCharacterSet::letterCharacterSet(), U"aZ\u00E9\u03A9\u4E2D\u0301", U"1 _"},
        {"alphanumerics", BXCharacterSet::alphanumericCharacterSet(), U"a9\u00BD\u2167\u4E2D", U" -_"},
        {"upper case", BXCharacterSet::uppercaseLetterCharacterSet(), U"A\u00C9\u01C5\u0416", U"a1"},
        {"lower case", BXCharacterSet::lowercaseLetterCharacterSet(), U"a\u00DF\u0436", U"A\u01C5"},
        {"capitalized", BXCharacterSet::capitalizedLetterCharacterSet(), U"\u01C5", U"Aa"},
        {"punctuation", BXCharacterSet::punctuationCharacterSet(), U".,!?-_()\u00BF\u3001", U"a$+"},
        {"symbols", BXCharacterSet::symbolCharacterSet(), U"$+<\u20AC\u00A9", U"a.,"},
        {"control", BXCharacterSet::controlCharacterSet(), U"\u0001\u007F\u200B", U"a "},
        {"non-base", BXCharacterSet::nonBaseCharacterSet(), U"\u0301\u0308", U"ae"},
    };
    for (const Case& c : cases) {
        // The cast to unsigned makes the message show the code point as a hexadecimal number,
        // which still reads well for control and combining characters.
        for (char32_t m : c.members) EXPECT_TRUE(c.set->characterIsMember(m)) << c.name << " U+" << std::hex << unsigned(m);
        for (char32_t o : c.others) EXPECT_FALSE(c.set->characterIsMember(o)) << c.name << " U+" << std::hex << unsigned(o);
    }
    // U+1D49C lies above U+FFFF and takes two units in UTF-16 (D835 DC9C), so membership has to
    // work on whole code points.
    EXPECT_TRUE(BXCharacterSet::letterCharacterSet()->characterIsMember(U'\U0001D49C'));  // mathematical script A
    // Compares pointers: repeated calls must hand out the same object, not just equal ones.
    EXPECT_EQ(BXCharacterSet::letterCharacterSet().get(), BXCharacterSet::letterCharacterSet().get());
}

TEST(BXCharacterSetTest, SetsFromStringsAndRangesAndTheirInverses) {
    auto vowels = BXCharacterSet::characterSetWithCharactersInString("aeiou\u00E9");
    EXPECT_TRUE(vowels->characterIsMember(U'e'));
    EXPECT_TRUE(vowels->characterIsMember(U'\u00E9'));
    EXPECT_FALSE(vowels->characterIsMember(U'b'));
    // The inverse covers the whole code space, so both its ends, 0 and MaximumCharacter, belong to
    // it. Inverting twice must give an equal set.
    auto others = vowels->invertedSet();
    EXPECT_FALSE(others->characterIsMember(U'a'));
    EXPECT_TRUE(others->characterIsMember(U'b'));
    EXPECT_TRUE(others->characterIsMember(0));
    EXPECT_TRUE(others->characterIsMember(BXCharacterSet::MaximumCharacter));
    EXPECT_TRUE(others->invertedSet()->isEqual(vowels));

    // A range is a start and a length: {'0', 10} covers U+0030 to U+0039, and '/' (U+002F) and ':'
    // (U+003A) are the neighbours just outside.
    auto digits = BXCharacterSet::characterSetWithRange({'0', 10});
    EXPECT_TRUE(digits->characterIsMember(U'0'));
    EXPECT_TRUE(digits->characterIsMember(U'9'));
    EXPECT_FALSE(digits->characterIsMember(U'/'));
    EXPECT_FALSE(digits->characterIsMember(U':'));
    EXPECT_TRUE(BXCharacterSet::characterSetWithRange({'a', 0})->isEmpty());
    // 0x10FFF0 plus 100 runs past the last code point, 0x10FFFF. The part that fits must still be
    // in the set.
    EXPECT_TRUE(BXCharacterSet::characterSetWithRange({0x10FFF0, 100})->characterIsMember(0x10FFFF));
    // The standard set also has digits such as U+0663, so it contains the ten ASCII digits but not
    // the other way round.
    EXPECT_TRUE(BXCharacterSet::decimalDigitCharacterSet()->isSupersetOfSet(digits));
    EXPECT_FALSE(digits->isSupersetOfSet(BXCharacterSet::decimalDigitCharacterSet()));
}

TEST(BXCharacterSetTest, MutableSetsAddRemoveUniteIntersectAndInvert) {
    auto set = make<BXMutableCharacterSet>();
    set->addCharactersInRange({'a', 26});
    set->addCharactersInString("0123");
    set->removeCharactersInString("aeiou");
    set->removeCharactersInRange({'x', 3});
    for (char32_t c : std::u32string_view(U"bcdfw0123")) EXPECT_TRUE(set->characterIsMember(c)) << char(c);
    for (char32_t c : std::u32string_view(U"aeiouxyz4")) EXPECT_FALSE(set->characterIsMember(c)) << char(c);

    // Only 0 to 3 survive the intersection. The union then adds 3456, where 3 overlaps, giving 0
    // to 6.
    set->formIntersectionWithCharacterSet(BXCharacterSet::decimalDigitCharacterSet());
    EXPECT_TRUE(set->isEqual(BXCharacterSet::characterSetWithRange({'0', 4})));
    set->formUnionWithCharacterSet(BXCharacterSet::characterSetWithCharactersInString("3456"));
    EXPECT_TRUE(set->isEqual(BXCharacterSet::characterSetWithRange({'0', 7})));
    // The same contents reached by edits and by one range must be equal, and equal sets must have
    // equal hashes.
    EXPECT_EQ(set->hash(), BXCharacterSet::characterSetWithRange({'0', 7})->hash());
    set->invert();
    EXPECT_FALSE(set->characterIsMember(U'5'));
    EXPECT_TRUE(set->characterIsMember(U'7'));

    // A copy no longer follows the mutable set.
    Ref<BXObject> frozen = set->copy();
    // This puts 5 back into the mutable set, while the copy was taken when 5 was out and must
    // still lack it.
    set->invert();
    EXPECT_FALSE(BXCast<BXCharacterSet>(frozen)->characterIsMember(U'5'));
    EXPECT_FALSE(frozen->isKindOfClass(BXMutableCharacterSet::staticClass()));
    EXPECT_EQ(BXCharacterSet::characterSetWithCharactersInString("AC")->description()->utf8(), "<BXCharacterSet 0041 0043>");
}

}  // namespace

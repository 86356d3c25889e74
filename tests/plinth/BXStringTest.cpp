// BXStringTest.cpp - characters, ranges, case, comparison, pieces and number values of strings.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A failed search answers this location together with length 0; the search test compares both
// fields.
constexpr BXRange notFound{BXRange::NotFound, 0};

// Passes only if the call raises a BXException named BXRangeException. A normal return is reported
// by ADD_FAILURE, and an exception of another type is not caught here, so it ends the calling test
// as a failure.
template <class F>
void expectRangeError(F&& f) {
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXRangeException)) << e.name()->utf8() << ": " << e.what();
    }
}

// Copies the elements out so that they can be compared with a plain vector. The array must not be
// null and must hold strings, since each element is cast and dereferenced.
std::vector<std::string> texts(const BXArray* array) {
    std::vector<std::string> out;
    for (const auto& o : *array) out.push_back(BXCast<BXString>(o)->utf8());
    return out;
}

TEST(BXStringTest, LengthsAndIndexesCountCodePoints) {
    const struct {
        const char* text;
        size_t length;
        // Characters beyond U+FFFF take two UTF-16 units, so the emoji followed by "a" has length
        // 2 but 3 units.
        size_t utf16Length;
    } cases[] = {
        {"", 0, 0}, {"abc", 3, 3}, {"caf\u00e9", 4, 4}, {"\u65e5\u672c\u8a9e", 3, 3}, {"\U0001F600a", 2, 3},
    };
    for (const auto& c : cases) {
        auto s = BXStr(c.text);
        EXPECT_EQ(s->length(), c.length) << c.text;
        EXPECT_EQ(s->utf16().size(), c.utf16Length) << c.text;
        EXPECT_TRUE(BXString::stringWithUTF16(s->utf16())->isEqual(s)) << c.text;
        EXPECT_EQ(s->characters().size(), c.length) << c.text;
    }
    auto s = BXStr("a\u00e9\U0001F600");
    EXPECT_EQ(s->characterAtIndex(1), U'\u00e9');
    // Index 2 is the third code point, although it starts at byte 3 of the UTF-8 text, after one
    // byte and a two-byte character.
    EXPECT_EQ(s->characterAtIndex(2), U'\U0001F600');
    // The length itself is already out of range for reading a character.
    expectRangeError([&] { s->characterAtIndex(3); });
    // A lone surrogate in UTF-16 input becomes U+FFFD rather than malformed UTF-8.
    EXPECT_EQ(BXString::stringWithUTF16(u"a\xD800" "b")->utf8(), "a\uFFFD" "b");
}

TEST(BXStringTest, SubstringsTakeCharacterRangesAndRaisePastTheEnd) {
    auto s = BXStr("a\u00e9\u65e5\U0001F600b");  // 5 characters, 11 bytes
    EXPECT_EQ(s->substringFromIndex(2)->utf8(), "\u65e5\U0001F600b");
    // A start equal to the length is allowed and gives empty text; one more raises, as checked
    // below.
    EXPECT_EQ(s->substringFromIndex(5)->utf8(), "");
    EXPECT_EQ(s->substringToIndex(3)->utf8(), "a\u00e9\u65e5");
    // The range is a location and a length, not a start and an end: {1, 3} takes characters 1, 2
    // and 3.
    EXPECT_EQ(s->substringWithRange({1, 3})->utf8(), "\u00e9\u65e5\U0001F600");
    // An empty range may sit at the very end.
    EXPECT_EQ(s->substringWithRange({5, 0})->utf8(), "");
    expectRangeError([&] { s->substringFromIndex(6); });
    expectRangeError([&] { s->substringToIndex(6); });
    // The start is valid, but 4 + 2 is 6, one past the five characters.
    expectRangeError([&] { s->substringWithRange({4, 2}); });
    expectRangeError([&] { s->substringWithRange({BXRange::NotFound, 1}); });  // location + length wraps
    // Here the location is valid and the length alone is too large, so checking the location is
    // not enough.
    expectRangeError([&] { s->substringWithRange({1, BXRange::NotFound}); });
}

TEST(BXStringTest, MutableEditsCountCharactersAndRaisePastTheEnd) {
    auto m = make<BXMutableString>("\u00e9t\u00e9");
    // The index counts characters: 1 means after the first letter, which is byte 2 of the text.
    m->insertString("\u65e5", 1);
    EXPECT_EQ(m->utf8(), "\u00e9\u65e5t\u00e9");
    // Removes the last two of four characters and puts one in their place; the replacement need
    // not have the length of the range.
    m->replaceCharactersInRange({2, 2}, "X");
    EXPECT_EQ(m->utf8(), "\u00e9\u65e5X");
    m->deleteCharactersInRange({0, 1});
    EXPECT_EQ(m->utf8(), "\u65e5X");
    // The text now has two characters, so 3 lies beyond the end.
    expectRangeError([&] { m->insertString("x", 3); });
    expectRangeError([&] { m->deleteCharactersInRange({1, 2}); });
    // Adding 2 to the location would wrap round to a small number, so the sum alone cannot be used
    // to check the range.
    expectRangeError([&] { m->replaceCharactersInRange({BXRange::NotFound, 2}, "x"); });
    // The edits that raised must have left the text as it was.
    EXPECT_EQ(m->utf8(), "\u65e5X");
    // Copies: the mutable form copies to an immutable string, and the copy does not follow edits.
    Ref<BXObject> frozen = m->copy();
    EXPECT_FALSE(frozen->isKindOfClass(BXMutableString::staticClass()));
    // Edits the original after the copy was taken, so the next check fails if the two share their
    // text.
    m->appendString("!");
    EXPECT_TRUE(frozen->isEqual(BXStr("\u65e5X")));
    auto k = BXStr("k");
    EXPECT_EQ(k->copy().get(), k.get());  // an immutable string copies as itself
}

TEST(BXStringTest, RangeOfStringCountsCharactersAndFoldsCase) {
    const unsigned ci = BXCaseInsensitiveSearch;
    const struct {
        const char* hay;
        const char* needle;
        // Bit flags that are combined with "|". Anchored alone ties the match to the start of the
        // text, and together with backwards to its end, so "bc" in "abc" is found only in the
        // second case.
        unsigned options;
        // In characters of the text as given, not of its folded form. In the row that starts with
        // U+0130 the match is {1, 2}, although the characters before and in the match may change
        // their byte length when folded.
        BXRange expected;
    } cases[] = {
        {"a\u00e9\u65e5b", "\u65e5", 0, {2, 1}},
        {"a\u00e9\u65e5b", "\u65e5b", 0, {2, 2}},
        {"abcabc", "bc", 0, {1, 2}},
        {"abcabc", "bc", BXBackwardsSearch, {4, 2}},
        {"abc", "ab", BXAnchoredSearch, {0, 2}},
        {"abc", "bc", BXAnchoredSearch, notFound},
        {"abc", "bc", BXAnchoredSearch | BXBackwardsSearch, {1, 2}},
        {"abc", "", 0, notFound},
        {"abc", "x", 0, notFound},
        {"\u00c0B\u00c9", "\u00e0b\u00e9", ci, {0, 3}},
        {"x\u00c9cole", "\u00e9COLE", ci, {1, 5}},
        // Characters whose case partner has another UTF-8 length.
        {"\u212a", "k", ci, {0, 1}},                 // KELVIN SIGN folds to k
        {"\u0130a\u212a", "AK", ci, {1, 2}},
        {"abcABC", "abc", ci | BXBackwardsSearch, {3, 3}},
        {"ABC", "bc", ci | BXAnchoredSearch, notFound},
    };
    for (const auto& c : cases) {
        // An empty needle is never found, even though the options would allow a match at the
        // start.
        BXRange r = BXStr(c.hay)->rangeOfString(c.needle, c.options);
        EXPECT_EQ(r.location, c.expected.location) << c.hay << " / " << c.needle << " / " << c.options;
        EXPECT_EQ(r.length, c.expected.length) << c.hay << " / " << c.needle << " / " << c.options;
    }
}

TEST(BXStringTest, CaseMappingCoversAllOfUnicode) {
    const struct {
        const char* text;
        // The result may be longer than the text: the sharp s becomes SS, so six letters turn into
        // seven.
        const char* upper;
        // Lower case depends on position: in the Greek row a capital sigma gives one form at the
        // start and the final form at the end of the word.
        const char* lower;
        // An underscore starts a new word and a digit does not, so "emp_id2x" becomes "Emp_Id2x".
        // The rest of a word is lowered, as in "wORLD" to "World".
        const char* capitalized;  // nullptr: not checked
    } cases[] = {
        {"hello wORLD", "HELLO WORLD", "hello world", "Hello World"},
        {"\u00e9cole \u00c0", "\u00c9COLE \u00c0", "\u00e9cole \u00e0", "\u00c9cole \u00c0"},
        {"stra\u00dfe", "STRASSE", "stra\u00dfe", "Stra\u00dfe"},
        {"\u03a3\u039f\u03a6\u039f\u03a3", "\u03a3\u039f\u03a6\u039f\u03a3", "\u03c3\u03bf\u03c6\u03bf\u03c2", nullptr},
        {"\u0436\u0443\u043a", "\u0416\u0423\u041a", "\u0436\u0443\u043a", "\u0416\u0443\u043a"},
        {"emp_id2x", "EMP_ID2X", "emp_id2x", "Emp_Id2x"},
    };
    for (const auto& c : cases) {
        auto s = BXStr(c.text);
        EXPECT_EQ(s->uppercaseString()->utf8(), c.upper) << c.text;
        EXPECT_EQ(s->lowercaseString()->utf8(), c.lower) << c.text;
        // The Greek row gives no expected value, and a null pointer must not reach the comparison.
        if (c.capitalized) {
            EXPECT_EQ(s->capitalizedString()->utf8(), c.capitalized) << c.text;
        }
    }
}

TEST(BXStringTest, CaseInsensitiveCompareFoldsFullyAndOrdersByCodePoint) {
    const struct {
        const char* a;
        const char* b;
        // The order is that of the folded text. "Zeta" comes after "alpha" because z follows a,
        // while the unfolded capital Z would come before it. When one text is the beginning of the
        // other, the shorter sorts first.
        BXComparisonResult expected;
    } cases[] = {
        {"abc", "ABC", BXOrderedSame},
        {"abc", "abd", BXOrderedAscending},
        {"Zeta", "alpha", BXOrderedDescending},
        {"ab", "A", BXOrderedDescending},
        {"", "a", BXOrderedAscending},
        {"\u00c9COLE", "\u00e9cole", BXOrderedSame},
        {"stra\u00dfe", "STRASSE", BXOrderedSame},
        {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2", BXOrderedSame},  // final sigma
        {"\u00e9", "f", BXOrderedDescending},
        {"_", "a", BXOrderedAscending},  // letters fold to lower case, so "_" sorts before them
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BXStr(c.a)->caseInsensitiveCompare(BXStr(c.b)), c.expected) << c.a << " / " << c.b;
        // Swapping the sides must reverse the answer. The negation relies on ascending and
        // descending having opposite values, with same being zero.
        EXPECT_EQ(BXStr(c.b)->caseInsensitiveCompare(BXStr(c.a)), -c.expected) << c.b << " / " << c.a;
    }
    // There is no order against null, so it raises rather than sorting null first or last.
    EXPECT_THROW(BXStr("a")->caseInsensitiveCompare(nullptr), BXException);
    EXPECT_EQ(BXStr("b")->compare(BXStr("a")), BXOrderedDescending);
    EXPECT_EQ(BXStr("\u00e9")->compare(BXStr("z")), BXOrderedDescending);  // code-point order
    // Comparing with an object that is not a string raises, while isEqual in the next test simply
    // answers false.
    EXPECT_THROW(BXStr("a")->compare(BXNumber::numberWithInt(1)), BXException);
}

TEST(BXStringTest, EqualityAndHashIgnoreMutability) {
    auto s = BXStr("caf\u00e9");
    auto m = make<BXMutableString>("caf\u00e9");
    EXPECT_TRUE(s->isEqual(m));
    EXPECT_TRUE(m->isEqual(s));
    // Equal objects need equal hashes, or a string could not be looked up by its mutable twin in a
    // hashed collection.
    EXPECT_EQ(s->hash(), m->hash());
    // The hash depends on the text alone, so it can be computed from plain characters without
    // making a string object.
    EXPECT_EQ(s->hash(), BXStringHash("caf\u00e9"));
    EXPECT_TRUE(s->isEqualToString("caf\u00e9"));
    // The cast names the pointer overload; null is answered with false and does not raise.
    EXPECT_FALSE(s->isEqualToString(static_cast<const BXString*>(nullptr)));
    EXPECT_FALSE(s->isEqual(BXNumber::numberWithInt(1)));
}

TEST(BXStringTest, ComponentsSeparatedByString) {
    const struct {
        const char* text;
        const char* separator;
        // Empty pieces are kept, so there is one more piece than there are separators: "a,b,,c"
        // has three and gives four. Empty text gives one empty piece, and an empty separator gives
        // the whole text as one piece.
        std::vector<std::string> parts;
    } cases[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {",a,", ",", {"", "a", ""}},
        {"", ",", {""}},
        {"a::b:c", "::", {"a", "b:c"}},
        {"\u00e9\u65e5\u00e9", "\u65e5", {"\u00e9", "\u00e9"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(BXStr(c.text)->componentsSeparatedByString(c.separator)), c.parts) << c.text;
}

TEST(BXStringTest, MarkingUpcaseTransitions) {
    const struct {
        const char* text;
        const char* delimiter;
        // The delimiter goes between a lower-case letter and an upper-case one directly after it.
        // In "camelCaseName" that happens twice, at l-C and e-N. Marking "first_Name" again
        // changes nothing, since the N follows an underscore.
        const char* marked;
    } cases[] = {
        {"firstName", "_", "first_Name"},
        {"URLString", "_", "URLString"},  // only lower-to-upper transitions count
        {"EMP_ID", "_", "EMP_ID"},
        {"empID", "_", "emp_ID"},
        {"address2Line", "_", "address2Line"},  // a digit is not lower case
        {"first_Name", "_", "first_Name"},
        {"camelCaseName", "-", "camel-Case-Name"},
        {"stra\u00dfeNummer", "_", "stra\u00dfe_Nummer"},
        {"\u00e9t\u00e9\u00c9t\u00e9", "__", "\u00e9t\u00e9__\u00c9t\u00e9"},
        {"aB", "", "aB"},
        {"", "_", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BXStr(c.text)->stringMarkingUpcaseTransitionsWithDelimiter(c.delimiter)->utf8(), c.marked) << c.text;
}

TEST(BXStringTest, NumberValuesReadLeadingNumbers) {
    const struct {
        const char* text;
        // Reading skips leading blanks and stops at the first character that does not fit, so "
        // -7xyz" is -7. Text without a leading number is 0 and raises nothing.
        int intValue;
        long long longLongValue;
        // Reads an exponent, which the integer forms do not: "1e3" is 1000.0 here but 1 there.
        double doubleValue;
        // Does not simply follow the double value: "0.5" is false. Words count too, in either case
        // and after blanks, so "YES" is true although its number values are 0.
        bool boolValue;
    } cases[] = {
        {"42", 42, 42, 42.0, true},
        {"  -7xyz", -7, -7, -7.0, true},
        {"3.75", 3, 3, 3.75, true},
        {"1e3", 1, 1, 1000.0, true},
        {"", 0, 0, 0.0, false},
        {"abc", 0, 0, 0.0, false},
        {"0", 0, 0, 0.0, false},
        {"0.5", 0, 0, 0.5, false},
        {"+3", 3, 3, 3.0, true},
        {"99999999999", 2147483647, 99999999999LL, 99999999999.0, true},     // int saturates
        {"-99999999999", -2147483647 - 1, -99999999999LL, -99999999999.0, true},
        {"YES", 0, 0, 0.0, true},
        {" true", 0, 0, 0.0, true},
        {"t", 0, 0, 0.0, true},
        {"no", 0, 0, 0.0, false},
        {"False", 0, 0, 0.0, false},
    };
    for (const auto& c : cases) {
        auto s = BXStr(c.text);
        EXPECT_EQ(s->intValue(), c.intValue) << c.text;
        EXPECT_EQ(s->longLongValue(), c.longLongValue) << c.text;
        // Compares with a tolerance of a few units in the last place instead of exact equality.
        EXPECT_DOUBLE_EQ(s->doubleValue(), c.doubleValue) << c.text;
        EXPECT_EQ(s->boolValue(), c.boolValue) << c.text;
    }
}

TEST(BXStringTest, TrimmingReplacingAndAppending) {
    // Only the ends are trimmed; the blank between the letters stays.
    EXPECT_EQ(BXStr(" \t a b \n")->stringByTrimmingWhitespace()->utf8(), "a b");
    EXPECT_EQ(BXStr(" \t\n")->stringByTrimmingWhitespace()->utf8(), "");
    EXPECT_EQ(BXStr("a.b.c")->stringByReplacingOccurrencesOfString(".", "::")->utf8(), "a::b::c");
    // Matches are taken from the left and do not overlap: the first two letters become "b", and
    // the single "a" left over is no match.
    EXPECT_EQ(BXStr("aaa")->stringByReplacingOccurrencesOfString("aa", "b")->utf8(), "ba");
    // An empty search text matches nowhere, so the text comes back unchanged instead of gaining an
    // "x" between letters.
    EXPECT_EQ(BXStr("abc")->stringByReplacingOccurrencesOfString("", "x")->utf8(), "abc");
    EXPECT_EQ(BXStr("\u00e9")->stringByAppendingString("\u65e5")->length(), 2u);
}

}  // namespace

// BXScannerTest.cpp - scanning numbers, strings and sets, skipping and restoring the location.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a scanner over a short text so that the tests can check the answer of a scan, the value
// it stores and the location it leaves. A successful scan moves the location past what it read, so
// the calls on one scanner depend on those before them and can't be reordered. Where the tests
// check the location after a failed scan, it is back where that scan began, before any skipped
// blanks.
Ref<BXScanner> scanner(std::string_view text) { return BXScanner::scannerWithString(BXStr(text)); }

TEST(BXScannerTest, ScansIntegersClampingValuesBeyondTheirRange) {
    // The end column is the location after scanLongLong. Clamping doesn't shorten it: all 21
    // characters of the longest row are read although the value stops at LLONG_MIN. Rows that find
    // nothing end at 0, even " - 1" with its leading blank.
    struct Case {
        const char* text;
        bool found;
        long long asLongLong;
        int asInt;
        size_t end;
    } cases[] = {
        {"  42 rest", true, 42, 42, 4},
        {"-17", true, -17, -17, 3},
        {"+8x", true, 8, 8, 2},
        {"99999999999", true, 99999999999LL, INT_MAX, 11},
        {"-99999999999999999999", true, LLONG_MIN, INT_MIN, 21},
        {"-9223372036854775808", true, LLONG_MIN, INT_MIN, 20},
        {"x1", false, 0, 0, 0},
        {" - 1", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        long long l = 0;
        int i = 0;
        auto s = scanner(c.text);
        EXPECT_EQ(s->scanLongLong(&l), c.found) << c.text;
        EXPECT_EQ(s->scanLocation(), c.end) << c.text;
        // A second scanner is needed because the first has already moved past the number.
        auto t = scanner(c.text);
        EXPECT_EQ(t->scanInt(&i), c.found) << c.text;
        if (!c.found) continue;
        EXPECT_EQ(l, c.asLongLong) << c.text;
        EXPECT_EQ(i, c.asInt) << c.text;
    }
}

TEST(BXScannerTest, ScansDoublesAndExactDecimals) {
    // An exponent without digits isn't part of the number, so "2e" ends at 1, while "7.e-2" is
    // read to its end at 5.
    struct Case {
        const char* text;
        double value;
        const char* decimal;
        size_t end;
    } cases[] = {
        {"3.25", 3.25, "3.25", 4},         {"-.5;", -0.5, "-0.5", 3},          {"1e3x", 1000, "1000", 3},
        {"2e", 2, "2", 1},                  {"7.e-2", 0.07, "0.07", 5},        {"0.1", 0.1, "0.1", 3},
        {"12345678901234567890.125", 12345678901234567890.125, "12345678901234567890.125", 24},
    };
    for (const Case& c : cases) {
        double d = 0;
        auto s = scanner(c.text);
        ASSERT_TRUE(s->scanDouble(&d)) << c.text;
        // The comparison is exact, so the scanned double must equal the one the compiler makes
        // from the literal.
        EXPECT_EQ(d, c.value) << c.text;
        EXPECT_EQ(s->scanLocation(), c.end) << c.text;
        Ref<BXDecimalNumber> n;
        ASSERT_TRUE(scanner(c.text)->scanDecimal(&n)) << c.text;
        EXPECT_EQ(n->stringValue()->utf8(), c.decimal);
    }
    double d = 0;
    // A value too large for a double still succeeds and gives infinity, whereas scanDecimal below
    // refuses the same text and leaves the location at 0.
    EXPECT_TRUE(scanner("1e999")->scanDouble(&d));
    EXPECT_TRUE(std::isinf(d));
    EXPECT_FALSE(scanner(".")->scanDouble(&d));
    Ref<BXDecimalNumber> n;
    auto s = scanner("1e999 next");
    EXPECT_FALSE(s->scanDecimal(&n));
    EXPECT_EQ(s->scanLocation(), 0u);
}

TEST(BXScannerTest, ScansStringsAndSetsIgnoringCaseUnlessAsked) {
    auto s = scanner("  SELECT name, \u00C9t\u00E9 FROM t");
    Ref<BXString> word;
    EXPECT_TRUE(s->scanString("select", &word));
    EXPECT_EQ(word->utf8(), "SELECT");  // as it stands in the string
    EXPECT_TRUE(s->scanCharactersFromSet(BXCharacterSet::letterCharacterSet(), &word));
    EXPECT_EQ(word->utf8(), "name");
    EXPECT_TRUE(s->scanString(",", nullptr));
    EXPECT_TRUE(s->scanString("\u00E9T\u00C9", &word));
    EXPECT_EQ(word->utf8(), "\u00C9t\u00E9");
    EXPECT_EQ(s->scanLocation(), 18u);  // counted in characters, not bytes

    s->setCaseSensitive(true);
    EXPECT_FALSE(s->scanString("from", nullptr));
    EXPECT_EQ(s->scanLocation(), 18u);  // the skipped blank is given back too
    EXPECT_TRUE(s->scanString("FROM", nullptr));
    EXPECT_FALSE(s->isAtEnd());
    // The stop string never occurs, so the rest of the text is taken. The same call then fails
    // below, as nothing is left to take.
    EXPECT_TRUE(s->scanUpToString("x", &word));
    EXPECT_EQ(word->utf8(), "t");
    EXPECT_TRUE(s->isAtEnd());
    EXPECT_FALSE(s->scanUpToString("x", &word));
}

TEST(BXScannerTest, ScansUpToStopsAndHonoursTheSkipSet) {
    auto s = scanner("key = value; other=2");
    Ref<BXString> part;
    EXPECT_TRUE(s->scanUpToCharactersFromSet(BXCharacterSet::characterSetWithCharactersInString("= "), &part));
    EXPECT_EQ(part->utf8(), "key");
    EXPECT_FALSE(s->scanUpToString("=", &part));  // the stop comes first, after the skipped blank
    EXPECT_TRUE(s->scanString("=", nullptr));
    EXPECT_TRUE(s->scanUpToString(";", &part));
    EXPECT_EQ(part->utf8(), "value");

    // With no skip set, the blank after the ';' has to be matched like other text.
    s->setCharactersToBeSkipped(nullptr);
    EXPECT_TRUE(s->scanString(";", nullptr));
    EXPECT_FALSE(s->scanString("other", nullptr));  // the blank is no longer skipped
    // '=' is skipped as well now, which lets scanInt go straight from "other" to the 2.
    s->setCharactersToBeSkipped(BXCharacterSet::characterSetWithCharactersInString(" ="));
    EXPECT_TRUE(s->scanString("other", nullptr));
    int two = 0;
    EXPECT_TRUE(s->scanInt(&two));
    EXPECT_EQ(two, 2);

    // Location 3 is just after "key"; the skip set passes over " = ", so the part starts at
    // "value".
    s->setScanLocation(3);
    EXPECT_TRUE(s->scanUpToString(";", &part));
    EXPECT_EQ(part->utf8(), "value");
    // The text has 20 characters, so 100 lies beyond its end.
    EXPECT_THROW(s->setScanLocation(100), BXException);
    // Text made up only of skipped characters counts as being at the end.
    EXPECT_TRUE(scanner(" \n\t ")->isAtEnd());
}

}  // namespace

// BXNumberFormatterTest.cpp - number patterns, separators, currency, rounding and reading text.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks how a number formatter turns numbers into text and text back into decimals. Two helpers
// build a formatter from C strings and reduce its result to a std::string, so much of the checking
// is done by tables of pattern, value and expected text. Writing goes through stringForObjectValue
// or attributedStringForObjectValue, reading through getObjectValue, and one loop feeds written
// text back in. The currency symbol lives in user defaults shared by the whole process, so the
// fixture removes it after each test.
Ref<BXDecimalNumber> dec(std::string_view text) { return BXDecimalNumber::decimalNumberWithString(text); }

// Passing nullptr for the negative or zero pattern hands nullptr to the setter, not an empty
// string, so a case can leave that pattern unset. The temporary behind get() lives until the
// setter call has returned.
Ref<BXNumberFormatter> formatter(const char* positive, const char* negative = nullptr, const char* zero = nullptr) {
    auto f = make<BXNumberFormatter>();
    f->setPositiveFormat(BXStr(positive));
    f->setNegativeFormat(negative ? BXStr(negative).get() : nullptr);
    f->setZeroFormat(zero ? BXStr(zero).get() : nullptr);
    return f;
}

// A null result becomes "(none)", which keeps a refused value apart from one that formats as empty
// text.
std::string shown(const BXNumberFormatter* f, const BXObject* value) {
    Ref<BXString> text = f->stringForObjectValue(value);
    return text ? text->utf8() : "(none)";
}

// The currency symbol comes from the user defaults; these tests set it for themselves.
class BXNumberFormatterTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a symbol set by one test can't reach the next.
    void TearDown() override { BXUserDefaults::standardUserDefaults()->removeObjectForKey("BXCurrencySymbol"); }
};

TEST_F(BXNumberFormatterTest, FormatsByPositiveNegativeAndZeroPatterns) {
    struct Case {
        const char* positive;
        // With no negative pattern, '-' goes in front of the positive one: -1234.5 under #,###.00
        // gives -1,234.50.
        const char* negative;
        // The zero pattern is chosen after rounding: 0.001 is 0.00 at two places and shows as
        // "zero", and -0.004 takes it as well.
        const char* zero;
        // Kept as text and parsed as a decimal, so the thirty-digit case doesn't pass through a
        // double. Halves round away from zero by default: 12.5 gives 13 and -12.5 gives -13.
        const char* value;
        const char* text;
    } cases[] = {
        {"#,###.00", nullptr, nullptr, "1234567.891", "1,234,567.89"},
        {"#,###.00", nullptr, nullptr, "0.5", "0.50"},
        {"#,###.00", nullptr, nullptr, "-1234.5", "-1,234.50"},
        {"#,###.00", nullptr, nullptr, "0", "0.00"},
        {"$#,##0.00", "($#,##0.00)", nullptr, "-1234.567", "($1,234.57)"},
        {"$#,##0.00", "($#,##0.00)", nullptr, "1234.5", "$1,234.50"},
        {"$#,##0.00", "($#,##0.00)", nullptr, "-0.001", "$0.00"},  // rounds to zero: not negative
        {"0", "-0", nullptr, "12.5", "13"},
        {"0", "-0", nullptr, "-12.5", "-13"},
        {"0.###", nullptr, nullptr, "1.5", "1.5"},
        {"0.###", nullptr, nullptr, "2", "2"},
        {"0.###", nullptr, nullptr, "1.23456", "1.235"},
        {"000.0", nullptr, nullptr, "7", "007.0"},
        {"#,##0.00 EUR", nullptr, nullptr, "1234.5", "1,234.50 EUR"},
        {"Rs. #,##0", nullptr, nullptr, "1500", "Rs. 1,500"},
        {"#,##0.00", nullptr, "zero", "0", "zero"},
        {"#,##0.00", nullptr, "zero", "0.001", "zero"},
        {"#,##0.00", nullptr, "-", "-0.004", "-"},
        {"#,##0.00", nullptr, "0.0", "0", "0.0"},
        {"#,##0", nullptr, nullptr, "123456789012345678901234567890", "123,456,789,012,345,678,901,234,567,890"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(formatter(c.positive, c.negative, c.zero), dec(c.value)), c.text) << c.positive << " " << c.value;

    Ref<BXNumberFormatter> f = formatter("#,##0.00");
    EXPECT_EQ(shown(f, BXNumber::numberWithDouble(0.1)), "0.10");
    // Doubles of this size are two apart, so this odd integer would come out changed if it were
    // formatted by way of a double.
    EXPECT_EQ(shown(f, BXNumber::numberWithLongLong(-12345678901234567LL)), "-12,345,678,901,234,567.00");
    EXPECT_EQ(shown(f, BXNumber::numberWithDouble(std::nan(""))), "NaN");
    // Null is no failure: it formats as empty text until setStringForNull gives another. A string
    // is refused even when it spells a number.
    EXPECT_EQ(shown(f, nullptr), "");
    EXPECT_EQ(shown(f, BXStr("12")), "(none)");
    f->setStringForNotANumber(BXStr("n/a"));
    f->setStringForNull(BXStr("-"));
    EXPECT_EQ(shown(f, BXDecimalNumber::notANumber()), "n/a");
    EXPECT_EQ(shown(f, nullptr), "-");
}

TEST_F(BXNumberFormatterTest, JoinsAndSplitsTheFormat) {
    auto f = make<BXNumberFormatter>();
    EXPECT_EQ(f->format()->utf8(), "#,##0.##;-#,##0.##");
    // Three parts are read as positive, zero, negative, so the zero text stands in the middle.
    f->setFormat(BXStr("#,##0.00;zero;(#,##0.00)"));
    EXPECT_EQ(f->positiveFormat()->utf8(), "#,##0.00");
    EXPECT_EQ(f->zeroFormat()->utf8(), "zero");
    EXPECT_EQ(f->negativeFormat()->utf8(), "(#,##0.00)");
    EXPECT_EQ(f->format()->utf8(), "#,##0.00;zero;(#,##0.00)");
    EXPECT_EQ(shown(f, dec("-2")), "(2.00)");
    // A single part also clears the zero and negative patterns set before. format() still shows a
    // negative half, made by putting '-' before the positive one: "0" gives "0;-0".
    f->setFormat(BXStr("0"));
    EXPECT_FALSE(f->negativeFormat());
    EXPECT_FALSE(f->zeroFormat());
    // Grouping follows the pattern: "0" has no comma, so -1234 is written without a separator.
    EXPECT_FALSE(f->hasThousandSeparators());
    EXPECT_EQ(f->format()->utf8(), "0;-0");
    EXPECT_EQ(shown(f, dec("-1234")), "-1234");
}

TEST_F(BXNumberFormatterTest, UsesSeparatorsAndTheCurrencySymbolOfTheUserDefaults) {
    Ref<BXNumberFormatter> f = formatter("$#,##0.00");
    // Patterns go on using ',' and '.' as their own notation. These setters change what is written
    // for them, so #,##0.00 shows 1234.5 as 1.234,50.
    f->setThousandSeparator(BXStr("."));
    f->setDecimalSeparator(BXStr(","));
    EXPECT_EQ(shown(f, dec("1234.5")), "$1.234,50");
    BXUserDefaults::standardUserDefaults()->setObject(BXStr("\u20AC"), "BXCurrencySymbol");
    EXPECT_EQ(shown(f, dec("1234.5")), "$1.234,50");  // formats are not localized
    // From here the '$' of the pattern gives way to the symbol in the user defaults.
    f->setLocalizesFormat(true);
    EXPECT_EQ(shown(f, dec("1234.5")), "\u20AC1.234,50");
    // This overrides the comma in the pattern. The minus sign goes before the currency symbol, not
    // between it and the digits.
    f->setHasThousandSeparators(false);
    EXPECT_EQ(shown(f, dec("-1234.5")), "-\u20AC1234,50");
    Ref<BXObject> read;
    // Reading follows the same symbol and separators as writing, but doesn't insist on the
    // pattern's two decimals: "1234,5" is enough.
    EXPECT_TRUE(f->getObjectValue(&read, BXStr("\u20AC1234,5"), nullptr));
    EXPECT_TRUE(read->isEqual(dec("1234.5")));

    // The formats that class descriptions build for decimal attributes.
    auto money = formatter("#,###.00", "-#,###.00");
    // Localizing adds no symbol to a pattern without '$', and the separators stay as they were.
    money->setLocalizesFormat(true);
    EXPECT_EQ(shown(money, dec("1234.5")), "1,234.50");
    EXPECT_EQ(shown(money, dec("-3")), "-3.00");
}

TEST_F(BXNumberFormatterTest, RoundsByTheRoundingBehaviour) {
    struct Case {
        // Down and up go towards minus and plus infinity, not towards and away from zero: -2.341
        // down gives -2.35, -2.349 up gives -2.34. Bankers sends a tie to the even digit: 2.345 to
        // 2.34, 2.355 to 2.36.
        BXRoundingMode mode;
        // BXDecimalNoScale leaves the number of places to the pattern. With a scale of 1, 2.36
        // first becomes 2.4, which the pattern then pads to 2.40.
        short scale;
        const char* value;
        const char* text;
    } cases[] = {
        {BXRoundBankers, BXDecimalNoScale, "2.345", "2.34"}, {BXRoundBankers, BXDecimalNoScale, "2.355", "2.36"},
        {BXRoundDown, BXDecimalNoScale, "-2.341", "-2.35"},   {BXRoundUp, BXDecimalNoScale, "2.341", "2.35"},
        {BXRoundUp, BXDecimalNoScale, "-2.349", "-2.34"},     {BXRoundPlain, 1, "2.36", "2.40"},
    };
    for (const Case& c : cases) {
        Ref<BXNumberFormatter> f = formatter("0.00");
        f->setRoundingBehavior(BXDecimalNumberHandler::decimalNumberHandlerWithRoundingMode(c.mode, c.scale, true, true, true, true));
        EXPECT_EQ(shown(f, dec(c.value)), c.text) << c.value << " mode " << c.mode;
    }
}

TEST_F(BXNumberFormatterTest, ReadsTheTextOfItsPatternsAndBareNumbersExactly) {
    Ref<BXNumberFormatter> f = formatter("$#,##0.00", "($#,##0.00)");
    struct Case {
        const char* text;
        // Compared as text, so trailing zeros count: "$1,234.50" must give 1234.50, while "$3"
        // must not gain decimals from the pattern.
        const char* value;  // nullptr: fails
    } cases[] = {
        {"$1,234.50", "1234.50"}, {"($1,234.50)", "-1234.50"}, {"1234.5", "1234.5"}, {"-7", "-7"},
        {"  $3  ", "3"},          {"0.1", "0.1"},              {"abc", nullptr},     {"1.2.3", nullptr},
        {"$", nullptr},           {"12 apples", nullptr},      {",5", nullptr},
    };
    for (const Case& c : cases) {
        Ref<BXObject> value;
        Ref<BXString> error;
        bool ok = f->getObjectValue(&value, BXStr(c.text), &error);
        if (!c.value) {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_EQ(error->utf8(), std::string("invalid number \"") + c.text + "\"");
            continue;
        }
        // The streamed message is evaluated only when the read failed, so error may stay null
        // after a success.
        ASSERT_TRUE(ok) << c.text << ": " << error->utf8();
        ASSERT_TRUE(BXCast<BXDecimalNumber>(value)) << c.text;
        EXPECT_EQ(BXCast<BXDecimalNumber>(value)->stringValue()->utf8(), c.value) << c.text;
    }
    // Starts out non-null to show that blank text clears it: blank input succeeds with a null
    // value, the mirror of null being written as empty text.
    Ref<BXObject> value = BXStr("untouched");
    EXPECT_TRUE(f->getObjectValue(&value, BXStr("  "), nullptr));
    EXPECT_FALSE(value);
    EXPECT_TRUE(f->getObjectValue(&value, BXStr("NaN"), nullptr));
    EXPECT_TRUE(BXCast<BXDecimalNumber>(value)->isNotANumber());
    EXPECT_FALSE(f->getObjectValue(nullptr, BXStr("x"), nullptr));  // no out-parameters needed
    // What the formatter writes it reads back.
    for (const char* n : {"0", "1234567.25", "-0.5", "-98765.43"}) {
        // The samples have at most two decimals, as the pattern would round away more.
        ASSERT_TRUE(f->getObjectValue(&value, f->stringForObjectValue(dec(n)), nullptr)) << n;
        // Equality goes by number, not by digits: -0.5 is written as ($0.50) and still matches.
        EXPECT_TRUE(value->isEqual(dec(n))) << n;
    }
    auto withZero = formatter("0.00", nullptr, "none");
    // The zero text is accepted as input for 0 although it holds no digit.
    EXPECT_TRUE(withZero->getObjectValue(&value, BXStr("none"), nullptr));
    EXPECT_TRUE(BXCast<BXDecimalNumber>(value)->isZero());
}

TEST_F(BXNumberFormatterTest, RefusesFractionsWhenAskedAndValuesOutsideTheLimits) {
    Ref<BXNumberFormatter> f = formatter("#,##0.##");
    // The value decides, not the spelling: 12.5 is refused but 12.0 passes.
    f->setAllowsFloats(false);
    // Both limits belong to the allowed range, so 10 and 100 are accepted. They may be of
    // different number classes.
    f->setMinimum(BXNumber::numberWithInt(10));
    f->setMaximum(dec("100"));
    struct Case {
        const char* text;
        // Messages quote the text as it was typed, so "1,000" keeps its comma, while the limit is
        // shown as a bare number.
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"12.5", "\"12.5\" is not a whole number"},
        {"12.0", nullptr},
        {"5", "\"5\" is less than the minimum 10"},
        {"1,000", "\"1,000\" is greater than the maximum 100"},
        {"10", nullptr},
        {"100", nullptr},
    };
    for (const Case& c : cases) {
        Ref<BXObject> value;
        Ref<BXString> error;
        bool ok = f->getObjectValue(&value, BXStr(c.text), &error);
        EXPECT_EQ(ok, c.error == nullptr) << c.text;
        if (c.error) {
            EXPECT_EQ(error->utf8(), c.error);
        }
    }
}

}  // namespace

namespace {

TEST_F(BXNumberFormatterTest, AttributedTextTakesTheAttributesOfItsSignOrTheTextSetForItsCase) {
    Ref<BXNumberFormatter> f = formatter("#,##0.00");
    auto red = BXDictionary::dictionaryWithPairs({{BXStr("colour"), BXStr("red")}});
    auto plain = BXDictionary::dictionaryWithPairs({{BXStr("font"), BXStr("serif")}, {BXStr("colour"), BXStr("black")}});
    // Attributes set for a sign are laid over those the caller passes: colour changes from black
    // to red, and font, which the sign doesn't set, comes through.
    f->setTextAttributesForNegativeValues(red);
    Ref<BXAttributedString> negative = f->attributedStringForObjectValue(dec("-12.5"), plain);
    EXPECT_EQ(negative->string()->utf8(), "-12.50");
    EXPECT_EQ(negative->attributes()->objectForKey("colour")->description()->utf8(), "red");  // the sign's wins
    EXPECT_EQ(negative->attributes()->objectForKey("font")->description()->utf8(), "serif");
    // Nothing was set for positive values, so the caller's attributes come back unchanged.
    EXPECT_TRUE(f->attributedStringForObjectValue(dec("3"), plain)->attributes()->isEqual(plain));

    Ref<BXAttributedString> dash = make<BXAttributedString>()->initWithString(BXStr("-"));
    f->setAttributedStringForZero(dash);
    f->setAttributedStringForNil(dash);
    // Compared by pointer: the very object that was set is returned, without the caller's
    // attributes merged in.
    EXPECT_EQ(f->attributedStringForObjectValue(dec("0"), plain).get(), dash.get());
    EXPECT_EQ(f->attributedStringForObjectValue(nullptr, plain).get(), dash.get());
    EXPECT_FALSE(f->attributedStringForObjectValue(BXStr("text"), plain));

    Ref<BXObject> back = BXUnarchiver::unarchiveObjectWithData(BXArchiver::archivedDataWithRootObject(negative));
    EXPECT_TRUE(negative->isEqual(back));
}

}  // namespace

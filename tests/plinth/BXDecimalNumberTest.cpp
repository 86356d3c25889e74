// BXDecimalNumberTest.cpp - exact decimal numbers: text, arithmetic, order and hashing.
#include "plinth/Plinth.h"
#include "plinth/BXDecimalNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The check is not fatal: on bad text it records a failure and still returns null, so a caller
// that uses the result directly needs valid text.
Ref<BXDecimalNumber> dec(std::string_view text) {
    Ref<BXDecimalNumber> n = BXDecimalNumber::decimalNumberWithString(text);
    EXPECT_TRUE(n) << text;
    return n;
}

// Takes the base class, so plain and decimal numbers print the same way, and null prints as
// "(none)".
std::string text(const BXNumber* n) { return n ? n->stringValue()->utf8() : "(none)"; }

TEST(BXDecimalNumberTest, ReadsTextAndPrintsItWithoutExponentKeepingTheScale) {
    // The scale, the count of digits after the point, comes from the input, so "1234.50" keeps its
    // last zero while "1.5e3" is written out as 1500. Zero loses its sign. At most 38 significant
    // digits stay: the 40-digit row drops its final 90, which rounds the 8 before it up to 9 and
    // leaves two zeros. In the row of nines the carry runs all the way to the front.
    struct Case {
        const char* input;
        const char* printed;
    } cases[] = {
        {"1234.50", "1234.50"},
        {"-0.001", "-0.001"},
        {"1.5e3", "1500"},
        {"12E-4", "0.0012"},
        {"  7 ", "7"},
        {"+3.", "3"},
        {".25", "0.25"},
        {"-0", "0"},
        {"0.00", "0.00"},
        {"nan", "NaN"},
        // 40 significant digits keep 38, rounded.
        {"1234567890123456789012345678901234567890", "1234567890123456789012345678901234567900"},
        {"0.99999999999999999999999999999999999999951", "1.0000000000000000000000000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(dec(c.input)), c.printed) << c.input;
    // Exponents 127 and -128 are still accepted and are written out in full as zeros.
    EXPECT_EQ(text(dec("1e127")), "1" + std::string(127, '0'));
    EXPECT_EQ(text(dec("1e-128")), "0." + std::string(127, '0') + "1");
    EXPECT_EQ(dec("1234.50")->scale(), 2);
    // The value is the coefficient divided by ten to the scale: 123450 / 100 = 1234.50. The
    // trailing zero lives in the coefficient.
    EXPECT_EQ(dec("1234.50")->coefficientString(), "123450");
}

TEST(BXDecimalNumberTest, AnswersNoneForJunkAndValuesOutOfRange) {
    // The whole text has to be a number, so a good beginning as in "12abc" is not enough. "nan"
    // can be read but "inf" cannot. Exponents out of range answer null here, unlike the mantissa
    // factory, which throws.
    for (const char* junk : {"", " ", "abc", "1.2.3", "12abc", "1e", "--1", ".", "1,5", "0x10", "inf", "1e200", "1e-200"})
        EXPECT_FALSE(BXDecimalNumber::decimalNumberWithString(junk)) << junk;
    auto made = make<BXDecimalNumber>();
    // A failed init returns null but leaves the object usable: the next init on it succeeds and
    // returns the same object.
    EXPECT_EQ(made->initWithString(BXStr("12 monkeys")), nullptr);
    EXPECT_EQ(made->initWithString(BXStr("12.5")), made.get());
    EXPECT_EQ(text(made), "12.5");
}

TEST(BXDecimalNumberTest, MakesNumbersFromMantissaAndFromOtherNumbers) {
    // The arguments are mantissa, power of ten and a flag for negative: 12345 * 10^-2 with the
    // sign set is -123.45.
    EXPECT_EQ(text(BXDecimalNumber::decimalNumberWithMantissa(12345, -2, true)), "-123.45");
    EXPECT_EQ(text(BXDecimalNumber::decimalNumberWithMantissa(7, 3, false)), "7000");
    EXPECT_THROW(BXDecimalNumber::decimalNumberWithMantissa(1, 200, false), BXException);
    // A double becomes the short decimal it prints as, not its exact binary value. The result is
    // therefore not equal to the double it came from, since comparison uses the exact value.
    EXPECT_EQ(text(BXDecimalNumber::decimalNumberWithNumber(BXNumber::numberWithDouble(0.1))), "0.1");
    // The magnitude of LLONG_MIN does not fit a long long, so simply negating it would overflow.
    EXPECT_EQ(text(BXDecimalNumber::decimalNumberWithNumber(BXNumber::numberWithLongLong(LLONG_MIN))), "-9223372036854775808");
    EXPECT_EQ(text(BXDecimalNumber::decimalNumberWithNumber(BXNumber::numberWithUnsignedLongLong(ULLONG_MAX))),
              "18446744073709551615");
    // Infinity has no decimal form and turns into not-a-number.
    EXPECT_TRUE(BXDecimalNumber::decimalNumberWithNumber(BXNumber::numberWithDouble(1.0 / 0.0))->isNotANumber());
}

TEST(BXDecimalNumberTest, ArithmeticIsExactAndKeepsNaturalScales) {
    enum Op { Add, Sub, Mul, Div };
    // Sums take the larger scale (1.10 + 2.205 has three places) and products add the scales (1.50
    // * 2.0 = 3.000). Quotients grow only as many places as they need but keep those of the
    // dividend, so 6.00 / 2 is 3.00. Results past 38 digits are rounded: the square of 38 nines
    // keeps 37 nines and an 8, then 38 zeros. In the last row the tiny term vanishes in the
    // rounding.
    struct Case {
        const char* left;
        Op op;
        const char* right;
        std::string result;
    } cases[] = {
        {"0.1", Add, "0.2", "0.3"},
        {"1.10", Add, "2.205", "3.305"},
        {"5", Sub, "7.5", "-2.5"},
        {"2.50", Sub, "2.5", "0.00"},
        {"1.50", Mul, "2.0", "3.000"},
        {"-0.5", Mul, "0", "0.0"},
        {"10", Div, "4", "2.5"},
        {"1.00", Div, "4", "0.25"},
        {"6.00", Div, "2", "3.00"},
        {"-1", Div, "8", "-0.125"},
        {"1", Div, "3", "0.33333333333333333333333333333333333333"},
        {"2", Div, "3", "0.66666666666666666666666666666666666667"},
        {"0", Div, "7", "0"},
        // 39 digits round to 38, half away from zero.
        {"12345678901234567890123456789012345678", Add, "0.5", "12345678901234567890123456789012345679"},
        {"99999999999999999999999999999999999999", Mul, "99999999999999999999999999999999999999",
         "9999999999999999999999999999999999999800000000000000000000000000000000000000"},
        {"1e-100", Add, "1e100", "1" + std::string(100, '0')},
    };
    for (const Case& c : cases) {
        Ref<BXDecimalNumber> a = dec(c.left), b = dec(c.right), r;
        switch (c.op) {
        case Add: r = a->decimalNumberByAdding(b); break;
        case Sub: r = a->decimalNumberBySubtracting(b); break;
        case Mul: r = a->decimalNumberByMultiplyingBy(b); break;
        case Div: r = a->decimalNumberByDividingBy(b); break;
        }
        EXPECT_EQ(text(r), c.result) << c.left << " op" << c.op << " " << c.right;
    }
    // Only the scale moves, from 1 to 4; the digits 125 stay as they are.
    EXPECT_EQ(text(dec("12.5")->decimalNumberByMultiplyingByPowerOf10(-3)), "0.0125");
    EXPECT_TRUE(dec("1")->decimalNumberByAdding(BXDecimalNumber::notANumber())->isNotANumber());
    // A null operand is a caller's mistake, not a calculation error, and throws.
    EXPECT_THROW(dec("1")->decimalNumberByAdding(nullptr), BXException);
}

TEST(BXDecimalNumberTest, CalculationErrorsRaiseByDefaultExceptLossOfPrecision) {
    // True only if the call throws a BXException with the given name. A call that does not throw,
    // or throws one with another name, gives false.
    auto raisesNamed = [](auto operation, const BXConstant& name) {
        try {
            operation();
        } catch (const BXException& e) {
            return e.hasName(name);
        }
        return false;
    };
    // The divisor is written with a scale to show that 0.00 counts as zero just as 0 does.
    EXPECT_TRUE(raisesNamed([] { dec("1")->decimalNumberByDividingBy(dec("0.00")); }, BXDecimalNumberDivideByZeroException));
    EXPECT_TRUE(raisesNamed([] { BXDecimalNumber::maximumDecimalNumber()->decimalNumberByMultiplyingBy(dec("10")); },
                            BXDecimalNumberOverflowException));
    EXPECT_TRUE(raisesNamed([] { dec("1e-128")->decimalNumberByDividingBy(dec("1e10")); }, BXDecimalNumberUnderflowException));
    EXPECT_NO_THROW(dec("1")->decimalNumberByDividingBy(dec("3")));
}

TEST(BXDecimalNumberTest, ComparesAndHashesExactlyWithNumbersOfEveryType) {
    Ref<BXDecimalNumber> one = dec("1.00");
    // The decimal is wrapped as Ref<BXNumber> because a braced list in a range loop needs one
    // element type. Equality is asked from both sides, since either class may be the one
    // answering.
    for (Ref<BXNumber> same : {BXNumber::numberWithInt(1), BXNumber::numberWithDouble(1.0), BXNumber::numberWithBool(true),
                               Ref<BXNumber>(dec("1"))}) {
        EXPECT_TRUE(one->isEqual(same)) << text(same);
        EXPECT_TRUE(same->isEqual(one)) << text(same);
        EXPECT_EQ(one->hash(), same->hash()) << text(same);
    }
    EXPECT_TRUE(dec("0.5")->isEqual(BXNumber::numberWithDouble(0.5)));
    EXPECT_EQ(dec("0.50")->hash(), BXNumber::numberWithDouble(0.5)->hash());
    // Trailing zeros must not reach the hash, because 0.10 and 0.1 are equal.
    EXPECT_EQ(dec("0.10")->hash(), dec("0.1")->hash());
    // The double 0.1 is slightly more than a tenth.
    EXPECT_FALSE(dec("0.1")->isEqual(BXNumber::numberWithDouble(0.1)));
    EXPECT_EQ(dec("0.1")->compare(BXNumber::numberWithDouble(0.1)), BXOrderedAscending);
    EXPECT_EQ(BXNumber::numberWithDouble(0.1)->compare(dec("0.1")), BXOrderedDescending);
    // Integers beyond a double's precision are still ordered exactly.
    EXPECT_EQ(dec("4611686018427387905")->compare(BXNumber::numberWithLongLong(4611686018427387904LL)), BXOrderedDescending);
    // 9007199254740993 is 2^53 + 1, which no double can hold. Converting the decimal to a double
    // first would round it to the other value and wrongly report them equal.
    EXPECT_FALSE(dec("9007199254740993")->isEqual(BXNumber::numberWithDouble(9007199254740992.0)));
    // Equal values hash alike: integers at the edges of each integer type and of a double's
    // precision, and not-a-number.
    struct Equal {
        const char* decimal;
        Ref<BXNumber> number;
    } equals[] = {
        {"9223372036854775808", BXNumber::numberWithUnsignedLongLong(9223372036854775808ULL)},
        {"9223372036854775807", BXNumber::numberWithLongLong(LLONG_MAX)},
        {"-9223372036854775808", BXNumber::numberWithLongLong(LLONG_MIN)},
        {"-9.223372036854775808e18", BXNumber::numberWithDouble(-9223372036854775808.0)},
        {"18446744073709551615", BXNumber::numberWithUnsignedLongLong(ULLONG_MAX)},
        {"18446744073709551616", BXNumber::numberWithDouble(18446744073709551616.0)},
        {"9007199254740993", BXNumber::numberWithLongLong(9007199254740993LL)},
        {"9007199254740991", BXNumber::numberWithDouble(9007199254740991.0)},
        {"-9007199254740992", BXNumber::numberWithDouble(-9007199254740992.0)},
        {"NaN", BXNumber::numberWithDouble(std::nan(""))},
    };
    for (const Equal& c : equals) {
        Ref<BXDecimalNumber> d = dec(c.decimal);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->isEqual(c.number)) << c.decimal;
        EXPECT_TRUE(c.number->isEqual(d)) << c.decimal;
        EXPECT_EQ(d->hash(), c.number->hash()) << c.decimal;
    }
    EXPECT_EQ(BXNumber::numberWithInt(2)->compare(dec("1.5")), BXOrderedDescending);
    // Negative infinity, which a decimal cannot hold, still sorts below an ordinary decimal.
    EXPECT_EQ(dec("-3")->compare(BXNumber::numberWithDouble(-1.0 / 0.0)), BXOrderedDescending);
    // Not-a-number sorts first and equals itself, as other numbers do.
    EXPECT_EQ(BXDecimalNumber::notANumber()->compare(dec("-1e100")), BXOrderedAscending);
    EXPECT_TRUE(BXDecimalNumber::notANumber()->isEqual(BXDecimalNumber::decimalNumberWithString("NaN")));
    EXPECT_THROW(one->compare(BXStr("1")), BXException);

    // The value is stored under the integer 1 and looked up with the decimal 1.00. That works only
    // if the hashes agree as well as the equality.
    auto byValue = make<BXMutableDictionary>();
    byValue->setObject(BXStr("one"), BXNumber::numberWithInt(1));
    EXPECT_TRUE(BXEqualObjects(byValue->objectForKey(one.get()), BXStr("one")));
}

TEST(BXDecimalNumberTest, ConvertsToOtherNumberTypes) {
    // Compared exactly, without a tolerance: the conversion must give the double nearest to 0.1.
    EXPECT_EQ(dec("0.1")->doubleValue(), 0.1);
    // The fraction is cut off toward zero; rounding down would give -13.
    EXPECT_EQ(dec("-12.9")->longLongValue(), -12);
    EXPECT_EQ(dec("-12.9")->intValue(), -12);
    // Values that do not fit stop at the nearest limit instead of wrapping: 1e30 gives LLONG_MAX,
    // and -5 as unsigned gives 0.
    EXPECT_EQ(dec("1e30")->longLongValue(), LLONG_MAX);
    EXPECT_EQ(dec("-9223372036854775808")->longLongValue(), LLONG_MIN);
    EXPECT_EQ(dec("-5")->unsignedLongLongValue(), 0u);
    // Any nonzero value is true, however small; going through an integer first would turn 0.001
    // into false.
    EXPECT_TRUE(dec("0.001")->boolValue());
    EXPECT_FALSE(dec("0.000")->boolValue());
    // The type code is that of a double, so code that picks a getter by it takes the double path
    // and can lose digits.
    EXPECT_EQ(dec("12.50")->objCType(), 'd');
    EXPECT_EQ(dec("12.50")->description()->utf8(), "12.50");
}

}  // namespace

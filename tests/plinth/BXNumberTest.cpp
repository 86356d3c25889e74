// BXNumberTest.cpp - numbers from text for a value type, type codes, exact order across kinds, hashing, text.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the number class from several sides: reading text for a requested type code, comparing
// and hashing across kinds, writing text, and converting between C types. Most tests run a table
// of rows through one loop, with values picked where a detour through double or a narrower integer
// would give a wrong answer. Three rules tie the tests together: compare and isEqual must agree,
// equal numbers must hash alike whatever their kind, and written text must read back as the same
// value.
TEST(BXNumberTest, NumberWithStringReadsTextForEachValueType) {
    struct Case {
        const char* text;
        // A zero code lets the text decide: "42" becomes 'q' and "4.25" becomes 'd'.
        char type;
        const char* value;  // stringValue of the result, or nullptr for none
    } cases[] = {
        {"12", 'i', "12"},          {" -7 ", 'i', "-7"},        {"+5", 'i', "5"},
        {"12.0", 'i', "12"},        {"1e3", 'i', "1000"},       {"2147483647", 'i', "2147483647"},
        {"2147483648", 'i', nullptr}, {"-2147483649", 'i', nullptr}, {"12.5", 'i', nullptr},
        {"12abc", 'i', nullptr},    {"abc", 'i', nullptr},      {"", 'i', nullptr},
        {"0x10", 'i', nullptr},     {"127", 'c', "127"},        {"128", 'c', nullptr},
        {"YES", 'c', "1"},          {"no", 'c', "0"},           {"true", 'B', "1"},
        {"N", 'B', "0"},            {"2", 'B', nullptr},        {"255", 'C', "255"},
        {"-1", 'C', nullptr},       {"-1", 'S', nullptr},       {"65535", 'S', "65535"},
        {"-32768", 's', "-32768"},  {"4294967295", 'I', "4294967295"}, {"-9223372036854775808", 'q', "-9223372036854775808"},
        {"9223372036854775808", 'q', nullptr}, {"18446744073709551615", 'Q', "18446744073709551615"},
        {"18446744073709551616", 'Q', nullptr}, {"-9223372036854775808", 'l', "-9223372036854775808"},
        {"1.5", 'd', "1.5"},        {"-2.5e-3", 'd', "-0.0025"}, {"1e400", 'd', nullptr},
        {"inf", 'd', nullptr},      {"nan", 'd', nullptr},      {"1.5.2", 'd', nullptr},
        {"0.1", 'f', "0.1"},        {"1e39", 'f', nullptr},     {"42", '\0', "42"},
        {"4.25", '\0', "4.25"},     {"12", 'x', nullptr},
        // Plain integer text, read without the general decimal reader, at its edges.
        {"-0", 'i', "0"},           {"00012", 'i', "12"},       {"-", 'i', nullptr},
        {"+", 'q', nullptr},        {"1 2", 'i', nullptr},      {"-9223372036854775809", 'q', nullptr},
        {"9999999999999999999", 'q', nullptr}, {"9999999999999999999", 'Q', "9999999999999999999"},
        {"-1", 'Q', nullptr},       {"-0", 'Q', "0"},           {"99999999999999999999", 'Q', nullptr},
    };
    // For integer types the value must be whole and in range, but its spelling is free: "1e3"
    // reads as 1000 and "12.0" as 12, while "12.5" and 2147483648, one above the int maximum, give
    // none.
    for (const Case& c : cases) {
        Ref<BXNumber> n = internal::numberWithString(BXStr(c.text), c.type);
        Ref<BXNumber> fromBytes = internal::numberWithString(std::string_view(c.text), c.type);
        // The string object and the raw bytes go through separate overloads, which must agree on
        // each row, including the rows that give none.
        EXPECT_TRUE(BXEqualObjects(n, fromBytes)) << '"' << c.text << "\" as " << c.type << " read as bytes";
        if (!c.value) {
            // A streamed message is evaluated when the check fails, and n may still be empty here
            // in the types' terms, hence the test before stringValue.
            EXPECT_FALSE(n) << '"' << c.text << "\" as " << c.type << " gave " << (n ? n->stringValue()->utf8() : "");
            continue;
        }
        ASSERT_TRUE(n) << '"' << c.text << "\" as " << c.type;
        EXPECT_EQ(n->stringValue()->utf8(), c.value) << c.text;
        EXPECT_EQ(n->objCType(), c.type ? c.type : (n->isFloatingPoint() ? 'd' : 'q')) << c.text;
    }
    // The cast picks the string object overload; a bare nullptr could also convert to a
    // string_view.
    EXPECT_FALSE(internal::numberWithString(static_cast<const BXString*>(nullptr), 'i'));
}

TEST(BXNumberTest, NumberWithStringIsCalledByNameOnTheClass) {
    const BXInvoker* invoker = BXNumber::staticClass()->classMethodForSelector(BXSelectorFromString("__numberWithString:type:"));
    ASSERT_TRUE(invoker);
    // Named Refs keep the two strings alive, as the argument arrays below hold bare pointers.
    Ref<BXString> text = BXStr("12"), type = BXStr("i");
    BXObject* arguments[] = {text.get(), type.get()};
    // A class method has no instance, so the receiver is null.
    Ref<BXObject> n = (*invoker)(nullptr, arguments);
    ASSERT_TRUE(BXCast<BXNumber>(n));
    EXPECT_EQ(BXCast<BXNumber>(n)->intValue(), 12);
    EXPECT_EQ(BXCast<BXNumber>(n)->objCType(), 'i');
    Ref<BXString> junk = BXStr("twelve");
    BXObject* badArguments[] = {junk.get(), type.get()};
    // Text that is not a number answers none, while an argument of the wrong class, tested next,
    // raises.
    EXPECT_FALSE((*invoker)(nullptr, badArguments));
    Ref<BXArray> notText = BXArray::array();
    BXObject* wrongClass[] = {notText.get(), type.get()};
    EXPECT_THROW((*invoker)(nullptr, wrongClass), BXException);
}

TEST(BXNumberTest, EqualIntegralValuesHashAlikeUpToTheFullUnsignedRange) {
    struct Pair {
        Ref<BXNumber> a, b;
    } pairs[] = {
        {BXNumber::numberWithDouble(9.1e18), BXNumber::numberWithLongLong(9100000000000000000LL)},
        {BXNumber::numberWithDouble(-9.2233720368547758e18), BXNumber::numberWithLongLong(LLONG_MIN)},
        {BXNumber::numberWithDouble(1.2e19), BXNumber::numberWithUnsignedLongLong(12000000000000000000ULL)},
        {BXNumber::numberWithFloat(3.0f), BXNumber::numberWithShort(3)},
    };
    // 9.1e18 fits a signed long long, but 1.2e19 is above 2^63 and fits only the unsigned type, so
    // a hash that turned doubles into signed integers would split that pair.
    for (const Pair& p : pairs) {
        ASSERT_TRUE(p.a->isEqual(p.b)) << p.a->stringValue()->utf8();
        EXPECT_EQ(p.a->hash(), p.b->hash()) << p.a->stringValue()->utf8();
    }
}

using LL = long long;
using ULL = unsigned long long;
constexpr LL llMax = std::numeric_limits<LL>::max();
constexpr LL llMin = std::numeric_limits<LL>::min();
constexpr ULL ullMax = std::numeric_limits<ULL>::max();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The helper picks the kind as well as the value: i gives type code 'q', u gives 'Q' and d gives
// 'd'.
Ref<BXNumber> i(LL v) { return BXNumber::numberWithLongLong(v); }
Ref<BXNumber> u(ULL v) { return BXNumber::numberWithUnsignedLongLong(v); }
Ref<BXNumber> d(double v) { return BXNumber::numberWithDouble(v); }

TEST(BXNumberTest, KeepsTypeCodes) {
    const struct {
        Ref<BXNumber> number;
        char type;
        bool floatingPoint;
        bool isUnsigned;
    } cases[] = {
        {BXNumber::numberWithChar('x'), 'c', false, false},
        {BXNumber::numberWithShort(-3), 's', false, false},
        {BXNumber::numberWithInt(7), 'i', false, false},
        {BXNumber::numberWithUnsignedInt(7), 'I', false, true},
        {BXNumber::numberWithLong(7), 'l', false, false},
        {i(7), 'q', false, false},
        {u(7), 'Q', false, true},
        {BXNumber::numberWithFloat(1.5f), 'f', true, false},
        {d(1.5), 'd', true, false},
        {BXNumber::numberWithBool(true), 'c', false, false},
    };
    for (const auto& c : cases) {
        // A bool reports 'c', the same code as a char, so the type code cannot tell the two apart.
        EXPECT_EQ(c.number->objCType(), c.type);
        EXPECT_EQ(c.number->isFloatingPoint(), c.floatingPoint) << c.type;
        EXPECT_EQ(c.number->isUnsigned(), c.isUnsigned) << c.type;
    }
    EXPECT_EQ(BXNumber::numberWithBool(true).get(), BXNumber::numberWithBool(true).get());  // shared
}

TEST(BXNumberTest, ComparesExactlyAcrossKinds) {
    const struct {
        Ref<BXNumber> a;
        Ref<BXNumber> b;
        BXComparisonResult expected;
    } cases[] = {
        {i(1), d(1.0), BXOrderedSame},
        {i(2), d(1.5), BXOrderedDescending},
        {i(0), d(-0.5), BXOrderedDescending},
        {i(-1), d(-0.5), BXOrderedAscending},
        {i((1LL << 53) + 1), d(9007199254740992.0), BXOrderedDescending},  // 2^53 + 1 rounds to 2^53 as a double
        {i(llMax), d(9223372036854775808.0), BXOrderedAscending},           // 2^63 - 1 against 2^63
        {u(ullMax), d(18446744073709551616.0), BXOrderedAscending},          // 2^64 - 1 against 2^64
        {u(1ULL << 63), d(9223372036854775808.0), BXOrderedSame},
        {u(ullMax), i(-1), BXOrderedDescending},                            // same bits, different values
        {u(1ULL << 63), i(llMax), BXOrderedDescending},
        {u(0), i(-1), BXOrderedDescending},
        {u(5), i(5), BXOrderedSame},
        {d(inf), u(ullMax), BXOrderedDescending},
        {d(-inf), i(llMin), BXOrderedAscending},
        {d(nan), i(0), BXOrderedAscending},  // NaN sorts first and equals itself
        {d(nan), d(nan), BXOrderedSame},
        {BXNumber::numberWithFloat(0.1f), d(0.1), BXOrderedDescending},
        {BXNumber::numberWithBool(true), BXNumber::numberWithInt(1), BXOrderedSame},
    };
    // The large rows fail if both sides are turned into doubles: 2^63 - 1 rounds up to 2^63 and
    // would look equal to it. Comparing bits fails as well, since the unsigned maximum and -1
    // share the same 64 bits.
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        // Stays in force until the end of the iteration, so a failure in any check below names its
        // row.
        SCOPED_TRACE(testing::Message() << "case " << k << ": " << c.a->stringValue()->utf8() << " / " << c.b->stringValue()->utf8());
        EXPECT_EQ(c.a->compare(c.b), c.expected);
        // Swapping the sides must give the opposite result; the minus relies on ascending and
        // descending being negatives of each other.
        EXPECT_EQ(c.b->compare(c.a), -c.expected);
        EXPECT_EQ(c.a->isEqual(c.b), c.expected == BXOrderedSame);
        // Different numbers may share a hash, so hashes are compared for equal pairs alone.
        if (c.expected == BXOrderedSame) {
            EXPECT_EQ(c.a->hash(), c.b->hash());
        }
    }
    EXPECT_THROW(i(1)->compare(BXStr("1")), BXException);
}

TEST(BXNumberTest, EqualNumbersAreTheSameDictionaryKey) {
    // Each row: numbers of different kinds with one value.
    const std::vector<std::vector<Ref<BXNumber>>> groups = {
        {BXNumber::numberWithInt(5), d(5.0), u(5), BXNumber::numberWithFloat(5.0f), BXNumber::numberWithChar(5)},
        {i(0), d(-0.0), u(0), BXNumber::numberWithBool(false)},
        {i(-3), d(-3.0), BXNumber::numberWithShort(-3)},
        {i(9100000000000000000LL), d(9.1e18), u(9100000000000000000ULL)},
        {u(1ULL << 63), d(9223372036854775808.0)},
        {d(nan), d(-nan)},
    };
    for (size_t g = 0; g < groups.size(); ++g) {
        auto dictionary = make<BXMutableDictionary>();
        // Stored under the first number of the group; each number in the group must then find it,
        // which needs both an equal hash and isEqual.
        dictionary->setObject(BXStr("found"), groups[g][0]);
        for (const auto& n : groups[g]) {
            // Checked before the lookup, so a failure shows whether the hash or the comparison is
            // at fault. The groups include -0.0 with 0 and two NaNs that differ in sign.
            EXPECT_EQ(n->hash(), groups[g][0]->hash()) << "group " << g << ": " << n->stringValue()->utf8();
            EXPECT_TRUE(dictionary->objectForKey(n)) << "group " << g << ": " << n->stringValue()->utf8();
        }
    }
}

TEST(BXNumberTest, StringValueIsShortestAndReadsBack) {
    const struct {
        Ref<BXNumber> number;
        const char* text;
    } cases[] = {
        {i(-42), "-42"},
        {u(ullMax), "18446744073709551615"},
        {i(llMin), "-9223372036854775808"},
        {d(0.1), "0.1"},
        {d(100.0), "100"},
        {d(-2.5e-8), "-2.5e-08"},
        {d(1e300), "1e+300"},
        {BXNumber::numberWithFloat(0.1f), "0.1"},
        {BXNumber::numberWithFloat(1.5f), "1.5"},
        {BXNumber::numberWithBool(true), "1"},
    };
    // The shortest text depends on the kind: the float 0.1f prints "0.1", although the same value
    // widened to a double would need many more digits.
    for (const auto& c : cases) EXPECT_EQ(c.number->stringValue()->utf8(), c.text);
    // Takes in values that need many digits, such as 1/3, and both ends of the range: 5e-324 is
    // the smallest positive double, and the last entry is the lowest finite one.
    for (double v : {0.1, 1.0 / 3.0, 2.0 / 3.0, 1e300, 5e-324, 123456789012345678.0, -1.7976931348623157e308}) {
        Ref<BXString> text = d(v)->stringValue();
        // Exact equality is meant: the text must carry enough digits to give back the same double.
        EXPECT_EQ(text->doubleValue(), v) << text->utf8();
        EXPECT_EQ(d(v)->description()->utf8(), text->utf8());
    }
}

TEST(BXNumberTest, ConversionsSaturateAndTruncate) {
    // A C++ cast of a double that is out of range is undefined, so the conversion has to clamp to
    // the nearest limit itself.
    EXPECT_EQ(d(1e30)->longLongValue(), llMax);
    EXPECT_EQ(d(-1e30)->longLongValue(), llMin);
    // NaN has no nearest limit and reads as 0.
    EXPECT_EQ(d(nan)->longLongValue(), 0);
    // Negative values stop at 0 for the unsigned type instead of wrapping round to a huge number.
    EXPECT_EQ(d(-1.5)->unsignedLongLongValue(), 0u);
    EXPECT_EQ(d(1e30)->unsignedLongLongValue(), ullMax);
    EXPECT_EQ(d(3.9)->intValue(), 3);
    // Cuts toward zero; rounding down would give -4.
    EXPECT_EQ(d(-3.9)->intValue(), -3);
    // 2^64 - 1 has no exact double and rounds up to 2^64.
    EXPECT_EQ(u(ullMax)->doubleValue(), 18446744073709551616.0);
    EXPECT_FALSE(d(0.0)->boolValue());
    // Tests the value itself, since 0.1 cut to an integer would be 0 and read as false.
    EXPECT_TRUE(d(0.1)->boolValue());
    // The low 32 bits of 2^63 are all zero, so narrowing to int before the test would read false.
    EXPECT_TRUE(u(1ULL << 63)->boolValue());
}

}  // namespace

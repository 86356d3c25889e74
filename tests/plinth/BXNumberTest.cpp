// BXNumberTest.cpp - numbers read from text for a value type, and hashing across types.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(BXNumberTest, NumberWithStringReadsTextForEachValueType) {
    struct Case {
        const char* text;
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
    };
    for (const Case& c : cases) {
        Ref<BXNumber> n = internal::numberWithString(BXStr(c.text), c.type);
        if (!c.value) {
            EXPECT_FALSE(n) << '"' << c.text << "\" as " << c.type << " gave " << (n ? n->stringValue()->utf8() : "");
            continue;
        }
        ASSERT_TRUE(n) << '"' << c.text << "\" as " << c.type;
        EXPECT_EQ(n->stringValue()->utf8(), c.value) << c.text;
        EXPECT_EQ(n->objCType(), c.type ? c.type : (n->isFloatingPoint() ? 'd' : 'q')) << c.text;
    }
    EXPECT_FALSE(internal::numberWithString(nullptr, 'i'));
}

TEST(BXNumberTest, NumberWithStringIsCalledByNameOnTheClass) {
    const BXInvoker* invoker = BXNumber::staticClass()->classMethodForSelector(BXSelectorFromString("__numberWithString:type:"));
    ASSERT_TRUE(invoker);
    Ref<BXString> text = BXStr("12"), type = BXStr("i");
    BXObject* arguments[] = {text.get(), type.get()};
    Ref<BXObject> n = (*invoker)(nullptr, arguments);
    ASSERT_TRUE(BXCast<BXNumber>(n));
    EXPECT_EQ(BXCast<BXNumber>(n)->intValue(), 12);
    EXPECT_EQ(BXCast<BXNumber>(n)->objCType(), 'i');
    Ref<BXString> junk = BXStr("twelve");
    BXObject* badArguments[] = {junk.get(), type.get()};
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
    for (const Pair& p : pairs) {
        ASSERT_TRUE(p.a->isEqual(p.b)) << p.a->stringValue()->utf8();
        EXPECT_EQ(p.a->hash(), p.b->hash()) << p.a->stringValue()->utf8();
    }
}

}  // namespace

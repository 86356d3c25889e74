// BXFormatTest.cpp - every directive with its flags, addresses at full width, run-time checks.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs format strings against expected text, mostly as tables of rows that pair a format with its
// arguments and result. The rows go through dynamic() to BXFormatDynamic, which takes its
// arguments as a vector and raises if their number or kind does not fit the format. Other tests
// call BXFormat directly, to show that it renders alike and prints addresses in full. A row's
// arguments borrow the objects they name, so those must outlive the table.
struct Row {
    const char* format;
    std::vector<BXFormatArgument> arguments;
    std::string expected;
};

std::string dynamic(const Row& row) { return BXFormatDynamic(row.format, row.arguments); }

// Builds the expected text on its own: sixteen lower-case digits, padded with zeros, without "0x".
// The C library's %p would not do, as its output differs between platforms.
std::string hexAddress(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return buffer;
}

TEST(BXFormatTest, IntegerDirectivesWithFlagsWidthAndLength) {
    // The argument's own type decides how it is read, not the length in the directive: a plain %d
    // prints a 64-bit value in full. -1 under %u widens to 64 bits first and prints
    // 18446744073709551615, which is 2^64 - 1. A width counts the sign, so %05d turns -42 into
    // "-0042".
    const Row rows[] = {
        {"%d", {42}, "42"},
        {"%i", {-1}, "-1"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%05d", {-42}, "-0042"},
        {"%+d % d", {5, 5}, "+5  5"},
        {"%.3d", {7}, "007"},
        {"%ld %lld %qd %hd %zu", {5L, -6LL, 7LL, static_cast<short>(-8), size_t{9}}, "5 -6 7 -8 9"},
        {"%u", {3u}, "3"},
        {"%d", {18446744073709551615ULL}, "18446744073709551615"},  // an unsigned value stays unsigned
        {"%u", {-1}, "18446744073709551615"},
        {"%x %X %#x %o", {255, 255, 255, 8}, "ff FF 0xff 10"},
        {"%08x", {255u}, "000000ff"},
        {"%d %d", {true, false}, "1 0"},
    };
    for (const Row& row : rows) EXPECT_EQ(dynamic(row), row.expected) << row.format;
}

TEST(BXFormatTest, CharacterAndFloatingPointDirectives) {
    // Widths count the finished text: -1.5 under %10.3f is "-1.500", six characters, so four
    // spaces go before it. 2.25 is exact in binary and lies halfway, so one decimal rounds to the
    // even digit and gives "2.2".
    const Row rows[] = {
        {"%c%c", {'o', 'k'}, "ok"},
        {"%c", {static_cast<char32_t>(0xE9)}, "\u00e9"},  // a code point prints as its UTF-8
        {"%c", {static_cast<char32_t>(0x1F600)}, "\U0001F600"},
        {"[%3c][%-3c]", {'x', 'y'}, "[  x][y  ]"},
        {"%f", {1.5}, "1.500000"},
        {"%.2f", {3.14159}, "3.14"},
        {"%10.3f|", {-1.5}, "    -1.500|"},
        {"%-8.1f|", {2.25f}, "2.2     |"},
        {"%e", {12345.678}, "1.234568e+04"},
        {"%E", {0.5}, "5.000000E-01"},
        {"%g %g", {0.0001, 1e20}, "0.0001 1e+20"},
        {"%G", {1e-10}, "1E-10"},
        {"%lf", {2.0}, "2.000000"},
    };
    for (const Row& row : rows) EXPECT_EQ(dynamic(row), row.expected) << row.format;
}

TEST(BXFormatTest, TextAndObjectDirectivesCountCharacters) {
    // Arguments borrow their objects, so the objects live outside the table.
    auto list = BXArray::arrayWithStrings({"a", "b"});
    auto x = BXStr("x");
    auto real = BXNumber::numberWithDouble(1.5);
    auto integer = BXNumber::numberWithInt(42);
    const std::string standard = "std";
    // Width and precision count characters, not bytes. In the row with %-3.2s the precision keeps
    // two of three characters, six bytes in UTF-8, and the width of 3 then adds one space. %@
    // takes text and null besides objects, and the width in %6@ applies to the object's
    // description.
    const Row rows[] = {
        {"%s", {"abc"}, "abc"},
        {"%s", {static_cast<const char*>(nullptr)}, "(null)"},
        {"%s", {standard}, "std"},
        {"%s", {BXSelectorFromString("entityNamed:")}, "entityNamed:"},
        {"[%5s][%-5s]", {"ab", "ab"}, "[   ab][ab   ]"},
        {"%.2s", {"abc"}, "ab"},
        {"%4s|", {"\u00e9"}, "   \u00e9|"},          // width in characters, not bytes
        {"%.1s|", {"\u00e9a"}, "\u00e9|"},            // precision never splits a character
        {"%-3.2s|", {"\u65e5\u672c\u8a9e"}, "\u65e5\u672c |"},
        {"%@", {x}, "x"},
        {"%@", {nullptr}, "(null)"},
        {"%@", {static_cast<BXObject*>(nullptr)}, "(null)"},
        {"%@", {"text"}, "text"},
        {"%@", {real}, "1.5"},
        {"%6@|", {integer}, "    42|"},
        {"%@", {list}, "(a, b)"},
        {"100%% %d%%", {5}, "100% 5%"},
    };
    for (const Row& row : rows) EXPECT_EQ(dynamic(row), row.expected) << row.format;
}

TEST(BXFormatTest, AddressesPrintAtFullWidth) {
    auto object = BXStr("o");
    // A small address shows the padding: 0x10 has two digits, so fourteen zeros go before it.
    const void* low = reinterpret_cast<const void*>(uintptr_t{0x10});
    // %x with an object prints the object's address, not its text. The "0x" comes from the format,
    // while %p in the next line adds its own.
    EXPECT_EQ(BXFormat("0x%x", object), "0x" + hexAddress(object.get()));
    EXPECT_EQ(BXFormat("%p", low), "0x0000000000000010");
    EXPECT_EQ(BXFormat("%x", low), "0000000000000010");
    EXPECT_EQ(BXFormat("%X", reinterpret_cast<const void*>(uintptr_t{0xab})), "00000000000000AB");
    EXPECT_EQ(BXFormat("%4x", low), "0000000000000010");  // a width never shortens an address
    // The receiver shape of messages: operation, class name, address.
    EXPECT_EQ(BXFormat("%@ -- %@ 0x%x: bad", "setName:", BXStr("MWEntity"), object),
              "setName: -- MWEntity 0x" + hexAddress(object.get()) + ": bad");
}

TEST(BXFormatTest, CheckedFormatsRenderLikeDynamicOnes) {
    EXPECT_EQ(BXFormat("%s: line %d of %@", "read", 7, BXStr("f.plist")), "read: line 7 of f.plist");
    EXPECT_EQ(BXFormat("no directives"), "no directives");
    EXPECT_EQ(BXFormat("%5.1f|%-4s|%c", 2.25, "ab", 'z'), "  2.2|ab  |z");
    // A size_t needs no length modifier, since the argument brings its own size.
    EXPECT_EQ(BXString::stringWithFormat("%u of %u", 1u, size_t{2})->utf8(), "1 of 2");
}

TEST(BXFormatTest, DynamicFormatsRaiseOnAWrongCountOrType) {
    // The rows cover too few arguments, too many, the wrong kind, and directives that are unknown
    // or cut short. The expected text stays empty because no row may give a result. Kinds are not
    // converted: an integer is refused by %f, and a double by %c.
    const Row rows[] = {
        {"%d", {}, ""},
        {"%d %d", {1}, ""},
        {"%d", {1, 2}, ""},
        {"plain", {1}, ""},
        {"%s", {1}, ""},
        {"%d", {"one"}, ""},
        {"%@", {1.5}, ""},
        {"%f", {1}, ""},
        {"%c", {2.0}, ""},
        {"%p", {1}, ""},
        {"%q", {1}, ""},   // unrecognized conversion
        {"%n", {1}, ""},
        {"%*d", {1}, ""},  // widths from arguments are not supported
        {"tail %", {}, ""},
    };
    for (const Row& row : rows) {
        try {
            dynamic(row);
            // ADD_FAILURE lets the loop go on, so one run names each format that did not raise.
            ADD_FAILURE() << row.format << " did not raise";
        } catch (const BXException& e) {
            EXPECT_TRUE(e.hasName(BXInvalidArgumentException)) << row.format;
            // The reason has to quote the whole format, so that the faulty call can be found from
            // the message.
            EXPECT_NE(e.reason()->rangeOfString(row.format).location, BXRange::NotFound) << e.what();
        }
    }
}

}  // namespace

// BXStringEncodingTest.cpp - strings to and from the bytes of every supported encoding.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string bytesOf(const BXData* data) { return data ? std::string(data->view()) : std::string("<none>"); }

// Ties one text to the exact bytes it must encode to, and those bytes back to the same text. The
// last test compares the number of rows with the number of available encodings, so adding an
// encoding means adding a row.
struct EncodedCase {
    BXStringEncoding encoding;
    const char* text;  // UTF-8
    // A std::string because UTF-16 and UTF-32 rows contain zero bytes, where a C string would end;
    // such rows pass their length explicitly.
    std::string bytes;
};

// One row per encoding, each with characters beyond ASCII where the encoding has them.
const EncodedCase encodedCases[] = {
    {BXStringEncodingASCII, "plain text", "plain text"},
    {BXStringEncodingNEXTSTEP, "caf\u00e9 \ufb01 \u00df", "caf\xDD \xAE \xFB"},
    {BXStringEncodingJapaneseEUC, "a\u65e5\u672c", "a\xC6\xFC\xCB\xDC"},
    {BXStringEncodingUTF8, "caf\u00e9 \U0001F600", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
    {BXStringEncodingISOLatin1, "caf\u00e9 \u00ff", "caf\xE9 \xFF"},
    {BXStringEncodingSymbol, "\u03b1\u03a9 \u2200\u2264 1", "\x61\x57 \x22\xA3 1"},
    {BXStringEncodingNonLossyASCII, "a\\\u00e9\u20ac\U0001F600", "a\\\\\\351\\u20ac\\ud83d\\ude00"},
    {BXStringEncodingShiftJIS, "\u65e5\\~", std::string("\x93\xFA\\~")},
    {BXStringEncodingISOLatin2, "\u0142\u00f3d\u017a", "\xB3\xF3" "d\xBC"},
    {BXStringEncodingUnicode, "a\u00e9", std::string("\xFE\xFF\x00" "a\x00\xE9", 6)},
    {BXStringEncodingWindowsCP1251, "\u0416", "\xC6"},
    {BXStringEncodingWindowsCP1252, "\u20ac\u00e9", "\x80\xE9"},
    {BXStringEncodingWindowsCP1253, "\u03a9", "\xD9"},
    {BXStringEncodingWindowsCP1254, "\u011f", "\xF0"},
    {BXStringEncodingWindowsCP1250, "\u0159", "\xF8"},
    {BXStringEncodingISO2022JP, "a\u65e5b", "a\x1B$BF|\x1B(Bb"},
    {BXStringEncodingMacOSRoman, "\u00e9", "\x8E"},
    {BXStringEncodingUTF16BigEndian, "\U0001F600", std::string("\xD8\x3D\xDE\x00", 4)},
    {BXStringEncodingUTF16LittleEndian, "a", std::string("a\x00", 2)},
    {BXStringEncodingUTF32, "a", std::string("\x00\x00\xFE\xFF\x00\x00\x00" "a", 8)},
    {BXStringEncodingUTF32BigEndian, "\u00e9", std::string("\x00\x00\x00\xE9", 4)},
    {BXStringEncodingUTF32LittleEndian, "\u00e9", std::string("\xE9\x00\x00\x00", 4)},
};

TEST(BXStringEncodingTest, ConvertsToAndFromEveryEncoding) {
    for (const EncodedCase& c : encodedCases) {
        SCOPED_TRACE(BXString::localizedNameOfStringEncoding(c.encoding)->utf8());
        auto text = BXStr(c.text);
        EXPECT_TRUE(text->canBeConvertedToEncoding(c.encoding));
        EXPECT_EQ(bytesOf(text->dataUsingEncoding(c.encoding)), c.bytes);
        Ref<BXString> read = BXString::stringWithBytes(c.bytes.data(), c.bytes.size(), c.encoding);
        // A null answer ends the test here, since the next line dereferences it; the remaining
        // rows are then not run.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->utf8(), c.text);
        auto data = BXData::dataWithBytes(c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(make<BXString>()->initWithData(data, c.encoding)->isEqualToString(c.text));
    }
}

// Each input must be refused as a whole, with no partial text answered. For example, ED A0 80
// would decode to U+D800, C0 AF would be a two-byte spelling of "/", and octal \777 is 511, more
// than a byte holds.
TEST(BXStringEncodingTest, InvalidBytesAnswerNone) {
    const struct {
        BXStringEncoding encoding;
        std::string bytes;
    } cases[] = {
        {BXStringEncodingUTF8, "ab\xC3"},                 // ends inside a character
        {BXStringEncodingUTF8, "\xED\xA0\x80"},           // a surrogate
        {BXStringEncodingUTF8, "\xC0\xAF"},               // an overlong form
        {BXStringEncodingUTF8, "ASCII run\xFF"},          // a bad byte after eight ASCII bytes
        {BXStringEncodingUTF8, "eight by\xC3"},           // ends inside a character right after them
        {BXStringEncodingUTF8, "a\xC3\xA9 then fifteen \x80"},  // after a character and a run
        {BXStringEncodingASCII, "caf\xE9"},
        {BXStringEncodingNEXTSTEP, "\xFF"},
        {BXStringEncodingSymbol, "\x80"},
        {BXStringEncodingNonLossyASCII, "\\q"},
        {BXStringEncodingNonLossyASCII, "\\u12"},
        {BXStringEncodingNonLossyASCII, "\\ud83d"},       // high surrogate alone
        {BXStringEncodingNonLossyASCII, "\\uDC00"},       // low surrogate alone
        {BXStringEncodingNonLossyASCII, "\\ud83d\\u0041"}, // high surrogate before a character
        {BXStringEncodingNonLossyASCII, "\\777"},
        {BXStringEncodingNonLossyASCII, "tail\\"},
        {BXStringEncodingNonLossyASCII, "caf\xE9"},
        {BXStringEncodingJapaneseEUC, "a\xC6"},
        {BXStringEncodingShiftJIS, "\x93"},
        {BXStringEncodingWindowsCP1252, "\x81"},          // no character at 0x81
        {BXStringEncodingUTF16BigEndian, "a"},            // odd length
        {BXStringEncodingUTF16BigEndian, std::string("\xDC\x00", 2)},
        {BXStringEncodingUnicode, std::string("\xFE\xFF\xD8\x3D", 4)},
        {BXStringEncodingUTF32BigEndian, std::string("\x00\x11\x00\x00", 4)},  // beyond U+10FFFF
        {static_cast<BXStringEncoding>(999), "abc"},
    };
    for (const auto& c : cases) {
        // PrintToString escapes unprintable bytes, so a failure message can show malformed input
        // legibly.
        SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << ", bytes " << testing::PrintToString(c.bytes));
        EXPECT_FALSE(BXString::stringWithBytes(c.bytes.data(), c.bytes.size(), c.encoding));
        // The initializer signals failure through its null answer, here on a string that already
        // has text.
        auto s = make<BXString>("untouched");
        EXPECT_EQ(s->initWithBytes(c.bytes.data(), c.bytes.size(), c.encoding), nullptr);
    }
}

// Every row must read as just "a". FF FE 61 00 is little-endian and gives U+0061; a mark left in
// place would put U+FEFF before the letter and fail the comparison. The UTF32 mark FF FE 00 00
// begins like the UTF-16 one, so the requested encoding decides how many bytes belong to it.
TEST(BXStringEncodingTest, ByteOrderMarksChooseTheOrderAndAreDropped) {
    const struct {
        BXStringEncoding encoding;
        std::string bytes;
    } cases[] = {
        {BXStringEncodingUnicode, std::string("\xFF\xFE" "a\x00", 4)},
        {BXStringEncodingUnicode, std::string("\xFE\xFF\x00" "a", 4)},
        {BXStringEncodingUnicode, std::string("\x00" "a", 2)},  // no mark: big-endian
        {BXStringEncodingUTF32, std::string("\xFF\xFE\x00\x00" "a\x00\x00\x00", 8)},
        {BXStringEncodingUTF32, std::string("\x00\x00\x00" "a", 4)},
    };
    for (const auto& c : cases) {
        Ref<BXString> s = BXString::stringWithBytes(c.bytes.data(), c.bytes.size(), c.encoding);
        ASSERT_TRUE(s) << testing::PrintToString(c.bytes);
        EXPECT_EQ(s->utf8(), "a");
    }
    // Empty text still gets its mark, so the result is two bytes long, in big-endian order.
    EXPECT_EQ(bytesOf(BXStr("")->dataUsingEncoding(BXStringEncodingUnicode)), "\xFE\xFF");
}

// Characters are broken into simpler ones before anything is replaced: U+FB01 gives "fi", and
// U+0151 loses its accent to give "o", while the euro sign has no base letter and becomes "?". In
// ISO2022JP the "?" is an ASCII character, so the output must switch back with ESC ( B before it
// and enter the Japanese set again after it.
TEST(BXStringEncodingTest, LossyConversionKeepsBaseLettersAndMarksTheRest) {
    const struct {
        BXStringEncoding encoding;
        const char* text;
        std::string lossy;
    } cases[] = {
        {BXStringEncodingASCII, "caf\u00e9 na\u00efve", "cafe naive"},
        {BXStringEncodingASCII, "\ufb01x \u00bd", "fix 1?2"},  // the fraction slash of 1/2 has no ASCII form
        {BXStringEncodingASCII, "e\u0301t\u00e9", "ete"},                   // combining mark dropped
        {BXStringEncodingASCII, "\u65e5\u672c", "??"},
        {BXStringEncodingISOLatin1, "\u20ac5 \u0151", "?5 o"},
        {BXStringEncodingNEXTSTEP, "\u0175", "w"},
        {BXStringEncodingSymbol, "a\u03b1", "?\x61"},
        {BXStringEncodingShiftJIS, "\u00e9\u65e5", "e\x93\xFA"},
        {BXStringEncodingISO2022JP, "\u65e5\u20ac\u65e5", "\x1B$BF|\x1B(B?\x1B$BF|\x1B(B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto text = BXStr(c.text);
        // Each row has at least one character its encoding lacks, so both the query and the strict
        // conversion must refuse it before loss is allowed.
        EXPECT_FALSE(text->canBeConvertedToEncoding(c.encoding));
        EXPECT_FALSE(text->dataUsingEncoding(c.encoding));
        EXPECT_EQ(bytesOf(text->dataUsingEncoding(c.encoding, true)), c.lossy);
    }
}

TEST(BXStringEncodingTest, CStringsUseTheDefaultEncoding) {
    EXPECT_EQ(BXString::defaultCStringEncoding(), BXStringEncodingUTF8);
    auto s = BXStr("h\u00e9llo");
    EXPECT_EQ(s->cString(), "h\u00e9llo");
    EXPECT_EQ(s->cStringLength(), 6u);
    EXPECT_EQ(s->lossyCString(), "h\u00e9llo");
    const char bytes[] = "h\xC3\xA9llo\0tail";
    EXPECT_TRUE(BXString::stringWithCString(bytes, 5)->isEqualToString("h\u00e9ll"));
    EXPECT_TRUE(BXString::stringWithCString(bytes)->isEqualToString("h\u00e9llo"));
    EXPECT_EQ(BXString::stringWithCString(bytes, sizeof bytes - 1)->length(), 10u);  // zero bytes inside are kept
    // In UTF-8, E9 opens a three-byte character, and "t" cannot continue it.
    EXPECT_FALSE(BXString::stringWithCString("\xE9t\xE9", 3));
    EXPECT_FALSE(BXString::stringWithCString(nullptr));
    // Text that holds malformed UTF-8 converts with U+FFFD in place of each bad byte.
    EXPECT_EQ(make<BXString>(std::string("a\xFF" "b"))->cString(), "a\uFFFD" "b");
}

// Walks the list the library publishes, so an encoding added there is tested without a change to
// this loop.
TEST(BXStringEncodingTest, AvailableEncodingsAreNamedDistinctlyAndConvert) {
    std::set<std::string> names;
    size_t count = 0;
    // The list carries no length; BXStringEncodingNone ends it and is not counted.
    for (const BXStringEncoding* e = BXString::availableStringEncodings(); *e != BXStringEncodingNone; ++e, ++count) {
        Ref<BXString> name = BXString::localizedNameOfStringEncoding(*e);
        ASSERT_TRUE(name) << *e;
        // Names are matched ignoring case, so they must differ in more than case.
        EXPECT_TRUE(names.insert(name->lowercaseString()->utf8()).second) << name->utf8();
        // Digits, spaces and signs only, because Symbol has no Latin letters: "a" becomes "?"
        // there in the lossy test, and the strict conversion below would answer none.
        auto sample = BXStr("1 + 2 = 3");
        Ref<BXData> data = sample->dataUsingEncoding(*e);
        ASSERT_TRUE(data) << name->utf8();
        EXPECT_TRUE(BXString::stringWithData(data, *e)->isEqual(sample)) << name->utf8();
    }
    EXPECT_EQ(count, std::size(encodedCases));
    EXPECT_FALSE(BXString::localizedNameOfStringEncoding(BXStringEncodingNone));
    // Allowing loss replaces characters but does not make an unknown encoding acceptable.
    EXPECT_FALSE(BXStr("abc")->dataUsingEncoding(static_cast<BXStringEncoding>(999), true));
}

}  // namespace

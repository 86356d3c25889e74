// BXPropertyListReaderTest.cpp - reading and writing the text property-list form.
#include "plinth/BXPropertyList.h"
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

namespace {

// Reads the text property-list form and writes it back. Tests of reading pass text or bytes to
// BXPropertyListFromString and cast the result to the expected class; the output of
// BXPropertyListText is checked largely by reading it in again. Two parameterized suites hold
// tables, one of string escapes and one of syntax errors with the line they must report. The tests
// share no state, so their order doesn't matter.
TEST(BXPropertyListReaderTest, ReadsEveryKindOfValue) {
    // A raw literal, so the backslashes reach the reader as they stand and it, not the compiler,
    // decodes the escapes.
    Ref<BXObject> plist = BXPropertyListFromString(R"({
        // a comment
        name = Employee; /* another */
        "quoted key" = "a \"b\"\n\U00e9\101";
        list = (one, "two", (three), {});
        bytes = <0001 ff>;
        empty = "";
    })");
    auto d = BXCast<BXDictionary>(plist);
    // Stops the test here if the cast gave null, before the next lines call through it.
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->objectForKey("name")->isEqual(BXStr("Employee")));
    // \U00e9 becomes the UTF-8 bytes C3 A9, and octal \101 is 'A'. That letter stands in a literal
    // of its own because the hex escape before it would take it as one more digit.
    EXPECT_EQ(d->stringForKey("quoted key")->utf8(), "a \"b\"\n\xC3\xA9" "A");
    ASSERT_TRUE(d->arrayForKey("list"));
    EXPECT_EQ(d->arrayForKey("list")->count(), 4u);
    auto bytes = BXCast<BXData>(d->objectForKey("bytes"));
    ASSERT_TRUE(bytes);
    // White space may split the digits: <0001 ff> has six of them, so three bytes.
    EXPECT_EQ(bytes->length(), 3u);
    EXPECT_EQ(bytes->bytes()[2], 0xff);
    EXPECT_EQ(d->stringForKey("empty")->utf8(), "");
}

TEST(BXPropertyListReaderTest, WrittenTextReadsBackEqual) {
    // Strings that need quotes or escapes, non-ASCII text, empty and nested containers.
    // Octal escapes before digits must not take them in: "\x01" "7" is not "\017".
    auto strings = BXArray::arrayWithStrings({"plain", "", "two words", "quote\"s", "back\\slash", "tab\tnew\nline",
                                              "\r\x01\x7f", "\x01" "7\x1f" "0\x7f" "1", std::string_view("nul\0byte", 8),
                                              "//not a comment", "/*neither*/", "é€😀", "a=b;c", "(x)", "{y}", "<z>", "+1"});
    auto nested = BXMutableDictionary::dictionary();
    nested->setObject(strings, "strings");
    nested->setObject(BXArray::array(), "empty list");
    nested->setObject(BXDictionary::dictionary(), "");
    // The length is passed along because the first byte is zero and would end a C string.
    nested->setObject(BXData::dataWithBytes("\x00\xff\x10", 3), "bytes");
    nested->setObject(BXData::data(), "no bytes");
    nested->setObject(BXArray::arrayWithObjects({BXArray::arrayWithObjects({BXDictionary::dictionary()}).get(),
                                                 BXDictionary::dictionaryWithPairs({{BXStr("k"), strings.get()}}).get()}),
                      "deep");
    // The top level needn't be a dictionary. "//x" alone must be written in quotes, or it would
    // read back as a comment.
    Ref<BXObject> values[] = {nested, strings, BXStr("//x"), BXArray::array()};
    for (const Ref<BXObject>& value : values) {
        std::string text = BXPropertyListText(value);
        Ref<BXObject> again = BXPropertyListFromString(text);
        EXPECT_TRUE(value->isEqual(again)) << text;
    }
    // For a collection without a cycle, description() is itself text that can be read back.
    EXPECT_TRUE(nested->isEqual(nested->description()->propertyList()));
    EXPECT_EQ(BXPropertyListText(BXStr("\x01" "7")), "\"\\0017\"");  // three digits, the '7' stays apart
}

TEST(BXPropertyListReaderTest, ACollectionThatHoldsItselfIsDescribedButNotWritten) {
    // The same array twice is no cycle; the dictionary inside the array inside itself is.
    auto shared = BXArray::arrayWithStrings({"a"});
    auto outer = BXMutableDictionary::dictionary();
    auto inner = BXMutableArray::arrayWithCapacity(3);
    inner->addObject(shared);
    inner->addObject(shared);
    outer->setObject(inner, "inner");
    // An array holding containers is spread over lines indented by four spaces a level, while (a)
    // stays on one line. The shared array is written out twice.
    EXPECT_EQ(BXPropertyListText(outer), "{\n    inner = (\n        (a),\n        (a)\n    );\n}");
    inner->addObject(outer);
    // A description has to come to an end, so it marks the point of return with <cycle>. The
    // writer throws instead, as no text could read back as such a collection.
    EXPECT_NE(outer->description()->view().find("<cycle>"), std::string_view::npos);
    EXPECT_THROW(BXPropertyListText(outer), BXException);
    inner->removeLastObject();  // no cycle left to leak
}

struct EscapeCase {
    const char* text;
    // A std::string, not a C string, since an expected value may hold a zero byte: the octal case
    // is four bytes long and ends in one.
    std::string expected;
};

class DecodesEscapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(DecodesEscapes, Case) {
    Ref<BXObject> plist = BXPropertyListFromString(GetParam().text);
    auto s = BXCast<BXString>(plist);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->utf8(), GetParam().expected);
}

// Octal codes traced: \0012 is code 1 and then '2'; \18 stops before the 8, which is no octal
// digit; \3777 is 0377, or U+00FF, and then '7'. \400 would exceed 0377, so it ends after \40, a
// space, and leaves '0'; \777 likewise gives '?' and '7'.
INSTANTIATE_TEST_SUITE_P(BXPropertyListReaderTest, DecodesEscapes, testing::Values(
    EscapeCase{R"("\U00e9\u20AC")", "é€"},
    EscapeCase{R"("\U41B")", "Л"},                         // up to four digits: U+041B
    EscapeCase{R"("\U41.")", "A."},                       // fewer digits end at a non-digit
    EscapeCase{R"("\Ud83d\Ude00")", "😀"},                // a surrogate pair is one character
    EscapeCase{R"("\Ud83dx")", "\xEF\xBF\xBDx"},          // a lone surrogate is U+FFFD
    EscapeCase{R"("\101\351\0")", std::string("A\xC3\xA9\0", 4)},  // octal codes are characters
    EscapeCase{R"("\0012\18\3777")", "\x01" "2\x01" "8\xC3\xBF" "7"},  // at most three digits, octal ones
    EscapeCase{R"("\400\777")", " 0?7"},                   // and only while the code stays within 0377
    EscapeCase{R"("\a\b\f\v\r\q\"\\")", "\a\b\f\v\rq\"\\"}));

TEST(BXPropertyListReaderTest, ReadsUTF16AndEightBitText) {
    using namespace std::string_view_literals;
    struct {
        // A view made with the sv suffix keeps the zero bytes of UTF-16 text in its length; a C
        // string would end at the first one.
        std::string_view bytes;
        const char* expected;
    } cases[] = {
        {"\xFF\xFE{\0a\0=\0\"\0\xE9\0\"\0;\0}\0"sv, "é"},     // UTF-16, little-endian
        {"\xFE\xFF\0{\0a\0=\0\"\x20\xAC\0\"\0}"sv, "€"},      // UTF-16, big-endian, no final ';'
        {"\xEF\xBB\xBF{a = \"\xE2\x82\xAC\";}"sv, "€"},        // UTF-8 with a byte-order mark
        {"{a = \"caf\xE9\";}"sv, "café"},                       // not UTF-8: ISO 8859-1
    };
    for (const auto& c : cases) {
        Ref<BXObject> plist = BXPropertyListFromString(c.bytes);
        auto d = BXCast<BXDictionary>(plist);
        ASSERT_TRUE(d) << c.expected;
        ASSERT_TRUE(d->stringForKey("a")) << c.expected;
        // Whatever the encoding of the input, utf8() gives UTF-8, so the four cases compare in the
        // same way.
        EXPECT_EQ(d->stringForKey("a")->utf8(), c.expected);
    }
}

TEST(BXPropertyListReaderTest, AcceptsClassicLeniencies) {
    // A trailing comma in arrays, no ';' after the last entry, CRLF line ends, '+' in unquoted
    // strings, and a top level of bare entries read as a dictionary.
    Ref<BXObject> plist = BXPropertyListFromString("{\r\n list = (a, b,);\r\n sign = +1\r\n}");
    auto d = BXCast<BXDictionary>(plist);
    ASSERT_TRUE(d);
    // The comma after b adds no third, empty element.
    EXPECT_EQ(d->arrayForKey("list")->count(), 2u);
    EXPECT_EQ(d->stringForKey("sign")->utf8(), "+1");
    Ref<BXObject> entries = BXStr("a = b; \"c\" = (d);")->propertyList();
    auto bare = BXCast<BXDictionary>(entries);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->count(), 2u);
    EXPECT_TRUE(BXStr("()")->propertyList()->isEqual(BXArray::array()));
}

struct SyntaxErrorCase {
    const char* text;
    // The whole reason is compared: source name, line counted from 1, then the message.
    const char* reason;
};

class ReportsLineOfSyntaxError : public testing::TestWithParam<SyntaxErrorCase> {};

TEST_P(ReportsLineOfSyntaxError, Case) {
    try {
        // The second argument is the name put in front of the line number in the reason.
        BXPropertyListFromString(GetParam().text, "model.plist");
        FAIL() << "no error for " << GetParam().text;
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXParseErrorException));
        EXPECT_EQ(e.reason()->utf8(), GetParam().reason);
    }
}

INSTANTIATE_TEST_SUITE_P(BXPropertyListReaderTest, ReportsLineOfSyntaxError, testing::Values(
    SyntaxErrorCase{"{\n a = b;\n c = ;\n}", "model.plist:3: unexpected character ';'"},
    // A missing ';', ',' or '=' is reported on the line of the text before it.
    SyntaxErrorCase{"{\n a = b\n c = d; }", "model.plist:2: expected ';' after a dictionary value"},
    SyntaxErrorCase{"{\n a = b /* one\n two */\n c = d; }", "model.plist:2: expected ';' after a dictionary value"},
    SyntaxErrorCase{"(\n \"x\ny\"\n z)", "model.plist:3: expected ',' or ')' in an array"},
    SyntaxErrorCase{"{\n a\n b = c; }", "model.plist:2: expected '=' after a dictionary key"},
    // Lines go on counting through comments over several lines.
    SyntaxErrorCase{"/* one\n two */ {\n a = ; }", "model.plist:3: unexpected character ';'"},
    SyntaxErrorCase{"{ // one\n /* two\n\n three */ a = b;\n c = ; }", "model.plist:5: unexpected character ';'"},
    SyntaxErrorCase{"{ a = b; /* open\n\n", "model.plist:1: unterminated comment"},
    SyntaxErrorCase{"\n\n{ a = b;", "model.plist:3: unterminated dictionary"},
    SyntaxErrorCase{"(a, b", "model.plist:1: unterminated array"},
    SyntaxErrorCase{"\"abc", "model.plist:1: unterminated string"},
    SyntaxErrorCase{"<0g>", "model.plist:1: unexpected character 'g' in data"},
    SyntaxErrorCase{"<0>", "model.plist:1: odd number of hex digits in data"},
    SyntaxErrorCase{"(a) b", "model.plist:1: unexpected text after the property list"},
    SyntaxErrorCase{"", "model.plist:1: empty property list"},
    SyntaxErrorCase{"/* open", "model.plist:1: unterminated comment"},
    SyntaxErrorCase{"{\r\n a = b;\r\n c = \x01; }", "model.plist:3: unexpected character U+0001"},
    SyntaxErrorCase{"{ a = b;\n é = c; }", "model.plist:2: unexpected character 'é', expected a dictionary key"},
    SyntaxErrorCase{"(\n\"\\U\")", "model.plist:2: expected hex digits after \\U"},
    SyntaxErrorCase{"(a b)", "model.plist:1: expected ',' or ')' in an array"}));

TEST(BXPropertyListReaderTest, ReadsStringsFileFormat) {
    // In this format the outer braces are left out, and a key without '=' stands for itself:
    // alone; gives "alone" under the key "alone".
    Ref<BXDictionary> d = BXStr("/* header */\n\"greeting\" = \"hello\";\nalone;\n")->propertyListFromStringsFileFormat();
    EXPECT_EQ(d->stringForKey("greeting")->utf8(), "hello");
    EXPECT_EQ(d->stringForKey("alone")->utf8(), "alone");
    // Empty text is an empty table here, while BXPropertyListFromString reports it as an error.
    EXPECT_EQ(BXStr("")->propertyListFromStringsFileFormat()->count(), 0u);
    // The last entry needs its ';' in this format, unlike the last one inside the braces of a
    // dictionary.
    EXPECT_THROW(BXStr("a = b;\nc")->propertyListFromStringsFileFormat(), BXException);
}

TEST(BXPropertyListReaderTest, RefusesDeepNesting) {
    // Far beyond the limit: the reader has to answer with an exception, not run out of stack.
    std::string deep(10000, '(');
    EXPECT_THROW(BXPropertyListFromString(deep), BXException);
    // 513 levels read, the top one and 512 inside it, whether arrays or dictionaries nest.
    auto arrays = [](size_t levels) { return std::string(levels, '(') + std::string(levels, ')'); };
    // The innermost {} is a level too, so both loops start at 1: three levels give {a = {a =
    // {};};}.
    auto dictionaries = [](size_t levels) {
        std::string text;
        for (size_t i = 1; i < levels; ++i) text += "{a = ";
        text += "{}";
        for (size_t i = 1; i < levels; ++i) text += ";}";
        return text;
    };
    // The unary plus turns each lambda into a plain function pointer. Both then have the same
    // type, which the braced list needs.
    for (auto nested : {+arrays, +dictionaries}) {
        // Two levels, (()) or {a = {};}, are enough to show in a failure message which shape was
        // nested, without printing hundreds of brackets.
        SCOPED_TRACE(nested(2));
        EXPECT_NO_THROW(BXPropertyListFromString(nested(513)));
        EXPECT_THROW(BXPropertyListFromString(nested(514)), BXException);
    }
}

}  // namespace

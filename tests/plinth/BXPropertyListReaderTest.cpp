// BXPropertyListReaderTest.cpp - reading and writing the text property-list form.
#include "plinth/BXPropertyList.h"
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

namespace {

TEST(BXPropertyListReaderTest, ReadsEveryKindOfValue) {
    Ref<BXObject> plist = BXPropertyListFromString(R"({
        // a comment
        name = Employee; /* another */
        "quoted key" = "a \"b\"\n\U00e9\101";
        list = (one, "two", (three), {});
        bytes = <0001 ff>;
        empty = "";
    })");
    auto d = BXCast<BXDictionary>(plist);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->objectForKey("name")->isEqual(BXStr("Employee")));
    EXPECT_EQ(d->stringForKey("quoted key")->utf8(), "a \"b\"\n\xC3\xA9" "A");
    ASSERT_TRUE(d->arrayForKey("list"));
    EXPECT_EQ(d->arrayForKey("list")->count(), 4u);
    auto bytes = BXCast<BXData>(d->objectForKey("bytes"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->length(), 3u);
    EXPECT_EQ(bytes->bytes()[2], 0xff);
    EXPECT_EQ(d->stringForKey("empty")->utf8(), "");
}

TEST(BXPropertyListReaderTest, WrittenTextReadsBackEqual) {
    Ref<BXObject> original = BXPropertyListFromString(
        R"({ a = "x y"; b = (1, 2, { c = "\\q\t"; }); d = <deadbeef 01>; "e f" = (); g = {}; h = "é"; })");
    std::string text = BXPropertyListText(original);
    Ref<BXObject> again = BXPropertyListFromString(text);
    EXPECT_TRUE(original->isEqual(again)) << text;
}

struct SyntaxErrorCase {
    const char* text;
    const char* reason;
};

class ReportsLineOfSyntaxError : public testing::TestWithParam<SyntaxErrorCase> {};

TEST_P(ReportsLineOfSyntaxError, Case) {
    try {
        BXPropertyListFromString(GetParam().text, "model.plist");
        FAIL() << "no error for " << GetParam().text;
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXParseErrorException));
        EXPECT_EQ(e.reason()->utf8(), GetParam().reason);
    }
}

INSTANTIATE_TEST_SUITE_P(BXPropertyListReaderTest, ReportsLineOfSyntaxError, testing::Values(
    SyntaxErrorCase{"{\n a = b;\n c = ;\n}", "model.plist:3: unexpected character ';'"},
    SyntaxErrorCase{"{\n a = b\n c = d; }", "model.plist:3: expected ';' after a dictionary value"},
    SyntaxErrorCase{"\n\n{ a = b;", "model.plist:3: unterminated dictionary"},
    SyntaxErrorCase{"(a, b", "model.plist:1: unterminated array"},
    SyntaxErrorCase{"\"abc", "model.plist:1: unterminated string"},
    SyntaxErrorCase{"<0g>", "model.plist:1: unexpected character 'g' in data"},
    SyntaxErrorCase{"<0>", "model.plist:1: odd number of hex digits in data"},
    SyntaxErrorCase{"(a) b", "model.plist:1: unexpected text after the property list"},
    SyntaxErrorCase{"", "model.plist:1: empty property list"},
    SyntaxErrorCase{"/* open", "model.plist:1: unterminated comment"}));

TEST(BXPropertyListReaderTest, ReadsStringsFileFormat) {
    Ref<BXDictionary> d = BXPropertyListFromStringsFileFormat("\"greeting\" = \"hello\";\nalone;\n");
    EXPECT_EQ(d->stringForKey("greeting")->utf8(), "hello");
    EXPECT_EQ(d->stringForKey("alone")->utf8(), "alone");
}

TEST(BXPropertyListReaderTest, RefusesDeepNesting) {
    std::string deep(10000, '(');
    EXPECT_THROW(BXPropertyListFromString(deep), BXException);
}

}  // namespace

// MWDefinitionScannerTest.cpp - the tokens of definition and qualifier-format text.
#include "model/internal/MWDefinitionScanner.h"

#include "plinth/BXString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using internal::MWDefinitionScanner;
using internal::MWDefinitionTokenKind;

std::string utf8(std::u32string_view text) { return BXString::stringWithCharacters(text.data(), text.size())->utf8(); }

// A compact picture of the tokens: [word], {%x} for a directive, <' and '> around a literal,
// {''} for a doubled quote in one, other characters as they are, and "(open)" when the text
// ends inside a literal.
std::string tokens(std::u32string_view text, bool readsDirectives) {
    MWDefinitionScanner scanner(text, readsDirectives);
    std::string out;
    for (auto token = scanner.next(); token.kind != MWDefinitionTokenKind::End; token = scanner.next()) {
        const std::string c = utf8(std::u32string_view(&token.character, 1));
        switch (token.kind) {
        case MWDefinitionTokenKind::Character: out += c; break;
        case MWDefinitionTokenKind::Word: out += "[" + utf8(token.word) + "]"; break;
        case MWDefinitionTokenKind::Directive: out += "{%" + c + "}"; break;
        case MWDefinitionTokenKind::LiteralStart: out += "<" + c; break;
        case MWDefinitionTokenKind::QuoteInLiteral: out += "{" + c + c + "}"; break;
        case MWDefinitionTokenKind::LiteralEnd: out += c + ">"; break;
        case MWDefinitionTokenKind::End: break;
        }
    }
    if (scanner.quote()) out += "(open)";
    return out;
}

TEST(MWDefinitionScannerTest, SplitsTextIntoWordsLiteralsDirectivesAndCharacters) {
    struct Case {
        std::u32string text;
        bool readsDirectives;
        std::string expected;
    };
    const Case cases[] = {
        {U"salary * 12", false, "[salary] * [12]"},
        {U"toDepartment.toLocation.city || ', '", false, "[toDepartment.toLocation.city] || <', '>"},
        {U"#a$b _x", false, "[#a$b] [_x]"},
        {U"\u00e9t\u00e9+1", false, "[\u00e9t\u00e9]+[1]"},
        // Inside literals there are no words, a doubled quote stays inside, the other quote is a character.
        {U"'it''s name' x", false, "<'it{''}s name'> [x]"},
        {U"\"a'b\"", false, "<\"a'b\">"},
        {U"''''", false, "<'{''}'>"},
        // A backslash takes the next character as it is, and a final one is dropped.
        {U"a\\'b\\", false, "[a]'[b]"},
        {U"\\%d", true, "%[d]"},
        // Directives only in formats, inside literals too; a final "%" is dropped.
        {U"%A = %@ and '%s%%' < 50%", true, "{%A} = {%@} [and] <'{%s}{%%}'> < [50]"},
        {U"50%d", false, "[50]%[d]"},
        {U"%'", true, "{%'}"},
        {U"name = 'abc", false, "[name] = <'abc(open)"},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens(c.text, c.readsDirectives), c.expected) << utf8(c.text);
}

}  // namespace

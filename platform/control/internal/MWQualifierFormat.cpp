// MWQualifierFormat.cpp - the parser and the value printer of the qualifier text form.
//
// Grammar (keywords and word operators in any case; the full description with examples is in
// docs/ARCHITECTURE.md, "Qualifiers"):
//
//   qualifier  := or
//   or         := and { "or" and }                 a chain of two or more is one MWOrQualifier
//   and        := not { "and" not }                a chain of two or more is one MWAndQualifier
//   not        := "not" not | primary
//   primary    := "(" or ")" | comparison          parentheses make no node of their own
//   comparison := key operator ( value | key )     a key on the right is a key comparison
//   key        := key path | %@ | %s               the argument of a directive is a string
//   operator   := = == != <> < <= > >= like caseInsensitiveLike | name:
//   value      := 'text' | "text" | number | nil | null | true | false | %@ %s %d %i %f
//
// Integers become int, long long or unsigned long long numbers; other numbers exact decimals.
// A key path is words joined by dots; a word starts with a letter, "_", "$", "@" or a non-ASCII
// character and goes on with those and digits. Inside quotes a backslash takes the next character
// literally (\n, \t and \r stand for line end, tab and return), "%%" is a percent sign and a
// directive is replaced by the text of its argument. Directives take the arguments in order;
// every argument must be used.
//
// The parser is a recursive descent over a one-token lookahead. Tokens are lexed on demand, so
// directives consume their arguments in the order they appear in the text.
#include "control/internal/MWQualifierFormat.h"

#include "control/MWNull.h"
#include "control/MWQualifier.h"
#include "plinth/BXArray.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"
#include "plinth/BXString.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace internal {

namespace {

// Deeper nesting than this is refused rather than risking the stack.
constexpr unsigned MaximumNesting = 200;

bool isWordStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c == '@' || c >= 0x80;
}
bool isWordCharacter(unsigned char c) { return isWordStart(c) || (c >= '0' && c <= '9') || c == '.'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Words the grammar gives a meaning of its own; none of them can be written as a key.
bool isReservedWord(std::string_view word) {
    for (std::string_view reserved : {"and", "or", "not", "like", "caseInsensitiveLike", "nil", "null", "true", "false"})
        if (equalsIgnoringCase(word, reserved)) return true;
    return false;
}

// A key that the lexer reads back as one word: no empty component, no reserved word.
bool isValidKeyPath(std::string_view key) {
    if (key.empty() || !isWordStart(static_cast<unsigned char>(key.front())) || isReservedWord(key)) return false;
    bool componentStart = true;
    for (char c : key) {
        if (!isWordCharacter(static_cast<unsigned char>(c))) return false;
        if (c == '.' && componentStart) return false;
        componentStart = c == '.';
    }
    return !componentStart;
}

// Numbers are read in the C locale whatever the process has set.
double readDouble(const std::string& text) {
    static locale_t const cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

void appendReal(std::string& out, double value) {
    // Infinities have no literal of their own; an exponent beyond any double reads back as one.
    if (std::isinf(value)) {
        out += value < 0 ? "-1e999" : "1e999";
        return;
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    out += text;
    // Keep a real a real when read back: "2" would come back as an integer.
    if (text.find_first_of(".en") == std::string_view::npos) out += ".0";
}

void appendInteger(std::string& out, const BXNumber* number) {
    char buffer[32];
    auto result = number->isUnsigned() ? std::to_chars(buffer, buffer + sizeof buffer, number->unsignedLongLongValue())
                                       : std::to_chars(buffer, buffer + sizeof buffer, number->longLongValue());
    out.append(buffer, result.ptr);
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '\'';
    for (char c : text) {
        switch (c) {
        case '\'': out += "\\'"; break;
        case '\\': out += "\\\\"; break;
        case '%': out += "%%"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    out += '\'';
}

// The text a directive puts inside quotes.
std::string argumentText(const BXObject* argument, char conversion) {
    std::string text;
    if (auto string = BXCast<const BXString>(argument)) return string->utf8();
    if (auto number = BXCast<const BXNumber>(argument)) {
        if (conversion == 'f') appendReal(text, number->doubleValue());
        else if (conversion == 'd' || conversion == 'i') text = std::to_string(number->longLongValue());
        else text = number->stringValue()->utf8();
        return text;
    }
    return argument->description()->utf8();
}

enum class TokenKind : unsigned char { End, Word, Selector, String, Number, Symbol, LeftParen, RightParen, Directive };

struct Token {
    TokenKind kind = TokenKind::End;
    size_t start = 0;        // byte offsets in the text
    size_t end = 0;
    Ref<BXObject> value;     // String and Number: the literal; Directive: its argument
    size_t argumentIndex = 0;  // Directive: which argument, from 1
    char conversion = 0;     // Directive: the conversion character
};

class QualifierParser {
public:
    QualifierParser(std::string_view text, const BXArray* arguments) : _text(text), _arguments(arguments) {}

    Ref<MWQualifier> parse() {
        size_t i = 0;
        while (i < _text.size() && isSpace(_text[i])) ++i;
        Ref<MWQualifier> result;
        if (i < _text.size()) {
            advance();
            result = parseOr();
            if (_token.kind != TokenKind::End) fail(_token.start, "unexpected token " + tokenText(_token));
        }
        size_t given = _arguments ? _arguments->count() : 0;
        if (_argumentsUsed < given)
            BXException::raise(BXParseErrorException, "too many arguments (%u given, %u used) for qualifier \"%s\"",
                               given, _argumentsUsed, _text);
        return result;
    }

private:
    // ---- errors

    // Positions count characters from 1, as a person reads the text.
    size_t characterPosition(size_t byteOffset) const {
        size_t position = 1;
        for (size_t i = 0; i < byteOffset && i < _text.size(); ++i)
            if ((static_cast<unsigned char>(_text[i]) & 0xC0) != 0x80) ++position;
        return position;
    }

    [[noreturn]] void fail(size_t byteOffset, const std::string& problem) const {
        size_t position = characterPosition(byteOffset);
        auto userInfo = BXMutableDictionary::dictionary();
        userInfo->setObject(BXNumber::numberWithUnsignedLongLong(position), "position");
        BXException::raiseWithReason(
            BXParseErrorException, BXFormat("%s at position %u in qualifier \"%s\"", problem, position, _text), userInfo);
    }

    std::string tokenText(const Token& token) const {
        if (token.kind == TokenKind::End) return "end of text";
        std::string_view text = _text.substr(token.start, token.end - token.start);
        // Long tokens (strings, mostly) are cut at a character boundary.
        if (text.size() > 40) {
            size_t cut = 40;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            return "\"" + std::string(text.substr(0, cut)) + "...\"";
        }
        return "\"" + std::string(text) + "\"";
    }

    [[noreturn]] void failExpected(const char* what) const {
        fail(_token.start, std::string("expected ") + what + ", found " + tokenText(_token));
    }

    // ---- lexing

    void advance() { _token = lex(); }

    Token lex() {
        while (_position < _text.size() && isSpace(_text[_position])) ++_position;
        Token token;
        token.start = _position;
        if (_position >= _text.size()) {
            token.end = _position;
            return token;
        }
        char c = _text[_position];
        if (c == '(' || c == ')') {
            token.kind = c == '(' ? TokenKind::LeftParen : TokenKind::RightParen;
            token.end = ++_position;
        } else if (c == '\'' || c == '"') {
            lexString(token, c);
        } else if (c == '%') {
            lexDirective(token);
        } else if (isDigit(c) || (c == '-' && _position + 1 < _text.size() && isDigit(_text[_position + 1]))) {
            lexNumber(token);
        } else if (c == '=' || c == '!' || c == '<' || c == '>') {
            lexSymbol(token);
        } else if (isWordStart(static_cast<unsigned char>(c))) {
            lexWord(token);
        } else {
            unsigned char u = static_cast<unsigned char>(c);
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", u);
            std::string shown = u >= 0x20 && u < 0x7F ? "\"" + std::string(1, c) + "\"" : std::string(code);
            fail(_position, "unexpected character " + shown);
        }
        return token;
    }

    void lexSymbol(Token& token) {
        std::string_view rest = _text.substr(_position);
        size_t length = 1;
        if (rest.starts_with("==") || rest.starts_with("!=") || rest.starts_with("<>") || rest.starts_with("<=") ||
            rest.starts_with(">="))
            length = 2;
        else if (rest.front() == '!')
            fail(_position, "unexpected character \"!\"");
        token.kind = TokenKind::Symbol;
        _position += length;
        token.end = _position;
    }

    void lexWord(Token& token) {
        while (_position < _text.size() && isWordCharacter(static_cast<unsigned char>(_text[_position]))) ++_position;
        token.kind = TokenKind::Word;
        if (_position < _text.size() && _text[_position] == ':') {
            ++_position;
            token.kind = TokenKind::Selector;
        }
        token.end = _position;
    }

    void lexNumber(Token& token) {
        size_t i = _position;
        if (_text[i] == '-') ++i;
        while (i < _text.size() && isDigit(_text[i])) ++i;
        bool real = false;
        if (i + 1 < _text.size() && _text[i] == '.' && isDigit(_text[i + 1])) {
            real = true;
            i += 2;
            while (i < _text.size() && isDigit(_text[i])) ++i;
        }
        if (i < _text.size() && (_text[i] == 'e' || _text[i] == 'E')) {
            size_t j = i + 1;
            if (j < _text.size() && (_text[j] == '+' || _text[j] == '-')) ++j;
            if (j < _text.size() && isDigit(_text[j])) {
                real = true;
                i = j;
                while (i < _text.size() && isDigit(_text[i])) ++i;
            }
        }
        if (i < _text.size() && isWordCharacter(static_cast<unsigned char>(_text[i]))) {
            size_t end = i;
            while (end < _text.size() && isWordCharacter(static_cast<unsigned char>(_text[end]))) ++end;
            fail(_position, "invalid number \"" + std::string(_text.substr(_position, end - _position)) + "\"");
        }
        std::string text(_text.substr(_position, i - _position));
        token.kind = TokenKind::Number;
        token.value = Ref<BXObject>(numberFromText(text, real));
        _position = i;
        token.end = i;
    }

    // Integers that fit become int, long long or unsigned long long numbers; every other number
    // (a fraction, an exponent, a huge integer) becomes an exact decimal number, or a double when
    // it is beyond the decimal range.
    static Ref<BXNumber> numberFromText(const std::string& text, bool real) {
        if (!real) {
            const char* first = text.data();
            const char* last = first + text.size();
            long long value = 0;
            if (std::from_chars(first, last, value).ec == std::errc())
                return value >= INT32_MIN && value <= INT32_MAX ? BXNumber::numberWithInt(static_cast<int>(value))
                                                               : BXNumber::numberWithLongLong(value);
            unsigned long long unsignedValue = 0;
            if (text.front() != '-' && std::from_chars(first, last, unsignedValue).ec == std::errc())
                return BXNumber::numberWithUnsignedLongLong(unsignedValue);
        }
        if (Ref<BXDecimalNumber> decimal = BXDecimalNumber::decimalNumberWithString(text)) return decimal;
        return BXNumber::numberWithDouble(readDouble(text));
    }

    void lexString(Token& token, char quote) {
        size_t open = _position++;
        std::string value;
        for (;;) {
            if (_position >= _text.size()) fail(open, "unterminated string");
            char c = _text[_position++];
            if (c == quote) break;
            if (c == '\\') {
                if (_position >= _text.size()) fail(open, "unterminated string");
                char escaped = _text[_position++];
                value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
            } else if (c == '%') {
                size_t directive = _position - 1;
                if (_position >= _text.size()) fail(directive, "unknown directive \"%\"");
                char conversion = _text[_position++];
                if (conversion == '%') {
                    value += '%';
                    continue;
                }
                checkConversion(directive, conversion);
                size_t index = 0;
                value += argumentText(takeArgument(directive, conversion, index), conversion);
            } else {
                value += c;
            }
        }
        token.kind = TokenKind::String;
        token.value = Ref<BXObject>(BXStr(value));
        token.end = _position;
    }

    void lexDirective(Token& token) {
        size_t directive = _position++;
        if (_position >= _text.size()) fail(directive, "unknown directive \"%\"");
        char conversion = _text[_position++];
        if (conversion == '%') fail(directive, "unexpected token \"%%\" outside a string");
        checkConversion(directive, conversion);
        token.kind = TokenKind::Directive;
        token.conversion = conversion;
        token.value = takeArgument(directive, conversion, token.argumentIndex);
        token.end = _position;
    }

    void checkConversion(size_t directive, char conversion) const {
        if (conversion == '@' || conversion == 's' || conversion == 'd' || conversion == 'i' || conversion == 'f') return;
        std::string shown = "%";
        size_t end = directive + 1;
        // Show the whole character after the percent sign, also when it is not ASCII.
        do shown += _text[end++];
        while (end < _text.size() && (static_cast<unsigned char>(_text[end]) & 0xC0) == 0x80);
        fail(directive, "unknown directive \"" + shown + "\"");
    }

    // The next argument, checked against the directive that takes it.
    BXObject* takeArgument(size_t directive, char conversion, size_t& index) {
        if (!_arguments || _argumentsUsed >= _arguments->count())
            fail(directive, BXFormat("missing argument for directive \"%%%c\"", conversion));
        index = ++_argumentsUsed;
        BXObject* argument = _arguments->objectAtIndex(index - 1);
        if (conversion == 's' && !BXCast<BXString>(argument))
            fail(directive, BXFormat("argument %u for directive \"%%s\" is not a string", index));
        if ((conversion == 'd' || conversion == 'i' || conversion == 'f') && !BXCast<BXNumber>(argument))
            fail(directive, BXFormat("argument %u for directive \"%%%c\" is not a number", index, conversion));
        return argument;
    }

    // ---- parsing

    bool atKeyword(std::string_view keyword) const {
        return _token.kind == TokenKind::Word && equalsIgnoringCase(word(_token), keyword);
    }
    std::string_view word(const Token& token) const { return _text.substr(token.start, token.end - token.start); }

    void enter() {
        if (++_depth > MaximumNesting) fail(_token.start, "qualifier nested too deeply");
    }

    Ref<MWQualifier> parseOr() {
        Ref<MWQualifier> first = parseAnd();
        if (!atKeyword("or")) return first;
        auto members = BXMutableArray::array();
        members->addObject(first);
        while (atKeyword("or")) {
            advance();
            members->addObject(parseAnd());
        }
        return MWOrQualifier::qualifierWithQualifierArray(members);
    }

    Ref<MWQualifier> parseAnd() {
        Ref<MWQualifier> first = parseNot();
        if (!atKeyword("and")) return first;
        auto members = BXMutableArray::array();
        members->addObject(first);
        while (atKeyword("and")) {
            advance();
            members->addObject(parseNot());
        }
        return MWAndQualifier::qualifierWithQualifierArray(members);
    }

    Ref<MWQualifier> parseNot() {
        if (!atKeyword("not")) return parsePrimary();
        enter();
        advance();
        Ref<MWQualifier> inner = parseNot();
        --_depth;
        return MWNotQualifier::qualifierWithQualifier(inner);
    }

    Ref<MWQualifier> parsePrimary() {
        if (_token.kind != TokenKind::LeftParen) return parseComparison();
        enter();
        advance();
        Ref<MWQualifier> inner = parseOr();
        if (_token.kind != TokenKind::RightParen) failExpected("\")\"");
        advance();
        --_depth;
        return inner;
    }

    Ref<MWQualifier> parseComparison() {
        Ref<BXString> key = parseKey();
        advance();
        BXSelector selector = parseOperator();
        advance();
        Ref<MWQualifier> result;
        auto keyValue = [&](BXObject* value) {
            result = Ref<MWQualifier>(MWKeyValueQualifier::qualifierWithKey(key->view(), selector, value));
        };
        switch (_token.kind) {
        case TokenKind::String:
        case TokenKind::Number: keyValue(_token.value); break;
        case TokenKind::Directive: keyValue(directiveValue(_token)); break;
        case TokenKind::Word: {
            std::string_view text = word(_token);
            if (equalsIgnoringCase(text, "nil") || equalsIgnoringCase(text, "null"))
                keyValue(MWNull::null());
            else if (equalsIgnoringCase(text, "true") || equalsIgnoringCase(text, "false"))
                keyValue(BXNumber::numberWithBool(equalsIgnoringCase(text, "true")));
            else if (isReservedWord(text))
                failExpected("a value or a key");
            else
                result = Ref<MWQualifier>(
                    MWKeyComparisonQualifier::qualifierWithLeftKey(key->view(), selector, checkedKeyPath(text)));
            break;
        }
        default: failExpected("a value or a key");
        }
        advance();
        return result;
    }

    std::string_view checkedKeyPath(std::string_view text) const {
        if (!isValidKeyPath(text)) fail(_token.start, "invalid key path \"" + std::string(text) + "\"");
        return text;
    }

    Ref<BXString> parseKey() {
        if (_token.kind == TokenKind::Word && !isReservedWord(word(_token))) return BXStr(checkedKeyPath(word(_token)));
        if (_token.kind == TokenKind::Directive && (_token.conversion == '@' || _token.conversion == 's')) {
            auto key = BXCast<BXString>(_token.value);
            if (!key) fail(_token.start, BXFormat("argument %u for a key is not a string", _token.argumentIndex));
            if (!isValidKeyPath(key->view()))
                fail(_token.start, BXFormat("argument %u is not a valid key path: \"%@\"", _token.argumentIndex, key));
            return key;
        }
        failExpected("a key");
    }

    BXSelector parseOperator() {
        std::string_view text = word(_token);
        if (_token.kind == TokenKind::Selector && text.find('.') != std::string_view::npos)
            fail(_token.start, "invalid operator \"" + std::string(text) + "\"");
        if (_token.kind == TokenKind::Symbol || _token.kind == TokenKind::Selector ||
            (_token.kind == TokenKind::Word &&
             (equalsIgnoringCase(text, "like") || equalsIgnoringCase(text, "caseInsensitiveLike"))))
            return MWQualifier::operatorSelectorForString(text);
        failExpected("an operator");
    }

    static Ref<BXObject> directiveValue(const Token& token) {
        auto number = BXCast<BXNumber>(token.value);
        if (token.conversion == 'f') return BXNumber::numberWithDouble(number->doubleValue());
        if (token.conversion == 'd' || token.conversion == 'i') {
            if (number->isUnsigned()) return BXNumber::numberWithUnsignedLongLong(number->unsignedLongLongValue());
            long long value = number->longLongValue();
            return value >= INT32_MIN && value <= INT32_MAX ? BXNumber::numberWithInt(static_cast<int>(value))
                                                           : BXNumber::numberWithLongLong(value);
        }
        return token.value;
    }

    std::string_view _text;
    const BXArray* _arguments;
    size_t _argumentsUsed = 0;
    size_t _position = 0;  // the next byte to lex
    Token _token;          // the lookahead
    unsigned _depth = 0;
};

}  // namespace

Ref<MWQualifier> MWParseQualifierFormat(std::string_view text, const BXArray* arguments) {
    return QualifierParser(text, arguments).parse();
}

void MWAppendQualifierValue(std::string& out, const BXObject* value) {
    if (MWIsNull(value)) {
        out += "nil";
    } else if (auto string = BXCast<const BXString>(value)) {
        appendQuoted(out, string->view());
    } else if (auto number = BXCast<const BXNumber>(value)) {
        if (number->objCType() == 'B' || number == BXNumber::numberWithBool(number->boolValue()).get())
            out += number->boolValue() ? "true" : "false";
        else if (BXCast<const BXDecimalNumber>(number) && !BXCast<const BXDecimalNumber>(number)->isNotANumber())
            out += number->stringValue()->utf8();  // exact digits, read back as a decimal number
        else if (number->isFloatingPoint()) {
            // A negative zero (a literal such as -1e-400 underflows to one) prints as "0.0": "-0.0"
            // would read back as the decimal zero, which has no sign, and print differently.
            double real = number->doubleValue();
            appendReal(out, real == 0 ? 0.0 : real);
        } else appendInteger(out, number);
    } else {
        appendQuoted(out, value->description()->utf8());
    }
}

}  // namespace internal

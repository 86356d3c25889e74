// BXPropertyListReader.cpp - a recursive-descent reader of the text property-list form.
//
// The text is first brought to UTF-8: a UTF-16 file (marked by its byte-order mark) is
// converted, and text that is not valid UTF-8 is taken as ISO 8859-1, one character per byte,
// so that every string the reader makes holds valid UTF-8. Errors name the source and the line.
#include "plinth/BXPropertyList.h"

#include "plinth/BXArray.h"
#include "plinth/BXData.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"
#include "plinth/internal/BXFileWriting.h"
#include "plinth/internal/BXUTF8.h"

#include <cstdio>
#include <optional>

namespace {

// Bounds the recursion, so that deeply nested text ends in a parse error and not in an exhausted
// stack. The outermost value has depth 0 and each container adds one: 513 nested "(" are accepted,
// the 514th fails.
constexpr unsigned MaximumDepth = 512;

bool isUnquotedCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

// Answers -1 for anything but a hex digit; the callers use that to detect the end of an escape or
// a bad character in data.
int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text as UTF-8 (see the file comment); answers nothing when `text` needs no conversion.
std::optional<std::string> convertedToUTF8(std::string_view text) {
    // Only the byte-order mark identifies UTF-16. The bytes FE FF 00 41 and FF FE 41 00 both give
    // the unit 0x0041, "A"; an odd byte at the end is dropped.
    bool bigEndian = text.starts_with("\xFE\xFF");
    if (bigEndian || text.starts_with("\xFF\xFE")) {
        std::u16string units;
        for (size_t i = 2; i + 1 < text.size(); i += 2) {
            auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
            units.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
        }
        return BXString::stringWithUTF16(units)->utf8();
    }
    // The common case, in which the caller's text is read in place without a copy.
    if (internal::BXIsValidUTF8(text)) return std::nullopt;
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    // ISO 8859-1 codes equal the first 256 Unicode code points, so byte E9 becomes U+00E9, stored
    // as C3 A9.
    for (unsigned char c : text) internal::BXAppendUTF8(out, c);
    return out;
}

// A character for an error message: printable ones quoted, others as their code point.
std::string describeCharacter(std::string_view text, size_t position) {
    size_t end = position;
    // Decoding moves `end` past the character, so the quoted text below holds all bytes of a
    // multi-byte character.
    char32_t c = internal::BXDecodeUTF8(text, end);
    if (c < 0x20 || c == 0x7F) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
        return buffer;
    }
    return "'" + std::string(text.substr(position, end - position)) + "'";
}

// Reads one text from front to back with a single position and line counter. readValue looks at
// one character to choose the form, and readEntries and readArray call it again for nested values.
// Any error raises through fail, so a partly built result is never answered. The reader keeps
// views of the text and the source name, so both must outlive it, and it must not be copied or
// moved, since `_text` may point into its own `_converted`.
class Reader {
public:
    Reader(std::string_view text, std::string_view source) : _source(source) {
        _converted = convertedToUTF8(text);
        _text = _converted ? std::string_view(*_converted) : text;
        if (_text.starts_with("\xEF\xBB\xBF")) _position = 3;  // byte-order mark
    }

    Ref<BXObject> readDocument() {
        skipSpace();
        if (atEnd()) fail("empty property list");
        // A top level of `key = value;` entries without braces is a strings file.
        size_t mark = _position;
        unsigned markLine = _line;
        // Looks ahead by reading one string and then rewinding. `a = 1;` and `"a";` go on to
        // readEntries, while a lone `hello` is read again as a string value. Position and line go
        // back together, or later errors would name wrong lines.
        if (peek() == '"' || isUnquotedCharacter(static_cast<unsigned char>(peek()))) {
            readString();
            skipSpace();
            bool entries = !atEnd() && (peek() == '=' || peek() == ';');
            _position = mark;
            _line = markLine;
            if (entries) return readEntries(0, '\0');
        }
        Ref<BXObject> value = readValue(0);
        skipSpace();
        if (!atEnd()) fail("unexpected text after the property list");
        return value;
    }

    Ref<BXDictionary> readStringsFile() {
        // Text with nothing but space and comments gives an empty dictionary here, whereas
        // readDocument rejects it.
        skipSpace();
        return readEntries(0, '\0');
    }

private:
    [[noreturn]] void fail(std::string_view message) {
        BXException::raise(BXParseErrorException, "%s:%u: %s", _source, _line, message);
    }

    // An error that belongs to another line than the reading position: where an unterminated
    // string, array, dictionary or comment opens, or where the text before a missing ';', ',' or
    // '=' ends (as a compiler reports a missing ';'), not where the next token happens to start.
    [[noreturn]] void failAt(unsigned line, std::string_view message) {
        _line = line;
        fail(message);
    }

    bool atEnd() const { return _position >= _text.size(); }
    char peek() const { return _text[_position]; }
    // Like peek, needs a character to be there, so callers test atEnd first. Lines are counted
    // only here: code that moves `_position` directly may step only over characters known not to
    // be newlines.
    char next() {
        char c = _text[_position++];
        if (c == '\n') ++_line;
        return c;
    }

    void skipSpace() {
        while (!atEnd()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                next();
            } else if (c == '/' && _position + 1 < _text.size() && _text[_position + 1] == '/') {
                while (!atEnd() && peek() != '\n') next();
            } else if (c == '/' && _position + 1 < _text.size() && _text[_position + 1] == '*') {
                unsigned startLine = _line;
                _position += 2;
                for (;;) {
                    if (atEnd()) failAt(startLine, "unterminated comment");
                    if (peek() == '*' && _position + 1 < _text.size() && _text[_position + 1] == '/') {
                        _position += 2;
                        break;
                    }
                    next();
                }
            } else {
                return;
            }
        }
    }

    // `depth` is the number of containers around this value; the containers pass on their own
    // depth plus one.
    Ref<BXObject> readValue(unsigned depth) {
        if (depth > MaximumDepth) fail("property list nested too deeply");
        skipSpace();
        if (atEnd()) fail("unexpected end of text, expected a value");
        char c = peek();
        if (c == '{') {
            next();
            return readEntries(depth + 1, '}');
        }
        if (c == '(') {
            next();
            return readArray(depth + 1);
        }
        if (c == '<') {
            next();
            return readData();
        }
        if (c == '"' || isUnquotedCharacter(static_cast<unsigned char>(c))) return readString();
        fail("unexpected character " + describeCharacter(_text, _position));
    }

    // Dictionary entries up to `close` ('}' or, for a strings file, the end of the text).
    Ref<BXDictionary> readEntries(unsigned depth, char close) {
        auto dictionary = make<BXMutableDictionary>();
        // The opening brace was consumed just before, so this is still its line, kept for the
        // unterminated error.
        unsigned openLine = _line;
        for (;;) {
            skipSpace();
            if (atEnd()) {
                if (close == '\0') return dictionary;
                failAt(openLine, "unterminated dictionary");
            }
            if (peek() == close) {
                next();
                return dictionary;
            }
            char c = peek();
            if (c != '"' && !isUnquotedCharacter(static_cast<unsigned char>(c)))
                fail("unexpected character " + describeCharacter(_text, _position) + ", expected a dictionary key");
            Ref<BXString> key = readString();
            unsigned keyLine = _line;
            skipSpace();
            if (close == '\0' && !atEnd() && peek() == ';') {  // strings file: "key"; maps to itself
                next();
                dictionary->setObject(key, key.get());
                continue;
            }
            if (atEnd() || peek() != '=') failAt(keyLine, "expected '=' after a dictionary key");
            next();
            Ref<BXObject> value = readValue(depth);
            unsigned valueLine = _line;
            skipSpace();
            // The last ";" may be left out right before the closing brace, as in `{ a = 1 }`, or
            // at the end of a strings file; between two entries it is required.
            if (!atEnd() && peek() == ';') {
                next();
            } else if (atEnd() ? close != '\0' : peek() != close) {
                failAt(valueLine, "expected ';' after a dictionary value");
            }
            dictionary->setObject(value, key.get());
        }
    }

    Ref<BXArray> readArray(unsigned depth) {
        auto array = make<BXMutableArray>();
        unsigned openLine = _line;
        for (;;) {
            skipSpace();
            if (atEnd()) failAt(openLine, "unterminated array");
            // Also reached after a comma, so `(a, b,)` is accepted and holds two elements. `(,)`
            // fails in readValue, because a comma cannot start a value.
            if (peek() == ')') {
                next();
                return array;
            }
            array->addObject(readValue(depth));
            unsigned valueLine = _line;
            skipSpace();
            if (atEnd()) failAt(openLine, "unterminated array");
            if (peek() == ',') {
                next();
            } else if (peek() != ')') {
                failAt(valueLine, "expected ',' or ')' in an array");
            }
        }
    }

    Ref<BXData> readData() {
        std::vector<uint8_t> bytes;
        // The first digit of an unfinished byte, or -1 between bytes. Space and comments may stand
        // anywhere among the digits: `<0f 1a>` gives the bytes 15 and 26, while `<0f 1>` ends with
        // a digit left over and fails.
        int high = -1;
        for (;;) {
            skipSpace();
            if (atEnd()) fail("unterminated data");
            if (peek() == '>') {
                next();
                break;
            }
            int v = hexValue(static_cast<unsigned char>(peek()));
            if (v < 0) fail("unexpected character " + describeCharacter(_text, _position) + " in data");
            next();
            if (high < 0) {
                high = v;
            } else {
                bytes.push_back(static_cast<uint8_t>(high << 4 | v));
                high = -1;
            }
        }
        if (high >= 0) fail("odd number of hex digits in data");
        return make<BXData>(std::move(bytes));
    }

    Ref<BXString> readString() {
        // Callers have checked that the reading position holds a quote or an unquoted character,
        // so the unquoted form never comes out empty.
        if (peek() != '"') {
            size_t start = _position;
            while (!atEnd() && isUnquotedCharacter(static_cast<unsigned char>(peek()))) next();
            return BXStr(_text.substr(start, _position - start));
        }
        unsigned openLine = _line;
        next();
        std::string out;
        for (;;) {
            if (atEnd()) failAt(openLine, "unterminated string");
            // A newline inside quotes belongs to the string, and next still counts it; hence the
            // unterminated error needs `openLine`.
            char c = next();
            if (c == '"') break;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (atEnd()) failAt(openLine, "unterminated string");
            char e = next();
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'v': out.push_back('\v'); break;
            case 'U':
            case 'u': {
                char32_t code = readUnicodeEscape();
                // A UTF-16 surrogate pair spelled as two escapes is one character.
                if (code >= 0xD800 && code <= 0xDBFF && _text.substr(_position, 2) == "\\U") {
                    // When the second escape is not a low surrogate, the position returns here and
                    // the main loop reads that escape by itself: `\UD83D\U0041` gives U+FFFD and
                    // "A". A proper pair combines: `\UD83D\UDE00` is 0x10000 + (0x3D << 10) +
                    // 0x200 = U+1F600. The line needs no restoring, as an escape holds no newline.
                    size_t mark = _position;
                    _position += 2;
                    char32_t low = readUnicodeEscape();
                    if (low >= 0xDC00 && low <= 0xDFFF) code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    else _position = mark;
                }
                internal::BXAppendUTF8(out, code);  // a lone surrogate becomes U+FFFD
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // Up to three octal digits: a character code up to 0377. A digit that would
                    // take the code beyond is a character of its own, so "\400" is "\40" and '0'.
                    char32_t code = static_cast<char32_t>(e - '0');
                    // Each digit shifts the code by three bits: `\101` goes 1, 8, 65 and gives
                    // "A". The result is a character code and not a raw byte, so `\351` becomes
                    // U+00E9 and takes two bytes of UTF-8.
                    for (int i = 0; i < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++i) {
                        char32_t longer = code * 8 + static_cast<char32_t>(peek() - '0');
                        if (longer > 0377) break;
                        next();
                        code = longer;
                    }
                    internal::BXAppendUTF8(out, code);
                } else {
                    // For a multi-byte character this copies only the first byte; the main loop
                    // copies the others, so the character stays whole.
                    out.push_back(e);  // \" \\ and any other character stand for themselves
                }
            }
        }
        return BXStr(out);
    }

    // One to four hex digits after \U.
    char32_t readUnicodeEscape() {
        char32_t code = 0;
        int digits = 0;
        // Stops at the first character that is not a hex digit and leaves it in the text: `\U41g`
        // is "A" followed by "g". Four digits at most keep the code within 0xFFFF, which is why
        // larger characters need a surrogate pair.
        for (; digits < 4 && !atEnd(); ++digits) {
            int v = hexValue(static_cast<unsigned char>(peek()));
            if (v < 0) break;
            next();
            code = code << 4 | static_cast<char32_t>(v);
        }
        if (digits == 0) fail("expected hex digits after \\U");
        return code;
    }

    // Holds the text only when it had to be converted; `_text` then views this string, otherwise
    // the caller's.
    std::optional<std::string> _converted;
    std::string_view _text;
    std::string_view _source;
    // A byte offset into `_text`, not a count of characters.
    size_t _position = 0;
    // The line of the reading position, counted from 1; failAt overwrites it, which is harmless
    // because reading ends there.
    unsigned _line = 1;
};

}  // namespace

Ref<BXObject> BXPropertyListFromString(std::string_view text, std::string_view source) {
    return Reader(text, source).readDocument();
}

Ref<BXDictionary> BXPropertyListFromStringsFileFormat(std::string_view text, std::string_view source) {
    return Reader(text, source).readStringsFile();
}

Ref<BXObject> BXPropertyListWithContentsOfFile(std::string_view path) {
    // The path serves twice, as the name to open and as the source in syntax errors; with no
    // failure record passed, the reason for an unreadable file is lost.
    return BXPropertyListWithContentsOfFileAt(AT_FDCWD, path, path, nullptr);
}

Ref<BXObject> BXPropertyListWithContentsOfFileAt(int directory, std::string_view name, std::string_view source,
                                                 BXFileReadFailure* failure) {
    auto content = internal::BXReadFileAt(directory, name, failure);
    // An unreadable file answers none, but an empty one goes on to the parser and raises "empty
    // property list".
    if (!content) return nullptr;
    return BXPropertyListFromString(*content, source);
}

Ref<BXDictionary> BXDictionaryWithContentsOfFile(std::string_view path) {
    Ref<BXObject> plist = BXPropertyListWithContentsOfFile(path);
    // The whole file is parsed before its kind is checked, so a syntax error raises even if the
    // value would not have been a dictionary. A file of bare `key = value;` entries counts as a
    // dictionary too.
    return Ref<BXDictionary>(BXCast<BXDictionary>(plist));
}

// No source is passed, so errors begin with the default name, as in "string:3:".
Ref<BXObject> BXString::propertyList() const { return BXPropertyListFromString(_text); }

Ref<BXDictionary> BXString::propertyListFromStringsFileFormat() const {
    return BXPropertyListFromStringsFileFormat(_text);
}

Ref<BXDictionary> BXDictionary::dictionaryWithContentsOfFile(std::string_view path) {
    return BXDictionaryWithContentsOfFile(path);
}

Ref<BXArray> BXArray::arrayWithContentsOfFile(std::string_view path) {
    // A file in strings-file form parses as a dictionary and so answers none here.
    Ref<BXObject> plist = BXPropertyListWithContentsOfFile(path);
    return Ref<BXArray>(BXCast<BXArray>(plist));
}

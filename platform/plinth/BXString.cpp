// BXString.cpp - immutable Unicode strings and their mutable form.
#include "plinth/BXString.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/internal/BXUTF8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

BX_DEFINE_CLASS(BXString, BXObject)
BX_DEFINE_CLASS(BXMutableString, BXString)

using internal::BXAppendUTF8;
using internal::BXDecodeUTF8;
using internal::BXUTF8Offset;

size_t BXStringHash(std::string_view utf8) noexcept {
    // FNV-1a: stable across runs, so anything ordered by hash stays reproducible.
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : utf8) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return static_cast<size_t>(h);
}

Ref<BXString> BXString::stringWithCharacters(const char32_t* characters, size_t count) {
    std::string text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) BXAppendUTF8(text, characters[i]);
    return make<BXString>(std::move(text));
}

Ref<BXString> BXString::stringWithUTF16(std::u16string_view utf16) {
    std::string text;
    text.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        BXAppendUTF8(text, c);
    }
    return make<BXString>(std::move(text));
}

std::u16string BXString::utf16() const {
    std::u16string out;
    out.reserve(_text.size());
    for (size_t i = 0; i < _text.size();) {
        char32_t c = BXDecodeUTF8(_text, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::u32string BXString::characters() const {
    std::u32string out;
    out.reserve(_text.size());
    for (size_t i = 0; i < _text.size();) out.push_back(BXDecodeUTF8(_text, i));
    return out;
}

bool BXString::isASCII() const {
    return std::all_of(_text.begin(), _text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

size_t BXString::length() const { return isASCII() ? _text.size() : internal::BXUTF8Length(_text); }

char32_t BXString::characterAtIndex(size_t index) const {
    size_t offset = BXUTF8Offset(_text, index);
    if (offset >= _text.size())
        BXException::raise(BXRangeException, "%s: index %u beyond the end of a string of length %u",
                           "characterAtIndex:", index, length());
    return BXDecodeUTF8(_text, offset);
}

BXComparisonResult BXString::compare(const BXObject* other) const {
    const BXString* s = BXCast<const BXString>(other);
    if (!s)
        BXException::raise(BXInvalidArgumentException, "%s: cannot compare a string with %@", "compare:", other);
    int c = _text.compare(s->_text);
    return c < 0 ? BXOrderedAscending : c > 0 ? BXOrderedDescending : BXOrderedSame;
}

namespace {
char32_t foldCase(char32_t c) { return c < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(c))) : static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)); }

int caseInsensitiveOrder(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = foldCase(BXDecodeUTF8(a, i));
        char32_t y = foldCase(BXDecodeUTF8(b, j));
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string mapCase(std::string_view text, UChar32 (*map)(UChar32)) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) BXAppendUTF8(out, static_cast<char32_t>(map(static_cast<UChar32>(BXDecodeUTF8(text, i)))));
    return out;
}
}  // namespace

BXComparisonResult BXString::compare(const BXString* other, unsigned options) const {
    if (!other)
        BXException::raise(BXInvalidArgumentException, "%s: cannot compare a string with none", "compare:options:");
    int c = (options & BXCaseInsensitiveSearch) ? caseInsensitiveOrder(_text, other->_text) : _text.compare(other->_text);
    return c < 0 ? BXOrderedAscending : c > 0 ? BXOrderedDescending : BXOrderedSame;
}

BXComparisonResult BXString::caseInsensitiveCompare(const BXString* other) const {
    return compare(other, BXCaseInsensitiveSearch);
}

BXRange BXString::rangeOfString(std::string_view needle, unsigned options) const {
    std::string_view hay = _text;
    std::string foldedHay, foldedNeedle;
    if (options & BXCaseInsensitiveSearch) {
        foldedHay = mapCase(_text, u_tolower);
        foldedNeedle = mapCase(needle, u_tolower);
        // Folding may change byte lengths only outside ASCII; fall back to exact search there.
        if (foldedHay.size() == _text.size() && foldedNeedle.size() == needle.size()) {
            hay = foldedHay;
            needle = foldedNeedle;
        }
    }
    if (needle.empty()) return {BXRange::NotFound, 0};
    size_t at;
    if (options & BXAnchoredSearch)
        at = (options & BXBackwardsSearch) ? (hay.ends_with(needle) ? hay.size() - needle.size() : std::string_view::npos)
                                           : (hay.starts_with(needle) ? 0 : std::string_view::npos);
    else
        at = (options & BXBackwardsSearch) ? hay.rfind(needle) : hay.find(needle);
    if (at == std::string_view::npos) return {BXRange::NotFound, 0};
    std::string_view before(_text.data(), at);
    return {internal::BXUTF8Length(before), internal::BXUTF8Length(needle)};
}

Ref<BXString> BXString::substringFromIndex(size_t index) const {
    if (index > length())
        BXException::raise(BXRangeException, "%s: index %u beyond the end of a string of length %u",
                           "substringFromIndex:", index, length());
    return make<BXString>(std::string_view(_text).substr(BXUTF8Offset(_text, index)));
}

Ref<BXString> BXString::substringToIndex(size_t index) const {
    if (index > length())
        BXException::raise(BXRangeException, "%s: index %u beyond the end of a string of length %u",
                           "substringToIndex:", index, length());
    return make<BXString>(std::string_view(_text).substr(0, BXUTF8Offset(_text, index)));
}

Ref<BXString> BXString::substringWithRange(BXRange range) const {
    if (range.end() > length())
        BXException::raise(BXRangeException, "%s: range {%u, %u} beyond the end of a string of length %u",
                           "substringWithRange:", range.location, range.length, length());
    size_t begin = BXUTF8Offset(_text, range.location);
    size_t end = begin + BXUTF8Offset(std::string_view(_text).substr(begin), range.length);
    return make<BXString>(std::string_view(_text).substr(begin, end - begin));
}

Ref<BXArray> BXString::componentsSeparatedByString(std::string_view separator) const {
    auto parts = make<BXMutableArray>();
    if (separator.empty()) {
        parts->addObject(const_cast<BXString*>(this));
        return parts;
    }
    size_t start = 0;
    for (;;) {
        size_t at = _text.find(separator, start);
        if (at == std::string::npos) break;
        parts->addObject(BXStr(std::string_view(_text).substr(start, at - start)));
        start = at + separator.size();
    }
    parts->addObject(BXStr(std::string_view(_text).substr(start)));
    return parts;
}

Ref<BXString> BXString::stringByAppendingString(std::string_view tail) const {
    std::string text = _text;
    text.append(tail);
    return make<BXString>(std::move(text));
}

Ref<BXString> BXString::stringByReplacingOccurrencesOfString(std::string_view target, std::string_view replacement) const {
    if (target.empty()) return make<BXString>(_text);
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t at = _text.find(target, start);
        if (at == std::string::npos) break;
        out.append(_text, start, at - start).append(replacement);
        start = at + target.size();
    }
    out.append(_text, start);
    return make<BXString>(std::move(out));
}

Ref<BXString> BXString::stringByTrimmingWhitespace() const {
    size_t begin = _text.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string::npos) return BXString::string();
    size_t end = _text.find_last_not_of(" \t\r\n\f\v");
    return make<BXString>(std::string_view(_text).substr(begin, end - begin + 1));
}

Ref<BXString> BXString::uppercaseString() const { return make<BXString>(mapCase(_text, u_toupper)); }
Ref<BXString> BXString::lowercaseString() const { return make<BXString>(mapCase(_text, u_tolower)); }

Ref<BXString> BXString::capitalizedString() const {
    std::string out;
    bool wordStart = true;
    for (size_t i = 0; i < _text.size();) {
        char32_t c = BXDecodeUTF8(_text, i);
        bool letter = u_isalnum(static_cast<UChar32>(c));
        c = static_cast<char32_t>(wordStart ? u_totitle(static_cast<UChar32>(c)) : u_tolower(static_cast<UChar32>(c)));
        BXAppendUTF8(out, c);
        wordStart = !letter;
    }
    return make<BXString>(std::move(out));
}

int BXString::intValue() const { return static_cast<int>(std::strtol(_text.c_str(), nullptr, 10)); }
long long BXString::longLongValue() const { return std::strtoll(_text.c_str(), nullptr, 10); }
double BXString::doubleValue() const { return std::strtod(_text.c_str(), nullptr); }

bool BXString::boolValue() const {
    std::string_view t = _text;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    if (t.empty()) return false;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t.front())));
    if (c == 'Y' || c == 'T') return true;
    return longLongValue() != 0;
}

bool BXString::isEqual(const BXObject* other) const {
    if (this == other) return true;
    const BXString* s = BXCast<const BXString>(other);
    return s && s->_text == _text;
}

Ref<BXString> BXString::description() const { return Ref<BXString>(const_cast<BXString*>(this)); }

Ref<BXObject> BXString::copy() const { return Ref<BXObject>(const_cast<BXString*>(this)); }
Ref<BXObject> BXString::mutableCopy() const { return make<BXMutableString>(_text); }

void BXMutableString::insertString(std::string_view text, size_t index) {
    if (index > length())
        BXException::raise(BXRangeException, "%s: index %u beyond the end of a string of length %u",
                           "insertString:atIndex:", index, length());
    _text.insert(BXUTF8Offset(_text, index), text);
}

void BXMutableString::deleteCharactersInRange(BXRange range) { replaceCharactersInRange(range, {}); }

void BXMutableString::replaceCharactersInRange(BXRange range, std::string_view text) {
    if (range.end() > length())
        BXException::raise(BXRangeException, "%s: range {%u, %u} beyond the end of a string of length %u",
                           "replaceCharactersInRange:withString:", range.location, range.length, length());
    size_t begin = BXUTF8Offset(_text, range.location);
    size_t end = begin + BXUTF8Offset(std::string_view(_text).substr(begin), range.length);
    _text.replace(begin, end - begin, text);
}

Ref<BXObject> BXMutableString::copy() const { return make<BXString>(_text); }

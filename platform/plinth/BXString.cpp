// BXString.cpp - immutable Unicode strings and their mutable form.
#include "plinth/BXString.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/internal/BXCLocale.h"
#include "plinth/internal/BXUTF8.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

// Stores text as UTF-8 bytes in `_text` while callers count in characters (code points). Methods
// taking an index or range check it against `length()`, turn it into byte offsets with
// `BXUTF8Offset`, and cut or edit the bytes there. Searches that work on bytes convert their
// result back into character counts. Pure ASCII text takes shortcuts, since bytes and characters
// then coincide; other text goes through ICU for case work. Immutable operations build new
// strings, and the mutable form edits `_text` in place.
BX_DEFINE_CLASS(BXString, BXObject)
BX_DEFINE_CLASS(BXMutableString, BXString)

using internal::BXAppendUTF8;
using internal::BXDecodeUTF8;
using internal::BXUTF8Offset;

namespace {
// Eight bytes as a little-endian word, whatever the machine's byte order.
uint64_t littleEndianWord(const unsigned char* p, size_t count) noexcept {
    // Starting from the last byte leaves the first one lowest: bytes 01 02 give 0x0201. `count`
    // must not exceed 8, or the earlier shifts would push bytes out of the word.
    uint64_t word = 0;
    for (size_t i = count; i-- > 0;) word = (word << 8) | p[i];
    return word;
}
}  // namespace

size_t BXStringHash(std::string_view utf8) noexcept {
    // A word at a time, each word mixed in by a multiplication: stable across runs, so anything
    // ordered by hash stays reproducible, and a few times faster than a byte-at-a-time hash on
    // the short names that rows and models are keyed by.
    constexpr uint64_t multiplier = 0x9E3779B97F4A7C15ULL;
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t left = utf8.size();
    // The length goes into the starting value because the last partial word is padded with zeros:
    // without it, "a" and "a" followed by a zero byte would hash alike.
    uint64_t h = 0x243F6A8885A308D3ULL ^ (static_cast<uint64_t>(left) * multiplier);
    for (; left >= 8; p += 8, left -= 8) {
        h = (h ^ littleEndianWord(p, 8)) * multiplier;
        // A multiplication carries only upwards, so the shift brings high bits back down for the
        // next round to mix.
        h ^= h >> 29;
    }
    if (left > 0) {
        h = (h ^ littleEndianWord(p, left)) * multiplier;
        h ^= h >> 29;
    }
    // The final rounds spread the high bits into the low ones, which matter to hash tables that
    // use only the low bits and to a 32-bit `size_t`, where the cast drops the upper half.
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    h ^= h >> 32;
    return static_cast<size_t>(h);
}

Ref<BXString> BXString::stringWithCharacters(const char32_t* characters, size_t count) {
    std::string text;
    // One byte per character is exact for ASCII only; other text makes the string grow.
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) BXAppendUTF8(text, characters[i]);
    return make<BXString>(std::move(text));
}

Ref<BXString> BXString::stringWithUTF16(std::u16string_view utf16) {
    std::string text;
    text.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // Only a high surrogate directly followed by a low one is joined. D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600. The bounds test comes before the look at the next
        // unit, and a lone surrogate goes on to `BXAppendUTF8` as it is.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            // Skips the low surrogate, which has been used up.
            ++i;
        }
        BXAppendUTF8(text, c);
    }
    return make<BXString>(std::move(text));
}

std::u16string BXString::utf16() const {
    std::u16string out;
    // Enough for well-formed text: no character needs more UTF-16 units than it has UTF-8 bytes.
    out.reserve(_text.size());
    for (size_t i = 0; i < _text.size();) {
        char32_t c = BXDecodeUTF8(_text, i);
        if (c >= 0x10000) {
            // Reverses the joining in `stringWithUTF16`: 0x1F600 leaves 0xF600, whose upper part
            // 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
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
    // `BXDecodeUTF8` moves `i` past the character it reads, so the loop has no step of its own.
    for (size_t i = 0; i < _text.size();) out.push_back(BXDecodeUTF8(_text, i));
    return out;
}

char32_t BXString::characterAtIndex(size_t index) const {
    size_t offset = BXUTF8Offset(_text, index);
    // An index equal to the length raises too, as no character stands there; the substring methods
    // accept that index.
    if (offset >= _text.size())
        BXException::raise(BXRangeException, "index %u beyond the end of a string of length %u", index, length());
    return BXDecodeUTF8(_text, offset);
}

BXComparisonResult BXString::compare(const BXObject* other) const {
    const BXString* s = BXCast<const BXString>(other);
    if (!s)
        BXException::raise(BXInvalidArgumentException, "cannot compare a string with %@", other);
    // Compares bytes as unsigned values, which for UTF-8 is code-point order. No locale's sorting
    // rules apply.
    int c = _text.compare(s->_text);
    return c < 0 ? BXOrderedAscending : c > 0 ? BXOrderedDescending : BXOrderedSame;
}

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isASCIIText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

enum class CaseMapping { Upper, Lower, Fold };

// Full Unicode case mapping (one character may become several: "\u00df" upper-cases to "SS"),
// without language rules so that results never depend on where the program runs.
std::string mapCase(std::string_view text, CaseMapping mapping) {
    // For ASCII, folding and lower-casing are the same, so Fold shares the lower-case branch.
    if (isASCIIText(text)) {
        std::string out(text);
        for (char& c : out) c = mapping == CaseMapping::Upper ? asciiUpper(c) : asciiLower(c);
        return out;
    }
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
    switch (mapping) {
    // The empty locale name selects ICU's root rules; a null pointer would select the default
    // locale, where "i" may upper-case differently, as in Turkish.
    case CaseMapping::Upper: icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status); break;
    case CaseMapping::Lower: icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status); break;
    case CaseMapping::Fold: icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece, sink, nullptr, status); break;
    }
    // When ICU reports an error the text comes back unmapped, and callers are not told.
    if (U_FAILURE(status)) return std::string(text);
    return out;
}

// Both branches order alike, since ASCII letters fold to lower case: "Z" sorts after "_" either
// way. The second branch uses full folding, so "Straße" and "STRASSE" compare as the same.
int caseInsensitiveOrder(std::string_view a, std::string_view b) {
    if (isASCIIText(a) && isASCIIText(b)) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            char x = asciiLower(a[i]), y = asciiLower(b[i]);
            if (x != y) return x < y ? -1 : 1;
        }
        // With equal beginnings the shorter text comes first.
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
    // Folded UTF-8 compares bytewise in code-point order.
    int c = mapCase(a, CaseMapping::Fold).compare(mapCase(b, CaseMapping::Fold));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The characters of `text` folded one by one (simple folding keeps one character for one, so
// positions in the result are positions in the text).
std::u32string foldedCharacters(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
        out.push_back(static_cast<char32_t>(u_foldCase(static_cast<UChar32>(BXDecodeUTF8(text, i)), U_FOLD_CASE_DEFAULT)));
    return out;
}

// Whether `range` lies inside a text of `length` characters (without overflow).
bool rangeFits(BXRange range, size_t length) {
    // Subtracting avoids a sum that could wrap round: in a text of 5, location 3 with a huge
    // length is tested against 2. The first test keeps the subtraction from going below zero.
    return range.location <= length && range.length <= length - range.location;
}

}  // namespace

bool BXString::isASCII() const { return isASCIIText(_text); }

bool BXString::isValidUTF8() const noexcept { return internal::BXIsValidUTF8(_text); }

// Walks the text on each call, so a loop that asks again every time round costs quadratic time.
size_t BXString::length() const { return isASCII() ? _text.size() : internal::BXUTF8Length(_text); }

BXComparisonResult BXString::compare(const BXString* other, unsigned options) const {
    if (!other)
        BXException::raise(BXInvalidArgumentException, "cannot compare a string with none");
    int c = (options & BXCaseInsensitiveSearch) ? caseInsensitiveOrder(_text, other->_text) : _text.compare(other->_text);
    return c < 0 ? BXOrderedAscending : c > 0 ? BXOrderedDescending : BXOrderedSame;
}

BXComparisonResult BXString::caseInsensitiveCompare(const BXString* other) const {
    return compare(other, BXCaseInsensitiveSearch);
}

// Answers a range in characters, or NotFound with length 0, also for an empty needle. Anchored
// matches only at the start, or only at the end together with backwards; backwards alone finds the
// last match.
BXRange BXString::rangeOfString(std::string_view needle, unsigned options) const {
    if (needle.empty()) return {BXRange::NotFound, 0};
    bool backwards = options & BXBackwardsSearch;
    bool anchored = options & BXAnchoredSearch;
    if (options & BXCaseInsensitiveSearch) {
        // Simple folding keeps found positions valid in the original text, at the price that "ß"
        // does not match "ss" here although `compare` treats them as the same.
        std::u32string hay = foldedCharacters(_text), sought = foldedCharacters(needle);
        size_t at = std::u32string::npos;
        if (sought.size() <= hay.size()) {
            if (anchored)
                at = backwards ? (hay.ends_with(sought) ? hay.size() - sought.size() : at) : (hay.starts_with(sought) ? 0 : at);
            else
                at = backwards ? hay.rfind(sought) : hay.find(sought);
        }
        if (at == std::u32string::npos) return {BXRange::NotFound, 0};
        return {at, sought.size()};
    }
    // UTF-8 is self-synchronising: a byte match of well-formed text starts on a character.
    std::string_view hay = _text;
    size_t at;
    if (anchored)
        at = backwards ? (hay.ends_with(needle) ? hay.size() - needle.size() : std::string_view::npos)
                       : (hay.starts_with(needle) ? 0 : std::string_view::npos);
    else
        at = backwards ? hay.rfind(needle) : hay.find(needle);
    if (at == std::string_view::npos) return {BXRange::NotFound, 0};
    // Turns the byte position into characters: "llo" in "héllo" is found at byte 3, after two
    // characters, and the answer is {2, 3}.
    return {internal::BXUTF8Length(hay.substr(0, at)), internal::BXUTF8Length(needle)};
}

Ref<BXString> BXString::substringFromIndex(size_t index) const {
    // An index equal to the length is allowed and gives an empty string.
    if (index > length())
        BXException::raise(BXRangeException, "index %u beyond the end of a string of length %u", index, length());
    return make<BXString>(std::string_view(_text).substr(BXUTF8Offset(_text, index)));
}

Ref<BXString> BXString::substringToIndex(size_t index) const {
    if (index > length())
        BXException::raise(BXRangeException, "index %u beyond the end of a string of length %u", index, length());
    return make<BXString>(std::string_view(_text).substr(0, BXUTF8Offset(_text, index)));
}

Ref<BXString> BXString::substringWithRange(BXRange range) const {
    if (!rangeFits(range, length()))
        BXException::raise(BXRangeException, "range {%u, %u} beyond the end of a string of length %u",
                           range.location, range.length, length());
    size_t begin = BXUTF8Offset(_text, range.location);
    // Counts on from `begin` instead of from the start of the text. For {1, 2} in "héllo", `begin`
    // is byte 1 and two characters further is byte 4, which yields "él".
    size_t end = begin + BXUTF8Offset(std::string_view(_text).substr(begin), range.length);
    return make<BXString>(std::string_view(_text).substr(begin, end - begin));
}

Ref<BXArray> BXString::componentsSeparatedByString(std::string_view separator) const {
    auto parts = make<BXMutableArray>();
    // An empty separator would match at `start` forever without moving on, so the answer is a
    // single part: this very object, not a copy.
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
    // The piece after the last separator is added even when empty: "a,,b" gives "a", "", "b", and
    // an empty text gives one empty part.
    parts->addObject(BXStr(std::string_view(_text).substr(start)));
    return parts;
}

Ref<BXString> BXString::stringByAppendingString(std::string_view tail) const {
    std::string text = _text;
    text.append(tail);
    return make<BXString>(std::move(text));
}

Ref<BXString> BXString::stringByReplacingOccurrencesOfString(std::string_view target, std::string_view replacement) const {
    // An empty target would match without advancing, so the text is returned unchanged in a new
    // string.
    if (target.empty()) return make<BXString>(_text);
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t at = _text.find(target, start);
        if (at == std::string::npos) break;
        out.append(_text, start, at - start).append(replacement);
        // The search goes on behind the match in the original text, so replacements are not
        // searched again: "aaa" with "aa" replaced by "b" gives "ba".
        start = at + target.size();
    }
    out.append(_text, start);
    return make<BXString>(std::move(out));
}

Ref<BXString> BXString::stringByTrimmingWhitespace() const {
    // Trims ASCII white space only; a no-break space stays. These bytes never occur inside a
    // multi-byte character, so the cut cannot split one.
    size_t begin = _text.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string::npos) return BXString::string();
    size_t end = _text.find_last_not_of(" \t\r\n\f\v");
    return make<BXString>(std::string_view(_text).substr(begin, end - begin + 1));
}

Ref<BXString> BXString::uppercaseString() const { return make<BXString>(mapCase(_text, CaseMapping::Upper)); }
Ref<BXString> BXString::lowercaseString() const { return make<BXString>(mapCase(_text, CaseMapping::Lower)); }

// Maps one character to one, so the number of characters stays the same: "ß" remains "ß", where
// `uppercaseString` gives "SS".
Ref<BXString> BXString::simpleUppercaseString() const {
    if (isASCIIText(_text)) return make<BXString>(mapCase(_text, CaseMapping::Upper));
    std::string out;
    out.reserve(_text.size());
    for (size_t i = 0; i < _text.size();)
        BXAppendUTF8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(BXDecodeUTF8(_text, i)))));
    return make<BXString>(std::move(out));
}

Ref<BXString> BXString::capitalizedString() const {
    std::string out;
    bool wordStart = true;
    for (size_t i = 0; i < _text.size();) {
        char32_t c = BXDecodeUTF8(_text, i);
        // Letters and digits continue a word, anything else ends it: "MARY-ann 3rd" becomes
        // "Mary-Ann 3rd". The first character of a word gets title case, which for a few
        // characters differs from upper case.
        bool letter = u_isalnum(static_cast<UChar32>(c));
        c = static_cast<char32_t>(wordStart ? u_totitle(static_cast<UChar32>(c)) : u_tolower(static_cast<UChar32>(c)));
        BXAppendUTF8(out, c);
        wordStart = !letter;
    }
    return make<BXString>(std::move(out));
}

Ref<BXString> BXString::stringMarkingUpcaseTransitionsWithDelimiter(std::string_view delimiter) const {
    std::string out;
    out.reserve(_text.size() + 4 * delimiter.size());
    bool afterLowerCase = false;
    for (size_t i = 0; i < _text.size();) {
        size_t start = i;
        auto c = static_cast<UChar32>(BXDecodeUTF8(_text, i));
        // The delimiter goes only between a lower-case character and an upper-case one right after
        // it: with "_", "userName" becomes "user_Name", while "URLPath" and "row2Name" stay as
        // they are.
        if (afterLowerCase && u_isupper(c)) out.append(delimiter);
        // Copies the original bytes of the character, from `start` to where decoding left `i`.
        out.append(_text, start, i - start);
        afterLowerCase = u_islower(c);
    }
    return make<BXString>(std::move(out));
}

int BXString::intValue() const {
    long long value = longLongValue();
    // Clamps instead of cutting off bits: "99999999999" gives 2147483647 with a 32-bit int.
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Skips leading white space and stops at the first character that is no digit: "12abc" gives 12
// and "abc" gives 0. Values out of range give the type's largest or smallest value.
long long BXString::longLongValue() const { return std::strtoll(_text.c_str(), nullptr, 10); }

// The C locale's reading, whatever locale the process has set (a Java VM sets the user's).
double BXString::doubleValue() const { return strtod_l(_text.c_str(), nullptr, internal::BXCLocale()); }

bool BXString::boolValue() const {
    // Works on a view, so `_text` keeps its leading white space.
    std::string_view t = _text;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    if (t.empty()) return false;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t.front())));
    // Only the first letter counts: "yes", "True" and "t" are all true. Other text is true when it
    // starts with a nonzero number, so "-1" is true while "0" and "no" are false.
    if (c == 'Y' || c == 'T') return true;
    return longLongValue() != 0;
}

bool BXString::isEqual(const BXObject* other) const {
    if (this == other) return true;
    const BXString* s = BXCast<const BXString>(other);
    // Equality is by bytes, so "é" as one code point differs from "e" followed by a combining
    // accent.
    return s && s->_text == _text;
}

Ref<BXString> BXString::description() const { return Ref<BXString>(const_cast<BXString*>(this)); }

// An immutable string can answer itself as its copy; `BXMutableString` overrides this because its
// text may still change.
Ref<BXObject> BXString::copy() const { return Ref<BXObject>(const_cast<BXString*>(this)); }
Ref<BXObject> BXString::mutableCopy() const { return make<BXMutableString>(_text); }

// An index equal to the length appends.
void BXMutableString::insertString(std::string_view text, size_t index) {
    if (index > length())
        BXException::raise(BXRangeException, "index %u beyond the end of a string of length %u", index, length());
    _text.insert(BXUTF8Offset(_text, index), text);
}

// Leaves the range check to the replacement, which with empty text simply removes the characters.
void BXMutableString::deleteCharactersInRange(BXRange range) { replaceCharactersInRange(range, {}); }

void BXMutableString::replaceCharactersInRange(BXRange range, std::string_view text) {
    if (!rangeFits(range, length()))
        BXException::raise(BXRangeException, "range {%u, %u} beyond the end of a string of length %u",
                           range.location, range.length, length());
    // Both offsets are worked out before the text changes, and they are bytes, so the new text may
    // be longer or shorter than what it replaces.
    size_t begin = BXUTF8Offset(_text, range.location);
    size_t end = begin + BXUTF8Offset(std::string_view(_text).substr(begin), range.length);
    _text.replace(begin, end - begin, text);
}

// Makes a separate immutable string, so later edits here do not show in the copy.
Ref<BXObject> BXMutableString::copy() const { return make<BXString>(_text); }

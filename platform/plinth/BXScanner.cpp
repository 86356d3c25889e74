// BXScanner.cpp - reads numbers, words and pieces of a string from left to right.
#include "plinth/BXScanner.h"

#include "plinth/BXDecimalNumber.h"
#include "plinth/BXException.h"
#include "plinth/internal/BXUTF8.h"

#include <unicode/uchar.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

// Reads a string through a cursor, `_location`, that indexes an array of decoded code points.
// Every scan works in the same order: find the start past the skipped characters, measure the
// match without moving, fill the out-parameter if there is one, and move the cursor last. A failed
// scan returns before the last two steps, so neither the cursor nor the caller's variable changes.
// The number scans share one routine that measures the syntax, then convert the measured piece as
// ASCII text.
BX_DEFINE_CLASS(BXScanner, BXObject)

namespace {

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

// Simple folding maps one code point to one code point, so matching can compare position by
// position; "ß" does not match "ss".
char32_t folded(char32_t c) { return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)); }

std::u32string charactersOf(std::string_view utf8) {
    std::u32string out;
    // The loop has no increment of its own: the decoding call advances `i`.
    for (size_t i = 0; i < utf8.size();) out.push_back(internal::BXDecodeUTF8(utf8, i));
    return out;
}

// Reads an optional sign and digits, clamping to [min, max].
template <class Integer>
Integer clampedInteger(std::string_view text) {
    // Expects text already measured by `numberLength`, since characters are not checked to be
    // digits.
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    // Accumulate toward the sign's end so the most negative value needs no special case.
    Integer value = 0;
    for (char c : text) {
        int d = c - '0';
        if (negative) {
            if (value < (std::numeric_limits<Integer>::min() + d) / 10) return std::numeric_limits<Integer>::min();
            value = static_cast<Integer>(value * 10 - d);
        } else {
            // The test comes before the multiplication so that nothing overflows. For a 32-bit int
            // with 214748364 read so far, a next digit of 7 gives the limit 214748364 and is
            // accepted, while 8 gives 214748363 and returns the maximum.
            if (value > (std::numeric_limits<Integer>::max() - d) / 10) return std::numeric_limits<Integer>::max();
            value = static_cast<Integer>(value * 10 + d);
        }
    }
    return value;
}

}  // namespace

BXScanner::BXScanner() : _string(BXString::string()), _skipped(BXCharacterSet::whitespaceAndNewlineCharacterSet()) {}

// Replaces the text and rewinds the cursor; the skipped set and the case setting stay as they
// were. None is scanned as the empty string.
BXScanner* BXScanner::initWithString(const BXString* string) {
    _string = string ? Ref<BXString>(BXCast<BXString>(string->copy())) : BXString::string();
    // `_characters` must be decoded from the same text as `_string`, because locations are checked
    // and read against it.
    _characters = charactersOf(_string->view());
    _location = 0;
    return this;
}

Ref<BXScanner> BXScanner::scannerWithString(const BXString* string) {
    auto scanner = make<BXScanner>();
    scanner->initWithString(string);
    return scanner;
}

void BXScanner::setScanLocation(size_t location) {
    // A location equal to the length is allowed and means the end. Keeping the cursor within the
    // length is what `matchesAt` relies on.
    if (location > _characters.size())
        BXException::raise(BXRangeException, "location %u beyond the end of a string of length %u",
                           location, _characters.size());
    _location = location;
}

// Only computes a position. The cursor itself stays put until a scan succeeds, so `isAtEnd` can be
// true while trailing blanks still lie ahead of it.
size_t BXScanner::afterSkipped(size_t from) const {
    if (!_skipped) return from;
    while (from < _characters.size() && _skipped->characterIsMember(_characters[from])) ++from;
    return from;
}

bool BXScanner::isAtEnd() const { return afterSkipped(_location) == _characters.size(); }

bool BXScanner::matchesAt(size_t at, const std::u32string& text) const {
    // `at` must not exceed the length, or this unsigned subtraction would wrap around. An empty
    // text matches anywhere, so callers rule it out themselves.
    if (text.size() > _characters.size() - at) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t a = _characters[at + i], b = text[i];
        if (a != b && (_caseSensitive || folded(a) != folded(b))) return false;
    }
    return true;
}

// Returns 0 when there is no number. With `real`, "12.5e3x" gives 6, "5." and ".5" give 2, and "."
// gives 0; without it, "12.5" gives 2 and leaves ".5" for the next scan.
size_t BXScanner::numberLength(size_t at, bool real) const {
    size_t i = at;
    if (i < _characters.size() && (_characters[i] == '+' || _characters[i] == '-')) ++i;
    size_t digits = 0;
    while (i < _characters.size() && isDigit(_characters[i])) ++i, ++digits;
    if (real && i < _characters.size() && _characters[i] == '.') {
        size_t fraction = 0;
        size_t j = i + 1;
        while (j < _characters.size() && isDigit(_characters[j])) ++j, ++fraction;
        // The point belongs to the number only if a digit stands on at least one side of it.
        if (digits + fraction > 0) {
            digits += fraction;
            i = j;
        }
    }
    // Also rejects a sign standing alone.
    if (digits == 0) return 0;
    if (real && i < _characters.size() && (_characters[i] == 'e' || _characters[i] == 'E')) {
        // The exponent counts only when digits follow it ("2e" is the number 2 and a word).
        size_t j = i + 1;
        // The sign is passed with `j` only, so for "2e+" the length stays 1 and the "e+" is left
        // unread.
        if (j < _characters.size() && (_characters[j] == '+' || _characters[j] == '-')) ++j;
        size_t start = j;
        while (j < _characters.size() && isDigit(_characters[j])) ++j;
        if (j > start) i = j;
    }
    return i - at;
}

std::string BXScanner::asciiText(size_t from, size_t to) const {
    std::string text;
    for (size_t i = from; i < to; ++i) text.push_back(static_cast<char>(_characters[i]));  // digits, signs, '.', 'e'
    return text;
}

Ref<BXString> BXScanner::substring(size_t from, size_t to) const {
    return BXString::stringWithCharacters(_characters.data() + from, to - from);
}

bool BXScanner::scanInt(int* value) {
    size_t start = afterSkipped(_location);
    size_t length = numberLength(start, false);
    if (!length) return false;
    // The value may be clamped, but the cursor moves by the measured length, so no leftover digits
    // are read as a second number.
    if (value) *value = clampedInteger<int>(asciiText(start, start + length));
    _location = start + length;
    return true;
}

bool BXScanner::scanLongLong(long long* value) {
    size_t start = afterSkipped(_location);
    size_t length = numberLength(start, false);
    if (!length) return false;
    if (value) *value = clampedInteger<long long>(asciiText(start, start + length));
    _location = start + length;
    return true;
}

bool BXScanner::scanDouble(double* value) {
    size_t start = afterSkipped(_location);
    size_t length = numberLength(start, true);
    if (!length) return false;
    std::string text = asciiText(start, start + length);
    std::string_view digits = text;
    // `std::from_chars` accepts a leading minus but not a plus. A digit is sure to remain, so
    // `front` stays valid below.
    if (digits.front() == '+') digits.remove_prefix(1);
    double result = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    // On a range error `std::from_chars` leaves `result` untouched, so a value has to be chosen
    // here.
    if (error == std::errc::result_out_of_range) {
        // Too large gives an infinity, too small a zero, with the number's sign.
        size_t e = digits.find_first_of("eE");
        bool tiny = e != std::string_view::npos && digits.find('-', e) != std::string_view::npos;
        result = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (digits.front() == '-') result = -result;
    }
    if (value) *value = result;
    _location = start + length;
    return true;
}

bool BXScanner::scanDecimal(Ref<BXDecimalNumber>* value) {
    size_t start = afterSkipped(_location);
    size_t length = numberLength(start, true);
    if (!length) return false;
    Ref<BXDecimalNumber> number = BXDecimalNumber::decimalNumberWithString(asciiText(start, start + length));
    // A well-formed number can still be refused here, and the cursor then stays in front of it.
    if (!number) return false;
    if (value) *value = number;
    _location = start + length;
    return true;
}

bool BXScanner::scanString(std::string_view text, Ref<BXString>* into) {
    std::u32string wanted = charactersOf(text);
    size_t start = afterSkipped(_location);
    // An empty text fails, because succeeding without moving could keep a caller's loop running
    // forever. Skipping comes first, so under the default set a text that begins with a blank does
    // not match.
    if (wanted.empty() || !matchesAt(start, wanted)) return false;
    // Takes the scanned string's own spelling: looking for "width" in "WIDTH" without case
    // sensitivity gives "WIDTH".
    if (into) *into = substring(start, start + wanted.size());
    _location = start + wanted.size();
    return true;
}

bool BXScanner::scanString(const BXString* text, Ref<BXString>* into) {
    return text && scanString(text->view(), into);
}

bool BXScanner::scanCharactersFromSet(const BXCharacterSet* set, Ref<BXString>* into) {
    if (!set) return false;
    size_t start = afterSkipped(_location);
    // Skipping happens only before the run: with a set of digits, "12 34" gives "12". The case
    // setting plays no part.
    size_t end = start;
    while (end < _characters.size() && set->characterIsMember(_characters[end])) ++end;
    if (end == start) return false;
    if (into) *into = substring(start, end);
    _location = end;
    return true;
}

// The stop text is left unread for the next scan. Blanks before it are kept: "width : 12" up to
// ":" gives "width " with its trailing blank.
bool BXScanner::scanUpToString(std::string_view text, Ref<BXString>* into) {
    std::u32string stop = charactersOf(text);
    size_t start = afterSkipped(_location);
    size_t end = start;
    while (end < _characters.size() && !(stop.size() && matchesAt(end, stop))) ++end;
    if (end == start) return false;
    if (into) *into = substring(start, end);
    _location = end;
    return true;
}

bool BXScanner::scanUpToString(const BXString* text, Ref<BXString>* into) {
    // No text becomes an empty stop, which is never tested for, so everything up to the end is
    // taken.
    return scanUpToString(text ? text->view() : std::string_view(), into);
}

// Without a set this reads to the end, whereas `scanCharactersFromSet` fails without one.
bool BXScanner::scanUpToCharactersFromSet(const BXCharacterSet* set, Ref<BXString>* into) {
    size_t start = afterSkipped(_location);
    size_t end = start;
    while (end < _characters.size() && !(set && set->characterIsMember(_characters[end]))) ++end;
    if (end == start) return false;
    if (into) *into = substring(start, end);
    _location = end;
    return true;
}

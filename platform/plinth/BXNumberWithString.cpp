// BXNumberWithString.cpp - numbers of a given value type read from text.
//
// Attribute validation turns a value that is not a number (a string typed by a user, a decimal
// number for an integer column) into a number of the attribute's value type through
// internal::numberWithString. Text that does not hold a value of that type gives none, which the
// caller reports as a conversion error: nothing is truncated or wrapped silently.
#include "plinth/BXNumber.h"

#include "plinth/BXString.h"
#include "plinth/internal/BXDecimalArithmetic.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// 1 for a yes word, 0 for a no word, -1 for anything else.
int booleanWord(std::string_view text) {
    for (std::string_view yes : {"YES", "Y", "true"})
        if (equalsIgnoringCase(text, yes)) return 1;
    for (std::string_view no : {"NO", "N", "false"})
        if (equalsIgnoringCase(text, no)) return 0;
    return -1;
}

// Plain integer text, a sign and up to 19 digits ("12345", "-7"), as fetched integer columns
// give it: read without the general decimal reader.
bool plainIntegerValue(std::string_view text, bool& negative, unsigned long long& magnitude) {
    negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    if (text.empty() || text.size() > 19) return false;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    magnitude = value;
    negative = negative && value != 0;
    return true;
}

// The integral value of decimal text; false for fractions and values beyond 64 bits.
bool integralValue(std::string_view text, bool& negative, unsigned long long& magnitude) {
    if (plainIntegerValue(text, negative, magnitude)) return true;
    internal::BXDecimalParts parts;
    if (!internal::BXParseDecimal(text, parts)) return false;
    size_t zeros = 0;
    while (zeros < parts.coefficient.size() && parts.coefficient[zeros] == 0) ++zeros;
    parts.coefficient.erase(parts.coefficient.begin(), parts.coefficient.begin() + static_cast<ptrdiff_t>(zeros));
    if (parts.isZero()) {
        negative = false;
        magnitude = 0;
        return true;
    }
    parts.exponent += static_cast<int>(zeros);
    if (parts.exponent < 0 || parts.coefficient.size() + static_cast<size_t>(parts.exponent) > 20) return false;
    internal::BXShiftDigitsLeft(parts.coefficient, static_cast<size_t>(parts.exponent));
    negative = parts.negative;
    return internal::BXDigitsToUnsigned(parts.coefficient, magnitude);
}

Ref<BXNumber> signedNumber(std::string_view text, long long min, long long max, char typeCode) {
    bool negative = false;
    unsigned long long magnitude = 0;
    if (!integralValue(text, negative, magnitude)) return nullptr;
    if (negative) {
        // Magnitude of `min`, computed without overflowing.
        unsigned long long limit = static_cast<unsigned long long>(-(min + 1)) + 1;
        if (magnitude > limit) return nullptr;
        return make<BXNumber>(magnitude == limit ? min : -static_cast<long long>(magnitude), typeCode);
    }
    if (magnitude > static_cast<unsigned long long>(max)) return nullptr;
    return make<BXNumber>(static_cast<long long>(magnitude), typeCode);
}

Ref<BXNumber> unsignedNumber(std::string_view text, unsigned long long max, char typeCode) {
    bool negative = false;
    unsigned long long magnitude = 0;
    if (!integralValue(text, negative, magnitude) || negative || magnitude > max) return nullptr;
    return make<BXNumber>(magnitude, typeCode);
}

// Plain or exponent notation only (no infinities, not-a-number or hexadecimal), within the
// range of a double.
bool realValue(std::string_view text, double& value) {
    internal::BXDecimalParts parts;
    if (!internal::BXParseDecimal(text, parts)) return false;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

namespace internal {

Ref<BXNumber> numberWithString(const BXString* string, char typeCode) {
    return string ? numberWithString(string->view(), typeCode) : nullptr;
}

Ref<BXNumber> numberWithString(std::string_view text, char typeCode) {
    text = trimmed(text);
    if (text.empty()) return nullptr;
    switch (typeCode) {
    case 'B':
    case 'c': {
        int word = booleanWord(text);
        if (word >= 0) return make<BXNumber>(static_cast<long long>(word), typeCode);
        return typeCode == 'B' ? signedNumber(text, 0, 1, 'B') : signedNumber(text, SCHAR_MIN, SCHAR_MAX, 'c');
    }
    case 'C': return unsignedNumber(text, UCHAR_MAX, 'C');
    case 's': return signedNumber(text, SHRT_MIN, SHRT_MAX, 's');
    case 'S': return unsignedNumber(text, USHRT_MAX, 'S');
    case 'i': return signedNumber(text, INT_MIN, INT_MAX, 'i');
    case 'I': return unsignedNumber(text, UINT_MAX, 'I');
    case 'l': return signedNumber(text, LONG_MIN, LONG_MAX, 'l');
    case 'L': return unsignedNumber(text, ULONG_MAX, 'L');
    case 'q': return signedNumber(text, LLONG_MIN, LLONG_MAX, 'q');
    case 'Q': return unsignedNumber(text, ULLONG_MAX, 'Q');
    case 'f': {
        double value = 0;
        if (!realValue(text, value) || std::fabs(value) > FLT_MAX) return nullptr;
        return BXNumber::numberWithFloat(static_cast<float>(value));
    }
    case 'd': {
        double value = 0;
        if (!realValue(text, value)) return nullptr;
        return BXNumber::numberWithDouble(value);
    }
    case 0: {
        if (Ref<BXNumber> integer = signedNumber(text, LLONG_MIN, LLONG_MAX, 'q')) return integer;
        double value = 0;
        if (!realValue(text, value)) return nullptr;
        return BXNumber::numberWithDouble(value);
    }
    default:
        return nullptr;
    }
}

}  // namespace internal

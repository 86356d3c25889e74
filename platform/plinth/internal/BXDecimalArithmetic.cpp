// BXDecimalArithmetic.cpp - exact arithmetic on decimal coefficients of any length.
#include "plinth/internal/BXDecimalArithmetic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace internal {

namespace {

// Exponents beyond this can never be brought into any decimal's range, whatever the digits.
constexpr long long ExponentLimit = 100000;

// Digit `i` counted from the least significant end, zero past the top.
uint8_t digitAt(const BXDigits& digits, size_t i) { return i < digits.size() ? digits[i] : 0; }

// Ignores `negative`. Needs coefficients without leading zeros, since the digit count gives the
// place of the top digit: 12e1 and 120e0 both reach 3, then match digit by digit as 1, 2, 0.
int compareMagnitudes(const BXDecimalParts& a, const BXDecimalParts& b) {
    if (a.isZero() || b.isZero()) return a.isZero() ? (b.isZero() ? 0 : -1) : 1;
    // Position just above the most significant digit decides first.
    long long topA = static_cast<long long>(a.coefficient.size()) + a.exponent;
    long long topB = static_cast<long long>(b.coefficient.size()) + b.exponent;
    if (topA != topB) return topA < topB ? -1 : 1;
    size_t n = std::max(a.coefficient.size(), b.coefficient.size());
    for (size_t i = 0; i < n; ++i) {
        // Walk down from the top; the shorter coefficient continues with zeros.
        uint8_t da = i < a.coefficient.size() ? a.coefficient[a.coefficient.size() - 1 - i] : 0;
        uint8_t db = i < b.coefficient.size() ? b.coefficient[b.coefficient.size() - 1 - i] : 0;
        if (da != db) return da < db ? -1 : 1;
    }
    return 0;
}

}  // namespace

BXDigits BXDigitsFromUnsigned(unsigned long long value) {
    BXDigits digits;
    while (value) {
        digits.push_back(static_cast<uint8_t>(value % 10));
        value /= 10;
    }
    return digits;
}

BXDigits BXDigitsFromCoefficient(unsigned __int128 value) {
    BXDigits digits;
    while (value) {
        digits.push_back(static_cast<uint8_t>(value % 10));
        value /= 10;
    }
    return digits;
}

// Works from the top digit down. 38 digits always fit, since 10^38 is below 2^128 (about 3.4 *
// 10^38); a longer coefficient could wrap without notice.
unsigned __int128 BXCoefficientFromDigits(const BXDigits& digits) {
    unsigned __int128 value = 0;
    for (size_t i = digits.size(); i-- > 0;) value = value * 10 + digits[i];
    return value;
}

bool BXDigitsToUnsigned(const BXDigits& digits, unsigned long long& value) {
    constexpr unsigned long long max = std::numeric_limits<unsigned long long>::max();
    unsigned long long v = 0;
    for (size_t i = digits.size(); i-- > 0;) {
        // Tests before multiplying, because v * 10 + digit could wrap. With v at
        // 1844674407370955161, a last digit 5 gives exactly the maximum and passes, while 6 lowers
        // the bound to 1844674407370955160 and fails.
        if (v > (max - digits[i]) / 10) return false;
        v = v * 10 + digits[i];
    }
    value = v;
    return true;
}

void BXTrimDigits(BXDigits& digits) {
    while (!digits.empty() && digits.back() == 0) digits.pop_back();
}

// More digits means larger, which holds only for trimmed input: 05 with its zero kept would rank
// above 7. Equal lengths are settled by the first difference from the top.
int BXCompareDigits(const BXDigits& a, const BXDigits& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

BXDigits BXAddDigits(const BXDigits& a, const BXDigits& b) {
    BXDigits sum;
    size_t n = std::max(a.size(), b.size());
    sum.reserve(n + 1);
    unsigned carry = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned d = digitAt(a, i) + digitAt(b, i) + carry;
        sum.push_back(static_cast<uint8_t>(d % 10));
        carry = d / 10;
    }
    if (carry) sum.push_back(static_cast<uint8_t>(carry));
    return sum;
}

// With a < b the last borrow would be lost, so callers must order the operands first. 100 - 1
// gives the digits 099, which the trim turns into 99.
BXDigits BXSubtractDigits(const BXDigits& a, const BXDigits& b) {
    BXDigits difference;
    difference.reserve(a.size());
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int d = a[i] - digitAt(b, i) - borrow;
        borrow = d < 0;
        difference.push_back(static_cast<uint8_t>(d + (borrow ? 10 : 0)));
    }
    BXTrimDigits(difference);
    return difference;
}

// Schoolbook multiplication with the carries put off: each cell of `wide` collects the products of
// its place, and one later pass turns the cells into digits.
BXDigits BXMultiplyDigits(const BXDigits& a, const BXDigits& b) {
    if (a.empty() || b.empty()) return {};
    std::vector<unsigned> wide(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) wide[i + j] += static_cast<unsigned>(a[i]) * b[j];
    BXDigits product;
    product.reserve(wide.size());
    unsigned long long carry = 0;
    for (unsigned w : wide) {
        unsigned long long d = w + carry;
        product.push_back(static_cast<uint8_t>(d % 10));
        carry = d / 10;
    }
    while (carry) {
        product.push_back(static_cast<uint8_t>(carry % 10));
        carry /= 10;
    }
    BXTrimDigits(product);
    return product;
}

// Works in place; the carry may span several digits. 12 * 15: 2 gives 30, so 0 carry 3; 1 gives
// 18, so 8 carry 1; the carry is appended, making 180.
void BXMultiplyDigitsBySmall(BXDigits& digits, unsigned factor) {
    unsigned long long carry = 0;
    for (uint8_t& d : digits) {
        unsigned long long v = static_cast<unsigned long long>(d) * factor + carry;
        d = static_cast<uint8_t>(v % 10);
        carry = v / 10;
    }
    while (carry) {
        digits.push_back(static_cast<uint8_t>(carry % 10));
        carry /= 10;
    }
    BXTrimDigits(digits);
}

void BXShiftDigitsLeft(BXDigits& digits, size_t places) {
    // Zero must stay empty; padding it would make a vector of zeros that no longer counts as zero.
    if (digits.empty() || places == 0) return;
    digits.insert(digits.begin(), places, 0);
}

// Long division, one digit of a at a time. 125 / 12: 1 is too small, 12 goes once, 5 is too small,
// so the quotient 010 trims to 10 with remainder 5. An empty b would never end the inner loop, so
// callers must rule out zero.
std::pair<BXDigits, BXDigits> BXDivideDigits(const BXDigits& a, const BXDigits& b) {
    BXDigits quotient;  // built most significant first, reversed at the end
    BXDigits remainder;
    quotient.reserve(a.size());
    for (size_t i = a.size(); i-- > 0;) {
        // A zero brought down to an empty remainder is left out, so that the remainder has no
        // leading zeros and BXCompareDigits stays valid.
        if (!remainder.empty() || a[i]) remainder.insert(remainder.begin(), a[i]);
        uint8_t q = 0;
        while (BXCompareDigits(remainder, b) >= 0) {
            remainder = BXSubtractDigits(remainder, b);
            ++q;
        }
        quotient.push_back(q);
    }
    std::reverse(quotient.begin(), quotient.end());
    BXTrimDigits(quotient);
    return {std::move(quotient), std::move(remainder)};
}

int BXCompareDecimalParts(const BXDecimalParts& a, const BXDecimalParts& b) {
    int signA = a.isZero() ? 0 : (a.negative ? -1 : 1);
    int signB = b.isZero() ? 0 : (b.negative ? -1 : 1);
    if (signA != signB) return signA < signB ? -1 : 1;
    if (signA == 0) return 0;
    int magnitude = compareMagnitudes(a, b);
    return signA > 0 ? magnitude : -magnitude;
}

BXDecimalParts BXDecimalPartsFromDouble(double value) {
    BXDecimalParts parts;
    // NaN and the infinities come out as zero too, so callers must deal with them beforehand.
    if (value == 0 || !std::isfinite(value)) return parts;
    parts.negative = value < 0;
    int binaryExponent = 0;
    double fraction = std::frexp(std::fabs(value), &binaryExponent);  // value = fraction * 2^e
    auto mantissa = static_cast<unsigned long long>(std::ldexp(fraction, 53));
    binaryExponent -= 53;
    // Dropping trailing zero bits keeps the coefficient short: 0.5 starts as 2^52 * 2^-53 and ends
    // as 1 * 2^-1. Stopping at exponent 0 keeps whole numbers whole, so 6.0 becomes coefficient 6.
    while ((mantissa & 1) == 0 && binaryExponent < 0) {
        mantissa >>= 1;
        ++binaryExponent;
    }
    parts.coefficient = BXDigitsFromUnsigned(mantissa);
    if (binaryExponent >= 0) {
        for (int e = binaryExponent; e > 0; e -= std::min(e, 20)) BXMultiplyDigitsBySmall(parts.coefficient, 1u << std::min(e, 20));
        return parts;
    }
    // m * 2^-k = m * 5^k * 10^-k
    int k = -binaryExponent;
    // For 0.5, k is 1, giving coefficient 5 with exponent -1. Nine fives at a time make at most
    // 1953125, which fits the unsigned factor.
    for (int e = k; e > 0; e -= std::min(e, 9)) {
        unsigned power = 1;
        for (int i = 0; i < std::min(e, 9); ++i) power *= 5;
        BXMultiplyDigitsBySmall(parts.coefficient, power);
    }
    parts.exponent = -k;
    return parts;
}

BXDecimalParts BXDecimalPartsFromInteger(long long value) {
    BXDecimalParts parts;
    parts.negative = value < 0;
    // The magnitude of the most negative value does not fit in long long.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    parts.coefficient = BXDigitsFromUnsigned(magnitude);
    return parts;
}

BXDecimalParts BXDecimalPartsFromUnsigned(unsigned long long value) {
    BXDecimalParts parts;
    parts.coefficient = BXDigitsFromUnsigned(value);
    return parts;
}

// Zeros after the point are kept: "-12.50e1" becomes coefficient 1250 with exponent 1 - 2 = -1.
// Use `out` only after a true answer.
bool BXParseDecimal(std::string_view text, BXDecimalParts& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    BXDigits digitsMostSignificantFirst;
    size_t integerDigits = 0, fractionDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        digitsMostSignificantFirst.push_back(static_cast<uint8_t>(text[i++] - '0'));
        ++integerDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            digitsMostSignificantFirst.push_back(static_cast<uint8_t>(text[i++] - '0'));
            ++fractionDigits;
        }
    }
    if (integerDigits + fractionDigits == 0) return false;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Once the exponent reaches the limit, further digits are read but not added, so it
            // never exceeds 999999 and cannot overflow.
            if (exponent < ExponentLimit) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (i == start) return false;
        if (negativeExponent) exponent = -exponent;
    }
    if (i != text.size()) return false;
    out.coefficient.assign(digitsMostSignificantFirst.rbegin(), digitsMostSignificantFirst.rend());
    BXTrimDigits(out.coefficient);
    exponent -= static_cast<long long>(fractionDigits);
    // Zero passes with any exponent, as its value does not depend on it; the clamp then brings
    // that exponent into range.
    if (!out.coefficient.empty() && (exponent > ExponentLimit || exponent < -ExponentLimit)) return false;
    out.exponent = static_cast<int>(std::clamp(exponent, -ExponentLimit, ExponentLimit));
    out.negative = negative && !out.coefficient.empty();
    return true;
}

// Goes through text because std::from_chars rounds to the nearest double and ignores the locale.
double BXDecimalToDouble(const BXDecimalParts& value) {
    if (value.isZero()) return 0.0;
    std::string text = value.negative ? "-" : "";
    for (size_t i = value.coefficient.size(); i-- > 0;) text.push_back(static_cast<char>('0' + value.coefficient[i]));
    text += 'e';
    text += std::to_string(value.exponent);
    double result = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    // from_chars leaves `result` unchanged here and does not tell overflow from underflow; the
    // place of the top digit does. 1e400 has 1 + 400 > 0 and becomes infinity, 1e-400 becomes
    // zero.
    if (error == std::errc::result_out_of_range) {
        bool huge = static_cast<long long>(value.coefficient.size()) + value.exponent > 0;
        result = huge ? std::numeric_limits<double>::infinity() : 0.0;
        if (value.negative) result = -result;
    }
    return result;
}

double BXCoefficientToDouble(bool negative, unsigned __int128 coefficient, int exponent) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Every integer up to 2^53 is an exact double, and 10^22 is the largest power of ten that is
    // one; beyond either limit the text route does the rounding.
    constexpr unsigned __int128 exactLimit = static_cast<unsigned __int128>(1) << 53;
    if (coefficient <= exactLimit && exponent >= -22 && exponent <= 22) {
        // Both operands are exact doubles, so the one rounding of the product or quotient gives
        // the nearest double.
        double magnitude = static_cast<double>(static_cast<unsigned long long>(coefficient));
        magnitude = exponent >= 0 ? magnitude * powers[exponent] : magnitude / powers[-exponent];
        return negative ? -magnitude : magnitude;
    }
    return BXDecimalToDouble({negative, BXDigitsFromCoefficient(coefficient), exponent});
}

std::string BXCoefficientString(bool negative, unsigned __int128 coefficient, int exponent) {
    char digits[40];
    char* end = digits + sizeof digits;
    char* first = end;
    do {
        *--first = static_cast<char>('0' + static_cast<int>(coefficient % 10));
        coefficient /= 10;
    } while (coefficient);
    std::string_view all(first, static_cast<size_t>(end - first));
    bool zero = all == "0";
    std::string text = negative && !zero ? "-" : "";
    if (exponent >= 0) {
        text += all;
        if (!zero) text.append(static_cast<size_t>(exponent), '0');
        return text;
    }
    // Zero ("0", one digit) comes out as "0." and a zero per decimal.
    size_t decimals = static_cast<size_t>(-exponent);
    // 123450 with exponent -2 splits into 1234.50; 1 with exponent -3 needs two zeros of padding
    // and gives 0.001.
    if (all.size() > decimals) {
        text += all.substr(0, all.size() - decimals);
        text += '.';
        text += all.substr(all.size() - decimals);
    } else {
        text += "0.";
        text.append(decimals - all.size(), '0');
        text += all;
    }
    return text;
}

// The modes need only the top dropped digit and whether anything below it is non-zero. A count
// past the length works: dropping two digits of 5 sees a top digit 0 and a non-zero rest. With
// count 0 only `sticky` can move the result.
bool BXDropDigits(BXDecimalParts& value, size_t count, BXRoundingMode mode, bool sticky) {
    BXDigits& c = value.coefficient;
    uint8_t firstDropped = count >= 1 ? digitAt(c, count - 1) : 0;
    bool restNonZero = sticky;
    for (size_t i = 0; i + 1 < count && i < c.size() && !restNonZero; ++i) restNonZero = c[i] != 0;
    bool anyDropped = firstDropped != 0 || restNonZero;

    BXDigits kept(c.begin() + static_cast<ptrdiff_t>(std::min(count, c.size())), c.end());
    bool lastKeptOdd = !kept.empty() && (kept[0] & 1);
    bool awayFromZero = false;
    // Dropping one digit, Plain takes 25 to 3. Bankers takes 25 to 2 and 35 to 4, but 25 with
    // `sticky` lies above the half and gives 3. Down and Up follow the number line, not the
    // magnitude: -21 becomes -3 by Down and -2 by Up.
    switch (mode) {
    case BXRoundPlain: awayFromZero = firstDropped >= 5; break;
    case BXRoundBankers: awayFromZero = firstDropped > 5 || (firstDropped == 5 && (restNonZero || lastKeptOdd)); break;
    case BXRoundDown: awayFromZero = value.negative && anyDropped; break;
    case BXRoundUp: awayFromZero = !value.negative && anyDropped; break;
    }
    // The carry can lengthen the coefficient, as 995 less one digit becomes 100 by Plain, so a
    // caller with a digit limit must check again.
    if (awayFromZero) kept = BXAddDigits(kept, BXDigits{1});
    c = std::move(kept);
    value.exponent += static_cast<int>(count);
    if (c.empty()) value.negative = false;
    return anyDropped;
}

}  // namespace internal

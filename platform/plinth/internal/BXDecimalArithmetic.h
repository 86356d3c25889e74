// BXDecimalArithmetic.h - exact arithmetic on decimal coefficients of any length.
//
// BXDecimalNumber keeps at most 38 significant digits, but each of its operations first
// computes the exact result here (or, for a quotient, enough digits plus a flag telling whether
// anything was left over) and rounds it once, so every result is correctly rounded. Comparison
// with binary floating point also goes through here: a double is turned into its exact decimal
// value, so a decimal and a double are ordered without rounding either of them.
#ifndef PLINTH_INTERNAL_BXDECIMALARITHMETIC_H
#define PLINTH_INTERNAL_BXDECIMALARITHMETIC_H

#ifndef MW_INSIDE_PLINTH
#error "plinth/internal/BXDecimalArithmetic.h is internal to Plinth"
#endif

#include "plinth/BXDecimalNumber.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace internal {

// An unsigned integer as decimal digits, least significant first, with no leading zeros; zero
// is the empty vector.
using BXDigits = std::vector<uint8_t>;

// A signed decimal value: (-1)^negative * coefficient * 10^exponent. Zero is never negative.
struct BXDecimalParts {
    bool negative = false;
    BXDigits coefficient;
    int exponent = 0;

    bool isZero() const { return coefficient.empty(); }
};

BXDigits BXDigitsFromUnsigned(unsigned long long value);
// A decimal number's coefficient (at most 38 digits) and back.
BXDigits BXDigitsFromCoefficient(unsigned __int128 value);
unsigned __int128 BXCoefficientFromDigits(const BXDigits& digits);
// The value if it fits, else false.
bool BXDigitsToUnsigned(const BXDigits& digits, unsigned long long& value);
void BXTrimDigits(BXDigits& digits);
int BXCompareDigits(const BXDigits& a, const BXDigits& b);
BXDigits BXAddDigits(const BXDigits& a, const BXDigits& b);
// a - b for a >= b.
BXDigits BXSubtractDigits(const BXDigits& a, const BXDigits& b);
BXDigits BXMultiplyDigits(const BXDigits& a, const BXDigits& b);
void BXMultiplyDigitsBySmall(BXDigits& digits, unsigned factor);
// digits * 10^places.
void BXShiftDigitsLeft(BXDigits& digits, size_t places);
// Quotient and remainder of a / b for b > 0.
std::pair<BXDigits, BXDigits> BXDivideDigits(const BXDigits& a, const BXDigits& b);

// Exact order of two values (-1, 0, 1).
int BXCompareDecimalParts(const BXDecimalParts& a, const BXDecimalParts& b);
// The exact decimal value of a finite double.
BXDecimalParts BXDecimalPartsFromDouble(double value);
BXDecimalParts BXDecimalPartsFromInteger(long long value);
BXDecimalParts BXDecimalPartsFromUnsigned(unsigned long long value);

// Reads "[+|-]digits[.digits][(e|E)[+|-]digits]" (digits on at least one side of the point).
// Answers false for anything else; an exponent beyond any representable range also fails.
bool BXParseDecimal(std::string_view text, BXDecimalParts& out);
// The value as the nearest double.
double BXDecimalToDouble(const BXDecimalParts& value);
// The same for a coefficient of at most 38 digits; exact arithmetic when both the coefficient
// and the power of ten are exact doubles.
double BXCoefficientToDouble(bool negative, unsigned __int128 coefficient, int exponent);
// Plain notation, without exponent, of a coefficient of at most 38 digits: "1234.50",
// "-0.001", "1200".
std::string BXCoefficientString(bool negative, unsigned __int128 coefficient, int exponent);

// Drops the `count` least significant digits of the coefficient (raising the exponent by
// `count`), rounding the kept part by `mode`. `sticky` says that the value already lost
// non-zero digits below the coefficient (an inexact quotient). Answers whether anything
// non-zero was dropped.
bool BXDropDigits(BXDecimalParts& value, size_t count, BXRoundingMode mode, bool sticky);

}  // namespace internal

#endif

// BXDecimalNumber.h - exact decimal numbers and the behaviours that round them.
//
// A decimal number is a sign, a coefficient of at most 38 decimal digits and a power-of-ten
// exponent from -128 to 127, or not-a-number. Nothing passes through binary floating point, so
// amounts of money read from a database come back exactly, and a number keeps the scale it was
// written with: "1234.50" stays 1234.50 and prints so. Arithmetic is exact and rounds only when
// a result needs more than 38 digits or more decimals than a behaviour's scale allows; results
// keep the natural scale of their operands (a sum the finer of the two scales, a product the
// sum of the scales, an exact quotient the difference).
//
// A decimal number is a BXNumber: it compares and tests equal exactly with numbers of any type
// (decimal 0.1 is not the double 0.1, which is slightly more), and equal values hash alike, so
// 1, 1.0 and decimal 1.00 are one dictionary key.
//
// A BXDecimalNumberHandler says how results are rounded (mode and scale) and which calculation
// errors raise. Operations without a behaviour use BXDecimalNumber::defaultBehavior(): plain
// rounding, no scale, raising on overflow, underflow and division by zero but not on rounding.
// When an error does not raise, the result is the rounded value for a loss of precision, zero
// for an underflow and not-a-number for an overflow or a division by zero.
#ifndef PLINTH_BXDECIMALNUMBER_H
#define PLINTH_BXDECIMALNUMBER_H

#include "plinth/BXArchiver.h"
#include "plinth/BXConstant.h"
#include "plinth/BXNumber.h"
#include "plinth/PlinthExport.h"

#include <climits>
#include <string_view>
#include <vector>

class BXDecimalNumberHandler;

PLINTH_EXPORT inline constinit const BXConstant BXDecimalNumberExactnessException{"BXDecimalNumberExactnessException"};
PLINTH_EXPORT inline constinit const BXConstant BXDecimalNumberOverflowException{"BXDecimalNumberOverflowException"};
PLINTH_EXPORT inline constinit const BXConstant BXDecimalNumberUnderflowException{"BXDecimalNumberUnderflowException"};
PLINTH_EXPORT inline constinit const BXConstant BXDecimalNumberDivideByZeroException{"BXDecimalNumberDivideByZeroException"};

enum BXRoundingMode : int {
    BXRoundPlain = 0,    // to nearest; halves away from zero
    BXRoundDown = 1,     // toward negative infinity
    BXRoundUp = 2,       // toward positive infinity
    BXRoundBankers = 3,  // to nearest; halves to the even digit
};

enum BXCalculationError : int {
    BXCalculationNoError = 0,
    BXCalculationLossOfPrecision = 1,
    BXCalculationUnderflow = 2,
    BXCalculationOverflow = 3,
    BXCalculationDivideByZero = 4,
};

// A behaviour's scale when results keep every digit that fits.
inline constexpr short BXDecimalNoScale = SHRT_MAX;

class PLINTH_EXPORT BXDecimalNumber : public BXNumber, public BXCoding {
    BX_CLASS(BXDecimalNumber, BXNumber)

    static constexpr int MaximumDigits = 38;
    static constexpr int MinimumExponent = -128;
    static constexpr int MaximumExponent = 127;

    // Zero.
    BXDecimalNumber();

    // Text in plain or exponent notation ("-12.50", "1.5e3", "NaN"), blanks around it allowed.
    // Answers none for anything else and for values beyond the exponent range; more than 38
    // significant digits are rounded (plain).
    static Ref<BXDecimalNumber> decimalNumberWithString(std::string_view text);
    static Ref<BXDecimalNumber> decimalNumberWithString(const BXString* text);
    BXDecimalNumber* initWithString(const BXString* text);
    // mantissa * 10^exponent, negated when asked. Raises BXDecimalNumberOverflowException or
    // BXDecimalNumberUnderflowException when the value cannot be held.
    static Ref<BXDecimalNumber> decimalNumberWithMantissa(unsigned long long mantissa, short exponent, bool isNegative);
    BXDecimalNumber* initWithMantissa(unsigned long long mantissa, short exponent, bool isNegative);
    // The exact value of a number of any type (a double by its shortest text that reads back to
    // it, so 0.1 becomes decimal 0.1); a decimal number answers itself. Infinities and
    // not-a-number give not-a-number.
    static Ref<BXDecimalNumber> decimalNumberWithNumber(const BXNumber* number);

    static Ref<BXDecimalNumber> zero();
    static Ref<BXDecimalNumber> one();
    static Ref<BXDecimalNumber> notANumber();
    static Ref<BXDecimalNumber> maximumDecimalNumber();
    static Ref<BXDecimalNumber> minimumDecimalNumber();

    // The behaviour of operations called without one; none restores the default handler.
    static Ref<BXDecimalNumberHandler> defaultBehavior();
    static void setDefaultBehavior(BXDecimalNumberHandler* behavior);

    // Arithmetic. `behavior` none means defaultBehavior(). Raises BXInvalidArgumentException for
    // a none operand; calculation errors as the behaviour says.
    Ref<BXDecimalNumber> decimalNumberByAdding(const BXDecimalNumber* other, BXDecimalNumberHandler* behavior = nullptr) const;
    Ref<BXDecimalNumber> decimalNumberBySubtracting(const BXDecimalNumber* other, BXDecimalNumberHandler* behavior = nullptr) const;
    Ref<BXDecimalNumber> decimalNumberByMultiplyingBy(const BXDecimalNumber* other, BXDecimalNumberHandler* behavior = nullptr) const;
    Ref<BXDecimalNumber> decimalNumberByDividingBy(const BXDecimalNumber* other, BXDecimalNumberHandler* behavior = nullptr) const;
    Ref<BXDecimalNumber> decimalNumberByMultiplyingByPowerOf10(short power, BXDecimalNumberHandler* behavior = nullptr) const;
    // The value rounded to the behaviour's scale by its rounding mode.
    Ref<BXDecimalNumber> decimalNumberByRoundingAccordingToBehavior(BXDecimalNumberHandler* behavior) const;

    bool isNotANumber() const noexcept { return _isNaN; }
    bool isNegative() const noexcept { return _negative; }
    bool isZero() const noexcept { return !_isNaN && _coefficient == 0; }
    // Power of ten of the last coefficient digit (-2 for 1234.50).
    int exponent() const noexcept { return _exponent; }
    // Number of digits after the decimal point (0 when the exponent is not negative).
    int scale() const noexcept { return _exponent < 0 ? -_exponent : 0; }
    // The coefficient's digits, most significant first ("123450" for 1234.50; "0" for zero).
    std::string coefficientString() const;

    long long longLongValue() const override;            // truncated toward zero, clamped
    unsigned long long unsignedLongLongValue() const override;
    double doubleValue() const override;                 // the nearest double
    Ref<BXString> stringValue() const override;          // plain notation; "NaN"

    BXComparisonResult compare(const BXObject* other) const override;
    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    // Archived as its text.
    void encodeWithCoder(BXCoder* coder) const override;
    Ref<BXObject> initWithCoder(BXCoder* coder) override;

private:
    friend struct BXDecimalNumberAccess;
    unsigned long long unsignedMagnitude() const;
    // At most 38 decimal digits, which a 128-bit integer holds (10^38 < 2^127): a number is one
    // allocation, and reading and printing it need no digit vectors. Arithmetic works on the
    // digits of internal/BXDecimalArithmetic.h.
    unsigned __int128 _coefficient = 0;
    int _exponent = 0;
    bool _negative = false;
    bool _isNaN = false;
};

// Rounding and error handling for decimal arithmetic. Rounding to the scale is asked for and
// is not a loss of precision; dropping digits beyond the 38 a number holds is. Subclasses may
// override the three behaviour operations.
class PLINTH_EXPORT BXDecimalNumberHandler : public BXObject, public BXCoding {
    BX_CLASS(BXDecimalNumberHandler, BXObject)

    // Plain rounding, no scale, raising on overflow, underflow and division by zero.
    BXDecimalNumberHandler();
    BXDecimalNumberHandler* initWithRoundingMode(BXRoundingMode mode, short scale, bool raiseOnExactness,
                                                 bool raiseOnOverflow, bool raiseOnUnderflow, bool raiseOnDivideByZero);
    static Ref<BXDecimalNumberHandler> decimalNumberHandlerWithRoundingMode(BXRoundingMode mode, short scale,
                                                                            bool raiseOnExactness, bool raiseOnOverflow,
                                                                            bool raiseOnUnderflow, bool raiseOnDivideByZero);
    static BXDecimalNumberHandler* defaultDecimalNumberHandler();

    virtual BXRoundingMode roundingMode() const { return _roundingMode; }
    // Most digits after the decimal point that results keep; BXDecimalNoScale for no limit.
    virtual short scale() const { return _scale; }
    // Called when `operation` meets `error`. Raises the matching exception when the handler is
    // set to; otherwise answers none, and the operation answers its fallback result. A
    // subclass may answer a number to use instead.
    virtual Ref<BXDecimalNumber> exceptionDuringOperation(BXSelector operation, BXCalculationError error,
                                                          const BXDecimalNumber* leftOperand,
                                                          const BXDecimalNumber* rightOperand);

    void encodeWithCoder(BXCoder* coder) const override;
    Ref<BXObject> initWithCoder(BXCoder* coder) override;

private:
    BXRoundingMode _roundingMode = BXRoundPlain;
    short _scale = BXDecimalNoScale;
    bool _raiseOnExactness = false;
    bool _raiseOnOverflow = true;
    bool _raiseOnUnderflow = true;
    bool _raiseOnDivideByZero = true;
};

#endif

// BXDecimalNumber.cpp - exact decimal numbers and the behaviours that round them.
//
// Every operation computes its exact result (a quotient: at least 40 digits and whether a
// remainder was left) as BXDecimalParts, then `settle` rounds it once to the behaviour's scale,
// to 38 digits and into the exponent range, and reports what went wrong to the behaviour.
#include "plinth/BXDecimalNumber.h"

#include "plinth/BXException.h"
#include "plinth/BXString.h"
#include "plinth/internal/BXDecimalArithmetic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>

// Arithmetic here follows one path: a method unpacks its operands through BXDecimalNumberAccess,
// computes on digit vectors, and passes the result to `finish`. That settles it under the
// behaviour's mode and scale, then builds a number or lets the behaviour raise or supply a
// replacement. Short plain text and mantissas whose exponent is in range skip settling, because
// they already fit. Comparison and hashing work on exact values and must agree with each other,
// since equal numbers have to hash alike. The shared constants and the default handler live for
// the whole process, and a mutex guards the replaceable default behaviour.
BX_DEFINE_CLASS(BXDecimalNumber, BXNumber)
BX_DEFINE_CLASS(BXDecimalNumberHandler, BXObject)

using internal::BXDecimalParts;
using internal::BXDigits;

// Moves values between decimal numbers and their parts (the class keeps its fields private).
struct BXDecimalNumberAccess {
    // The digits come least significant first. Division and hashing rely on this when they strip
    // trailing zeros by erasing from the front of the vector.
    static BXDigits digits(const BXDecimalNumber* n) { return internal::BXDigitsFromCoefficient(n->_coefficient); }
    static BXDecimalParts parts(const BXDecimalNumber* n) { return {n->_negative, digits(n), n->_exponent}; }
    static Ref<BXDecimalNumber> make(const BXDecimalParts& parts) {
        // The leading `::` is needed: inside this struct a bare `make` finds the member function,
        // not the global factory.
        auto n = ::make<BXDecimalNumber>();
        set(n.get(), parts);
        return n;
    }
    // `parts` are settled: at most 38 digits, the exponent in range.
    static void set(BXDecimalNumber* n, const BXDecimalParts& parts) {
        set(n, parts.negative, internal::BXCoefficientFromDigits(parts.coefficient), parts.exponent);
    }
    static void set(BXDecimalNumber* n, bool negative, unsigned __int128 coefficient, int exponent) {
        // Zero never carries a sign, so "-0" is stored as plain zero and code reading `_negative`
        // needs no special case for it.
        n->_negative = negative && coefficient != 0;
        n->_coefficient = coefficient;
        n->_exponent = exponent;
        // Clearing the flag lets an init method reuse an object that held not-a-number before.
        n->_isNaN = false;
        // The BXNumber part holds the nearest double, for the operations it answers itself.
        n->_real = internal::BXCoefficientToDouble(n->_negative, coefficient, exponent);
    }
    // Plain text of at most 19 digits ("1234.50", "-7"), as money and numeric columns give it:
    // read without the general decimal reader. None for any other text.
    static Ref<BXDecimalNumber> fromPlainText(std::string_view text);
    static Ref<BXDecimalNumber> sum(const BXDecimalNumber* left, const BXDecimalNumber* right, bool subtract,
                                    BXDecimalNumberHandler* behavior, const char* operation);
    // The cleared fields alone look like zero, and only `_isNaN` tells the two apart. Code that
    // reads the fields directly has to test the flag first.
    static void setNaN(BXDecimalNumber* n) {
        n->_coefficient = 0;
        n->_exponent = 0;
        n->_negative = false;
        n->_isNaN = true;
        n->_real = std::numeric_limits<double>::quiet_NaN();
    }
};

namespace {

using Access = BXDecimalNumberAccess;

// What rounding a result did.
struct Settled {
    // At most one error is reported. Overflow and underflow take precedence over loss of
    // precision.
    BXCalculationError error = BXCalculationNoError;
    // Set when digits are cut to fit 38 digits or the exponent range, but not when the behaviour's
    // scale asked for the cut.
    bool lostPrecision = false;
};

// Rounds an exact result to `scale` decimals, to 38 digits and into the exponent range.
// `sticky` says that non-zero digits below the coefficient were already lost. Leaves zero after
// an underflow; the caller replaces the value after an overflow.
Settled settle(BXDecimalParts& value, bool sticky, BXRoundingMode mode, short scale) {
    Settled result;
    // 1234.50 is 123450 with exponent -2; at scale 1 one digit is dropped, giving 1234.5. A
    // negative scale rounds left of the point: 1234 at scale -2 drops two digits and leaves 12
    // with exponent 2. A value with fewer decimals than the scale is not padded.
    if (scale != BXDecimalNoScale && value.exponent < -scale) {
        // Rounding to the scale was asked for: not a loss of precision.
        internal::BXDropDigits(value, static_cast<size_t>(-scale - value.exponent), mode, sticky);
        // The lost tail has now had its say in the rounding. Left set, it would influence the next
        // cut a second time.
        sticky = false;
    }
    // Makes the cuts that the behaviour did not ask for, so non-zero digits lost here count as
    // lost precision. Later steps see `sticky` already used up.
    auto drop = [&](size_t count) {
        if (internal::BXDropDigits(value, count, mode, sticky)) result.lostPrecision = true;
        sticky = false;
    };
    // The digit limit comes before the range checks because cutting low digits raises the
    // exponent, which can push it past the maximum or lift it back above the minimum.
    if (value.coefficient.size() > BXDecimalNumber::MaximumDigits) {
        drop(value.coefficient.size() - BXDecimalNumber::MaximumDigits);
        // A carry can make the coefficient one digit longer (99...9 -> 100...0).
        if (value.coefficient.size() > BXDecimalNumber::MaximumDigits) drop(1);
    } else if (sticky) {
        drop(0);
    }
    if (value.exponent > BXDecimalNumber::MaximumExponent) {
        size_t needed = static_cast<size_t>(value.exponent - BXDecimalNumber::MaximumExponent);
        // Zero has no magnitude to overflow, so its exponent is simply clamped.
        if (value.isZero()) {
            // An exponent that is too large can be traded for trailing zeros while there is room:
            // 5 with exponent 130 becomes 5000 with exponent 127. Once the padded coefficient
            // would need more than 38 digits, the value cannot be held.
            value.exponent = BXDecimalNumber::MaximumExponent;
        } else if (value.coefficient.size() + needed <= BXDecimalNumber::MaximumDigits) {
            internal::BXShiftDigitsLeft(value.coefficient, needed);
            value.exponent = BXDecimalNumber::MaximumExponent;
        } else {
            result.error = BXCalculationOverflow;
            return result;
        }
    }
    // Digits below the smallest exponent are rounded away: 12345 with exponent -130 loses two
    // digits and becomes 123 with exponent -128, a loss of precision. With plain rounding, 4 with
    // exponent -129 becomes zero, an underflow.
    if (value.exponent < BXDecimalNumber::MinimumExponent) {
        // Remembered before the cut, so that a zero with a tiny exponent is not reported as an
        // underflow.
        bool wasZero = value.isZero();
        drop(static_cast<size_t>(BXDecimalNumber::MinimumExponent - value.exponent));
        value.exponent = std::max(value.exponent, BXDecimalNumber::MinimumExponent);
        if (!wasZero && value.isZero()) result.error = BXCalculationUnderflow;
    }
    if (result.error == BXCalculationNoError && result.lostPrecision) result.error = BXCalculationLossOfPrecision;
    return result;
}

// Settles an exact result by a behaviour and answers the number the operation gives.
Ref<BXDecimalNumber> finish(BXDecimalParts value, bool sticky, BXDecimalNumberHandler* behavior, const char* operation,
                            const BXDecimalNumber* left, const BXDecimalNumber* right) {
    // `kept` holds a reference to the default handler until the operation ends, so another thread
    // replacing the default meanwhile cannot free it.
    Ref<BXDecimalNumberHandler> kept;
    if (!behavior) behavior = (kept = BXDecimalNumber::defaultBehavior()).get();
    Settled s = settle(value, sticky, behavior->roundingMode(), behavior->scale());
    Ref<BXDecimalNumber> fallback;
    // After an overflow `value` is still out of range and must not reach `Access::make`, which
    // expects settled parts. Loss of precision takes the default branch and keeps the rounded
    // value.
    switch (s.error) {
    case BXCalculationOverflow: fallback = BXDecimalNumber::notANumber(); break;
    case BXCalculationUnderflow: fallback = BXDecimalNumber::zero(); break;
    default: fallback = Access::make(value); break;
    }
    if (s.error == BXCalculationNoError) return fallback;
    // This call may raise, in which case no result is returned. Otherwise a number from the
    // handler wins over the fallback, and none selects the fallback.
    Ref<BXDecimalNumber> replacement = behavior->exceptionDuringOperation(BXSelectorFromString(operation), s.error, left, right);
    return replacement ? replacement : fallback;
}

// Raises for a none operand before any field of it is read. `operation` is the selector text that
// appears in the message.
const BXDecimalNumber* checkedOperand(const BXDecimalNumber* operand, const char* operation) {
    if (!operand) BXException::raise(BXInvalidArgumentException, "operation \"%s\" needs an operand", operation);
    return operand;
}

// A decimal that outlives every count (shared constants).
BXDecimalNumber* immortal(Ref<BXDecimalNumber> number) { return BXKeepForProcess(std::move(number)); }

// The exact value of any number; false for not-a-number. Infinities become a value beyond
// every decimal.
bool exactValue(const BXNumber* n, BXDecimalParts& parts, int& infinity) {
    // When this is set to 1 or -1, `parts` is left untouched, so the caller must test it before
    // reading them.
    infinity = 0;
    // Decimals must be recognised before the general branches: `doubleValue` would round them to a
    // double and `longLongValue` would cut off their fraction.
    if (auto d = BXCast<const BXDecimalNumber>(n)) {
        if (d->isNotANumber()) return false;
        parts = Access::parts(d);
        return true;
    }
    if (!n->isFloatingPoint()) {
        parts = n->isUnsigned() ? internal::BXDecimalPartsFromUnsigned(n->unsignedLongLongValue())
                                : internal::BXDecimalPartsFromInteger(n->longLongValue());
        return true;
    }
    double x = n->doubleValue();
    if (std::isnan(x)) return false;
    if (std::isinf(x)) {
        infinity = x > 0 ? 1 : -1;
        return true;
    }
    // This is the double's full binary value written out in decimal, not its shortest text. It
    // makes the double 0.1 compare as slightly more than decimal 0.1.
    parts = internal::BXDecimalPartsFromDouble(x);
    return true;
}

// Reads text into settled parts; false for junk and for values out of range.
bool readDecimal(std::string_view text, BXDecimalParts& parts) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (!internal::BXParseDecimal(text, parts)) return false;
    // Settling uses plain rounding without a scale, whatever the default behaviour is. Reading
    // text therefore consults no handler and raises no calculation error.
    Settled s = settle(parts, false, BXRoundPlain, BXDecimalNoScale);
    // Text with more than 38 significant digits is accepted in its rounded form. Only overflow and
    // underflow make it unreadable.
    return s.error == BXCalculationNoError || s.error == BXCalculationLossOfPrecision;
}

// Accepts "NaN" in any letter case with blanks around it, the same blanks `readDecimal` trims.
bool isNaNText(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // The size test comes first because it guards the three index reads.
    return text.size() == 3 && std::tolower(static_cast<unsigned char>(text[0])) == 'n' &&
           std::tolower(static_cast<unsigned char>(text[1])) == 'a' && std::tolower(static_cast<unsigned char>(text[2])) == 'n';
}

}  // namespace

Ref<BXDecimalNumber> BXDecimalNumberAccess::sum(const BXDecimalNumber* left, const BXDecimalNumber* right, bool subtract,
                                                BXDecimalNumberHandler* behavior, const char* operation) {
    checkedOperand(right, operation);
    // Not-a-number passes straight through. The behaviour is not asked, because this is no
    // calculation error.
    if (left->_isNaN || right->_isNaN) return BXDecimalNumber::notANumber();
    BXDecimalParts a = parts(left), b = parts(right);
    // Subtraction is addition with the right sign flipped. Zero stays unsigned.
    if (subtract) b.negative = !b.negative && !b.isZero();
    // Bring both to the finer exponent; the sum is then exact.
    int exponent = std::min(a.exponent, b.exponent);
    // One of the two shifts is zero. Both exponents lie between -128 and 127, so the other adds at
    // most 255 zeros.
    internal::BXShiftDigitsLeft(a.coefficient, static_cast<size_t>(a.exponent - exponent));
    internal::BXShiftDigitsLeft(b.coefficient, static_cast<size_t>(b.exponent - exponent));
    BXDecimalParts result;
    result.exponent = exponent;
    // Equal signs add magnitudes. With different signs the smaller magnitude is taken from the
    // larger, whose sign the result gets: 2 - 5 computes 5 - 2 and takes the minus sign.
    if (a.negative == b.negative) {
        result.coefficient = internal::BXAddDigits(a.coefficient, b.coefficient);
        result.negative = a.negative;
    } else if (internal::BXCompareDigits(a.coefficient, b.coefficient) >= 0) {
        result.coefficient = internal::BXSubtractDigits(a.coefficient, b.coefficient);
        result.negative = a.negative;
    } else {
        result.coefficient = internal::BXSubtractDigits(b.coefficient, a.coefficient);
        result.negative = b.negative;
    }
    // Equal magnitudes with opposite signs cancel to zero, which must not keep the left operand's
    // sign. The exponent stays, so 1.00 - 1.00 is 0.00.
    result.negative = result.negative && !result.isZero();
    return finish(std::move(result), false, behavior, operation, left, right);
}

// ---------------------------------------------------------------------------------------------
// Making decimal numbers

BXDecimalNumber::BXDecimalNumber() : BXNumber(0.0, 'd') {}

// Gathers the digits into one 64-bit integer and remembers where the point stood. Its result skips
// `settle`: 19 digits fit the coefficient, and the exponent cannot fall below -19.
Ref<BXDecimalNumber> BXDecimalNumberAccess::fromPlainText(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    unsigned long long coefficient = 0;
    size_t digits = 0, point = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && point == std::string_view::npos) {
            point = i;
            continue;
        }
        // Nineteen nines still fit in 64 bits, while some 20-digit values do not. Leading zeros
        // count towards the limit as well. A second point also ends up here and is refused.
        if (c < '0' || c > '9' || ++digits > 19) return nullptr;
        coefficient = coefficient * 10 + static_cast<unsigned>(c - '0');
    }
    // Refuses empty text, a lone sign and a lone point.
    if (digits == 0) return nullptr;
    // In "1234.50" the point is at index 4 of 7 characters, so the exponent is -2 and the trailing
    // zero is kept. "5." gives exponent 0.
    int exponent = point == std::string_view::npos ? 0 : -static_cast<int>(text.size() - point - 1);
    auto n = ::make<BXDecimalNumber>();
    set(n.get(), negative, coefficient, exponent);
    return n;
}

Ref<BXDecimalNumber> BXDecimalNumber::decimalNumberWithString(std::string_view text) {
    // None from the quick reader does not mean the text is bad. Blanks, exponents, "NaN" and
    // longer digit strings simply move on to the slower steps.
    if (Ref<BXDecimalNumber> plain = Access::fromPlainText(text)) return plain;
    if (isNaNText(text)) return notANumber();
    BXDecimalParts parts;
    if (!readDecimal(text, parts)) return nullptr;
    return Access::make(parts);
}

Ref<BXDecimalNumber> BXDecimalNumber::decimalNumberWithString(const BXString* text) {
    return text ? decimalNumberWithString(text->view()) : nullptr;
}

// Parses into local parts first, so unreadable text answers none and leaves this object's fields
// as they were.
BXDecimalNumber* BXDecimalNumber::initWithString(const BXString* text) {
    if (!text) return nullptr;
    if (isNaNText(text->view())) {
        Access::setNaN(this);
        return this;
    }
    BXDecimalParts parts;
    if (!readDecimal(text->view(), parts)) return nullptr;
    Access::set(this, parts);
    return this;
}

// 12345 with exponent -2 gives 123.45. Within the exponent range neither the default behaviour's
// scale nor its rounding mode is applied.
Ref<BXDecimalNumber> BXDecimalNumber::decimalNumberWithMantissa(unsigned long long mantissa, short exponent, bool isNegative) {
    // A 64-bit mantissa has at most 20 digits, so within the exponent range nothing is rounded:
    // the number is made directly, as a fetch makes every value of a numeric column.
    if (exponent >= MinimumExponent && exponent <= MaximumExponent) {
        auto n = make<BXDecimalNumber>();
        Access::set(n.get(), isNegative, mantissa, exponent);
        return n;
    }
    // An exponent outside the range can still work out: 5 with exponent 129 settles to 500 with
    // exponent 127. When the value does not fit, the default behaviour decides whether to raise.
    BXDecimalParts parts = internal::BXDecimalPartsFromUnsigned(mantissa);
    parts.exponent = exponent;
    parts.negative = isNegative && mantissa != 0;
    return finish(std::move(parts), false, nullptr, "decimalNumberWithMantissa:exponent:isNegative:", nullptr, nullptr);
}

BXDecimalNumber* BXDecimalNumber::initWithMantissa(unsigned long long mantissa, short exponent, bool isNegative) {
    Ref<BXDecimalNumber> made = decimalNumberWithMantissa(mantissa, exponent, isNegative);
    // Not-a-number can arrive here when the default behaviour does not raise on overflow. It is
    // copied through `setNaN` because `Access::set` clears the flag.
    if (made->isNotANumber()) Access::setNaN(this);
    else Access::set(this, made->_negative, made->_coefficient, made->_exponent);
    return this;
}

Ref<BXDecimalNumber> BXDecimalNumber::decimalNumberWithNumber(const BXNumber* number) {
    if (!number) return nullptr;
    // The same object is shared rather than copied, so its scale is kept.
    if (auto d = BXCast<const BXDecimalNumber>(number)) return Ref<BXDecimalNumber>(const_cast<BXDecimalNumber*>(d));
    // 64-bit integers have at most 20 digits and get exponent 0, so their parts need no settling.
    // `exactValue` can report neither failure nor infinity for them.
    if (!number->isFloatingPoint()) {
        BXDecimalParts parts;
        int infinity = 0;
        exactValue(number, parts, infinity);
        return Access::make(parts);
    }
    double x = number->doubleValue();
    if (!std::isfinite(x)) return notANumber();
    // The shortest text that reads back to the double is the value that was meant.
    BXDecimalParts parts;
    // A finite double can still lie outside the decimal range. 1e300 cannot be held with 38 digits
    // and exponent 127, so the answer is not-a-number and nothing is raised.
    if (!readDecimal(number->stringValue()->view(), parts)) return notANumber();
    return Access::make(parts);
}

Ref<BXDecimalNumber> BXDecimalNumber::zero() {
    // Created on first use, and C++ makes that initialisation happen once even when threads race.
    // Later calls answer another reference to the same object.
    static BXDecimalNumber* const value = immortal(make<BXDecimalNumber>());
    return Ref<BXDecimalNumber>(value);
}

Ref<BXDecimalNumber> BXDecimalNumber::one() {
    static BXDecimalNumber* const value = immortal(Access::make(internal::BXDecimalPartsFromUnsigned(1)));
    return Ref<BXDecimalNumber>(value);
}

Ref<BXDecimalNumber> BXDecimalNumber::notANumber() {
    // The lambda lets the object be marked not-a-number before it is published as the shared
    // constant.
    static BXDecimalNumber* const value = [] {
        auto n = make<BXDecimalNumber>();
        Access::setNaN(n.get());
        return immortal(std::move(n));
    }();
    return Ref<BXDecimalNumber>(value);
}

namespace {
// Thirty-eight nines at the highest exponent give the largest magnitude. With the sign set this is
// the most negative number, not the smallest positive one.
BXDecimalParts largestParts(bool negative) {
    BXDecimalParts parts;
    parts.coefficient.assign(BXDecimalNumber::MaximumDigits, 9);
    parts.exponent = BXDecimalNumber::MaximumExponent;
    parts.negative = negative;
    return parts;
}
}  // namespace

Ref<BXDecimalNumber> BXDecimalNumber::maximumDecimalNumber() {
    static BXDecimalNumber* const value = immortal(Access::make(largestParts(false)));
    return Ref<BXDecimalNumber>(value);
}

Ref<BXDecimalNumber> BXDecimalNumber::minimumDecimalNumber() {
    static BXDecimalNumber* const value = immortal(Access::make(largestParts(true)));
    return Ref<BXDecimalNumber>(value);
}

namespace {
// An empty `behavior` means that no replacement is installed and the shared default handler
// applies.
struct DefaultBehavior {
    std::mutex lock;
    Ref<BXDecimalNumberHandler> behavior;
};
// The state is allocated once and not destroyed at exit, so code that runs during shutdown still
// finds a valid mutex.
DefaultBehavior& defaultBehaviorState() {
    static DefaultBehavior* const state = new DefaultBehavior;  // lives until the process ends
    return *state;
}
}  // namespace

Ref<BXDecimalNumberHandler> BXDecimalNumber::defaultBehavior() {
    DefaultBehavior& state = defaultBehaviorState();
    // The reference is taken while the lock is held, so the handler stays alive for the caller
    // even if `setDefaultBehavior` replaces it right afterwards.
    std::lock_guard guard(state.lock);
    if (state.behavior) return state.behavior;
    return Ref<BXDecimalNumberHandler>(BXDecimalNumberHandler::defaultDecimalNumberHandler());
}

void BXDecimalNumber::setDefaultBehavior(BXDecimalNumberHandler* behavior) {
    DefaultBehavior& state = defaultBehaviorState();
    std::lock_guard guard(state.lock);
    state.behavior = behavior;
}

// ---------------------------------------------------------------------------------------------
// Arithmetic

Ref<BXDecimalNumber> BXDecimalNumber::decimalNumberByAdding(const BXDecimalNumber* other, BXDecimalNumberHandler* behavior) const {
    return Access::sum(this, other, false, behavior,
                       behavior ? "decimalNumberByAdding:withBehavior:" : "decimalNumberByAdding:");
}

Ref<BXDecimalNumber> BXDecimalNumber::decimalNumberBySubtracting(const BXDecimalNumber* other, BXDecimalNumberHandler* behavior) const {
    return Access::sum(this, other, true, behavior,
                       behavior ? "decimalNumberBySubtracting:withBehavior:" : "decimalNumberBySubtracting:");
}

// Multiplies the coefficients and adds the exponents: 1.50 x 2.0 is 150 x 20 at exponent -3, which
// is 3.000. The product can reach 76 digits, and `finish` brings it back to 38.
Ref<BXDecimalNumber> BXDecimalNumber::decimalNumberByMultiplyingBy(const BXDecimalNumber* other, BXDecimalNumberHandler* behavior) const {
    const char* operation = behavior ? "decimalNumberByMultiplyingBy:withBehavior:" : "decimalNumberByMultiplyingBy:";
    checkedOperand(other, operation);
    if (_isNaN || other->_isNaN) return notANumber();
    BXDecimalParts product;
    product.coefficient = internal::BXMultiplyDigits(Access::digits(this), Access::digits(other));
    // The sum may leave the permitted range for now. `settle` pads, rounds or reports it.
    product.exponent = _exponent + other->_exponent;
    product.negative = (_negative != other->_negative) && !product.isZero();
    return finish(std::move(product), false, behavior, operation, this, other);
}

Ref<BXDecimalNumber> BXDecimalNumber::decimalNumberByDividingBy(const BXDecimalNumber* other, BXDecimalNumberHandler* behavior) const {
    const char* operation = behavior ? "decimalNumberByDividingBy:withBehavior:" : "decimalNumberByDividingBy:";
    checkedOperand(other, operation);
    if (_isNaN || other->_isNaN) return notANumber();
    if (other->isZero()) {
        // Holds a reference for the duration of the call, whether the handler was passed in or is
        // the current default.
        Ref<BXDecimalNumberHandler> kept = behavior ? Ref<BXDecimalNumberHandler>(behavior) : defaultBehavior();
        Ref<BXDecimalNumber> replacement =
            kept->exceptionDuringOperation(BXSelectorFromString(operation), BXCalculationDivideByZero, this, other);
        return replacement ? replacement : notANumber();
    }
    // The scale an exact quotient would naturally have: 6.00 / 2 prefers exponent -2 and gives
    // 3.00.
    int preferredExponent = _exponent - other->_exponent;
    BXDecimalParts quotient;
    quotient.negative = _negative != other->_negative;
    // Zero needs no long division. The empty coefficient stands for zero, and only the preferred
    // exponent is carried on.
    if (isZero()) {
        quotient.negative = false;
        quotient.exponent = preferredExponent;
        return finish(std::move(quotient), false, behavior, operation, this, other);
    }
    // Scale the dividend so that the quotient has at least 40 digits: two more than are kept,
    // so rounding sees the first dropped digit and whether anything follows it.
    BXDigits dividend = Access::digits(this);
    BXDigits divisor = Access::digits(other);
    size_t shift = 0;
    if (divisor.size() + 40 > dividend.size()) shift = divisor.size() + 40 - dividend.size();
    internal::BXShiftDigitsLeft(dividend, shift);
    auto [q, remainder] = internal::BXDivideDigits(dividend, divisor);
    quotient.coefficient = std::move(q);
    // Each zero added to the dividend makes the integer quotient ten times larger, so the exponent
    // goes down by the same count.
    quotient.exponent = preferredExponent - static_cast<int>(shift);
    // A remainder means digits continue below the quotient. 1 / 3 gives forty threes and a
    // remainder, so `settle` cuts to 38 digits and reports a loss of precision.
    bool exact = remainder.empty();
    if (exact) {
        // An exact quotient keeps only the decimals it needs, but not fewer than the operands'
        // own scales suggest.
        size_t zeros = 0;
        // 1 / 8 is computed as 10^40 / 8, that is 125 followed by 37 zeros at exponent -40.
        // Dropping those zeros leaves 125 at exponent -3, or 0.125. The exponent test stops
        // earlier when the preferred scale is reached.
        while (zeros < quotient.coefficient.size() && quotient.coefficient[zeros] == 0 &&
               quotient.exponent + static_cast<int>(zeros) < preferredExponent)
            ++zeros;
        quotient.coefficient.erase(quotient.coefficient.begin(), quotient.coefficient.begin() + static_cast<ptrdiff_t>(zeros));
        quotient.exponent += static_cast<int>(zeros);
    }
    // An inexact quotient keeps all its digits up to this point, since stripping zeros would only
    // be valid if nothing followed them.
    return finish(std::move(quotient), !exact, behavior, operation, this, other);
}

Ref<BXDecimalNumber> BXDecimalNumber::decimalNumberByMultiplyingByPowerOf10(short power, BXDecimalNumberHandler* behavior) const {
    const char* operation = behavior ? "decimalNumberByMultiplyingByPowerOf10:withBehavior:" : "decimalNumberByMultiplyingByPowerOf10:";
    if (_isNaN) return notANumber();
    BXDecimalParts value = Access::parts(this);
    // Only the exponent moves: 1.50 times 10^3 keeps coefficient 150 and gets exponent 1. A result
    // beyond the range is handled by `finish`.
    value.exponent += power;
    return finish(std::move(value), false, behavior, operation, this, nullptr);
}

Ref<BXDecimalNumber> BXDecimalNumber::decimalNumberByRoundingAccordingToBehavior(BXDecimalNumberHandler* behavior) const {
    if (_isNaN) return notANumber();
    // 2.345 at scale 2 gives 2.35 with plain rounding and 2.34 with bankers' rounding. A value
    // that already has few enough decimals comes back with its scale unchanged.
    return finish(Access::parts(this), false, behavior, "decimalNumberByRoundingAccordingToBehavior:", this, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Values

std::string BXDecimalNumber::coefficientString() const { return internal::BXCoefficientString(false, _coefficient, 0); }

long long BXDecimalNumber::longLongValue() const {
    if (_isNaN) return 0;
    unsigned long long magnitude = unsignedMagnitude();
    if (_negative) {
        // The limit is 2^63, the magnitude of the smallest long long. Answering it directly avoids
        // negating a value that the signed type cannot hold as a positive number.
        constexpr unsigned long long limit = static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1;
        return magnitude >= limit ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
    }
    constexpr auto max = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    return magnitude > max ? std::numeric_limits<long long>::max() : static_cast<long long>(magnitude);
}

unsigned long long BXDecimalNumber::unsignedLongLongValue() const {
    // Negative numbers clamp to zero, the lowest unsigned value, instead of wrapping round.
    if (_isNaN || _negative) return 0;
    return unsignedMagnitude();
}

// The absolute value cut to an integer and capped at the unsigned maximum. 1234.50 divides 123450
// by ten twice and gives 1234. Not-a-number must be ruled out by the caller.
unsigned long long BXDecimalNumber::unsignedMagnitude() const {
    constexpr unsigned long long max = std::numeric_limits<unsigned long long>::max();
    unsigned __int128 integral = _coefficient;
    if (_exponent < 0) {
        // 10^39 exceeds every coefficient: beyond that the integral part is zero.
        for (int e = _exponent; e < 0 && integral; ++e) integral /= 10;
    } else {
        for (int e = 0; e < _exponent && integral; ++e) {
            // Stopping here keeps the multiplication in range: a value of at most 64 bits times
            // ten easily fits 128 bits. Zero ends the loop at once, whatever its exponent.
            if (integral > max) break;
            integral *= 10;
        }
    }
    return integral > max ? max : static_cast<unsigned long long>(integral);
}

// `_real` was computed when the fields were set, so this costs nothing and needs no check for
// not-a-number.
double BXDecimalNumber::doubleValue() const { return _real; }

Ref<BXString> BXDecimalNumber::stringValue() const {
    if (_isNaN) return BXStr("NaN");
    return make<BXString>(internal::BXCoefficientString(_negative, _coefficient, _exponent));
}

BXComparisonResult BXDecimalNumber::compare(const BXObject* other) const {
    const BXNumber* n = BXCast<const BXNumber>(other);
    // Ordering against something that is not a number raises, whereas `isEqual` answers false for
    // it.
    if (!n) BXException::raise(BXInvalidArgumentException, "cannot compare a number with %@", other);
    BXDecimalParts theirs;
    int infinity = 0;
    bool theyAreNumbers = exactValue(n, theirs, infinity);
    // Not-a-number orders below every number and equals itself, as with other numbers.
    if (_isNaN || !theyAreNumbers) {
        if (_isNaN && !theyAreNumbers) return BXOrderedSame;
        return _isNaN ? BXOrderedAscending : BXOrderedDescending;
    }
    // Must come before `theirs` is used, because `exactValue` does not fill the parts for an
    // infinity.
    if (infinity) return infinity > 0 ? BXOrderedAscending : BXOrderedDescending;
    int order = internal::BXCompareDecimalParts(Access::parts(this), theirs);
    return order < 0 ? BXOrderedAscending : order > 0 ? BXOrderedDescending : BXOrderedSame;
}

bool BXDecimalNumber::isEqual(const BXObject* other) const {
    if (this == other) return true;
    const BXNumber* n = BXCast<const BXNumber>(other);
    // Uses the same exact comparison as ordering, so 1.0 equals 1.00, and not-a-number equals
    // not-a-number.
    return n && compare(n) == BXOrderedSame;
}

size_t BXDecimalNumber::hash() const {
    // Equal numbers of any types hash alike: integral values as BXNumber hashes integers, other
    // values that a double holds exactly as that double.
    if (_isNaN) return 0;  // as BXNumber hashes every NaN, which it equals
    // Trailing zeros are stripped first so that scale does not affect the hash: 1.00 is 100 with
    // exponent -2 and becomes 1 with exponent 0.
    BXDecimalParts value = Access::parts(this);
    size_t zeros = 0;
    while (zeros < value.coefficient.size() && value.coefficient[zeros] == 0) ++zeros;
    value.coefficient.erase(value.coefficient.begin(), value.coefficient.begin() + static_cast<ptrdiff_t>(zeros));
    value.exponent = value.isZero() ? 0 : value.exponent + static_cast<int>(zeros);
    // The largest unsigned 64-bit value has 20 digits. Longer values cannot equal an integer of
    // that type, and the test avoids writing out something like 10^127.
    if (value.exponent >= 0 && value.coefficient.size() + static_cast<size_t>(value.exponent) <= 20) {
        BXDigits integral = value.coefficient;
        internal::BXShiftDigitsLeft(integral, static_cast<size_t>(value.exponent));
        unsigned long long magnitude = 0;
        if (internal::BXDigitsToUnsigned(integral, magnitude)) {
            constexpr auto max = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
            // Values above the signed maximum hash as unsigned and the rest as signed. The second
            // test admits 2^63 only for negative numbers, where it is the smallest long long.
            if (!value.negative && magnitude > max) return std::hash<unsigned long long>()(magnitude);
            if (magnitude <= max + 1) return std::hash<long long>()(longLongValue());
        }
    }
    // The stored double is expanded exactly and compared. 0.5 matches and hashes as a double,
    // while decimal 0.1 does not match and goes on to the digit hash.
    if (internal::BXCompareDecimalParts(internal::BXDecimalPartsFromDouble(_real), value) == 0)
        return std::hash<double>()(_real);
    size_t h = value.negative ? 1 : 0;
    for (uint8_t d : value.coefficient) h = h * 31 + d;
    // Adding 1000 keeps the exponent term positive before the cast, as the exponent is at least
    // -128.
    return h * 131 + static_cast<size_t>(value.exponent + 1000);
}

// Text keeps the decimals, so 1234.50 comes back with both of them. A positive exponent does not
// survive: 5 with exponent 2 is written as 500 and read back as an equal number with exponent 0.
void BXDecimalNumber::encodeWithCoder(BXCoder* coder) const {
    std::string text = stringValue()->utf8();
    coder->encodeBytes(text.data(), text.size());
}

Ref<BXObject> BXDecimalNumber::initWithCoder(BXCoder* coder) {
    auto text = BXStr(coder->decodeBytes());
    if (!initWithString(text))
        BXException::raise(BXInvalidArgumentException, "archived text \"%@\" is not a decimal number", text);
    return Ref<BXObject>(this);
}

// ---------------------------------------------------------------------------------------------
// BXDecimalNumberHandler

BXDecimalNumberHandler::BXDecimalNumberHandler() = default;

BXDecimalNumberHandler* BXDecimalNumberHandler::initWithRoundingMode(BXRoundingMode mode, short scale, bool raiseOnExactness,
                                                                     bool raiseOnOverflow, bool raiseOnUnderflow,
                                                                     bool raiseOnDivideByZero) {
    // Checked before any field is written, so a rejected mode leaves the handler as it was.
    if (mode < BXRoundPlain || mode > BXRoundBankers)
        BXException::raise(BXInvalidArgumentException, "unrecognized rounding mode %d",
                           static_cast<int>(mode));
    _roundingMode = mode;
    _scale = scale;
    _raiseOnExactness = raiseOnExactness;
    _raiseOnOverflow = raiseOnOverflow;
    _raiseOnUnderflow = raiseOnUnderflow;
    _raiseOnDivideByZero = raiseOnDivideByZero;
    return this;
}

Ref<BXDecimalNumberHandler> BXDecimalNumberHandler::decimalNumberHandlerWithRoundingMode(
    BXRoundingMode mode, short scale, bool raiseOnExactness, bool raiseOnOverflow, bool raiseOnUnderflow,
    bool raiseOnDivideByZero) {
    auto handler = make<BXDecimalNumberHandler>();
    handler->initWithRoundingMode(mode, scale, raiseOnExactness, raiseOnOverflow, raiseOnUnderflow, raiseOnDivideByZero);
    return handler;
}

// Answers a borrowed pointer to one shared handler. Calling `initWithRoundingMode` on it would
// change the defaults for operations throughout the process.
BXDecimalNumberHandler* BXDecimalNumberHandler::defaultDecimalNumberHandler() {
    static BXDecimalNumberHandler* const handler = BXKeepForProcess(make<BXDecimalNumberHandler>());  // shared, never freed
    return handler;
}

// The base version either raises or answers none, which tells the calling operation to use its
// fallback. Loss of precision is the one error it lets pass by default.
Ref<BXDecimalNumber> BXDecimalNumberHandler::exceptionDuringOperation(BXSelector operation, BXCalculationError error,
                                                                      const BXDecimalNumber* /*leftOperand*/,
                                                                      const BXDecimalNumber* /*rightOperand*/) {
    switch (error) {
    case BXCalculationNoError:
        break;
    case BXCalculationLossOfPrecision:
        if (_raiseOnExactness)
            BXException::raise(BXDecimalNumberExactnessException, "loss of precision in \"%s\"", operation);
        break;
    case BXCalculationUnderflow:
        if (_raiseOnUnderflow)
            BXException::raise(BXDecimalNumberUnderflowException, "value out of range in \"%s\": underflow", operation);
        break;
    case BXCalculationOverflow:
        if (_raiseOnOverflow)
            BXException::raise(BXDecimalNumberOverflowException, "value out of range in \"%s\": overflow", operation);
        break;
    case BXCalculationDivideByZero:
        if (_raiseOnDivideByZero)
            BXException::raise(BXDecimalNumberDivideByZeroException, "division by zero in \"%s\"", operation);
        break;
    }
    return nullptr;
}

void BXDecimalNumberHandler::encodeWithCoder(BXCoder* coder) const {
    // The order of these six values is the archive format. `initWithCoder` reads them back in the
    // same sequence, so both must change together.
    coder->encodeInt(_roundingMode);
    coder->encodeInt(_scale);
    coder->encodeBool(_raiseOnExactness);
    coder->encodeBool(_raiseOnOverflow);
    coder->encodeBool(_raiseOnUnderflow);
    coder->encodeBool(_raiseOnDivideByZero);
}

Ref<BXObject> BXDecimalNumberHandler::initWithCoder(BXCoder* coder) {
    long long mode = coder->decodeInt();
    long long scale = coder->decodeInt();
    // The range is tested on the wide integers, before narrowing. A scale of 70000 cast to a
    // 16-bit short would otherwise turn into 4464 and look valid.
    if (mode < BXRoundPlain || mode > BXRoundBankers || scale < SHRT_MIN || scale > SHRT_MAX)
        BXException::raise(BXInvalidArgumentException,
                           "archived rounding mode %d and scale %d are not a decimal number handler", mode, scale);
    // Decoding into named variables fixes the reading order. As direct arguments of the call
    // below, the reads could run in any order.
    bool exactness = coder->decodeBool(), overflow = coder->decodeBool(), underflow = coder->decodeBool();
    bool divideByZero = coder->decodeBool();
    initWithRoundingMode(static_cast<BXRoundingMode>(mode), static_cast<short>(scale), exactness, overflow, underflow, divideByZero);
    return Ref<BXObject>(this);
}

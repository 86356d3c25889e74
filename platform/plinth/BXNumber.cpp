// BXNumber.cpp - numbers that remember their value type code.
#include "plinth/BXNumber.h"

#include "plinth/BXException.h"
#include "plinth/BXString.h"

#include <charconv>
#include <cmath>
#include <limits>

// Stores, converts, prints, compares and hashes numbers held as a signed integer, an unsigned
// integer or a double. The kind set by the constructor selects the live union member, and the
// conversions switch on it. Ordering uses exact values instead of converting both sides to double,
// equality is defined by that ordering, and the hash follows the same rule. A change to one of
// these three therefore has to be matched in the others.
BX_DEFINE_CLASS(BXNumber, BXObject)

BXNumber::BXNumber(long long value, char typeCode) : _kind(Kind::Signed), _type(typeCode), _signed(value) {}
// The type code is stored as given; only the kind decides which union member is read.
BXNumber::BXNumber(unsigned long long value, char typeCode) : _kind(Kind::Unsigned), _type(typeCode), _unsigned(value) {}
BXNumber::BXNumber(double value, char typeCode) : _kind(Kind::Real), _type(typeCode), _real(value) {}

namespace {
// Made immortal in its own constructor, before any Ref can exist, because the statics below hold
// it only by raw pointer.
class BXSharedBoolean final : public BXNumber {
public:
    explicit BXSharedBoolean(bool value) : BXNumber(static_cast<long long>(value), 'c') { makeImmortal(); }
};
}  // namespace

Ref<BXNumber> BXNumber::numberWithBool(bool value) {
    static BXNumber* const yes = new BXSharedBoolean(true);   // immortal: never counted
    static BXNumber* const no = new BXSharedBoolean(false);
    return Ref<BXNumber>(value ? yes : no);
}

// Tests the stored value, not its integer conversion: 0.5 is true although longLongValue() gives
// 0, and NaN is true because it differs from 0.0.
bool BXNumber::boolValue() const {
    switch (_kind) {
    case Kind::Signed: return _signed != 0;
    case Kind::Unsigned: return _unsigned != 0;
    case Kind::Real: return _real != 0.0;
    }
    return false;
}

long long BXNumber::longLongValue() const {
    switch (_kind) {
    case Kind::Signed: return _signed;
    // A value above the signed maximum wraps: 2^64-1 becomes -1.
    case Kind::Unsigned: return static_cast<long long>(_unsigned);
    case Kind::Real:
        if (std::isnan(_real)) return 0;
        // Casting an out-of-range double is undefined, so such values are clamped first. The limit
        // is 2^63 with ">=", since the largest long long has no exact double. What remains
        // truncates toward zero: -2.7 gives -2.
        if (_real >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
        if (_real <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
        return static_cast<long long>(_real);
    }
    return 0;
}

unsigned long long BXNumber::unsignedLongLongValue() const {
    switch (_kind) {
    // A negative integer wraps here (-1 gives 2^64-1), while a negative double below gives 0.
    case Kind::Signed: return static_cast<unsigned long long>(_signed);
    case Kind::Unsigned: return _unsigned;
    case Kind::Real:
        if (std::isnan(_real) || _real <= 0) return 0;
        if (_real >= 1.8446744073709552e19) return std::numeric_limits<unsigned long long>::max();
        return static_cast<unsigned long long>(_real);
    }
    return 0;
}

double BXNumber::doubleValue() const {
    switch (_kind) {
    case Kind::Signed: return static_cast<double>(_signed);
    case Kind::Unsigned: return static_cast<double>(_unsigned);
    case Kind::Real: return _real;
    }
    return 0;
}

Ref<BXString> BXNumber::stringValue() const {
    // The shortest text that reads back to the same value, with "." whatever the locale.
    char buffer[64];
    std::to_chars_result end{};
    switch (_kind) {
    case Kind::Signed: end = std::to_chars(buffer, buffer + sizeof buffer, _signed); break;
    case Kind::Unsigned: end = std::to_chars(buffer, buffer + sizeof buffer, _unsigned); break;
    case Kind::Real:
        // A float is narrowed back before printing: 0.1f is held as 0.10000000149011612 but prints
        // as "0.1". The shortest form may use an exponent, as in "1e+22", and fits the buffer for
        // every double.
        end = _type == 'f' ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(_real))
                           : std::to_chars(buffer, buffer + sizeof buffer, _real);
        break;
    }
    return BXStr(std::string_view(buffer, static_cast<size_t>(end.ptr - buffer)));
}

namespace {

// Incomparable operands come out as the same, so NaN must be dealt with before calling this.
template <class A, class B>
BXComparisonResult order(A a, B b) { return a < b ? BXOrderedAscending : b < a ? BXOrderedDescending : BXOrderedSame; }

// Relies on ascending and descending being opposite values and same being zero.
BXComparisonResult reverse(BXComparisonResult r) { return static_cast<BXComparisonResult>(-r); }

constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

// Orders a double (not NaN) and an integer exactly: comparing through a conversion to double
// would round large integers and make distinct numbers equal.
BXComparisonResult orderRealSigned(double x, long long i) {
    // The range checks keep the cast below defined. -2^63 itself fits a long long, hence "<" on
    // the lower side and ">=" on the upper.
    if (x >= twoTo63) return BXOrderedDescending;
    if (x < -twoTo63) return BXOrderedAscending;
    double whole = std::trunc(x);
    auto wholeInteger = static_cast<long long>(whole);
    if (wholeInteger != i) return order(wholeInteger, i);
    // For x = -2.5 and i = -2 the whole parts are both -2, and -2.5 < -2 gives ascending.
    return order(x, whole);  // equal whole parts: the fraction decides
}

BXComparisonResult orderRealUnsigned(double x, unsigned long long u) {
    if (x < 0) return BXOrderedAscending;
    if (x >= twoTo64) return BXOrderedDescending;
    double whole = std::trunc(x);
    auto wholeInteger = static_cast<unsigned long long>(whole);
    if (wholeInteger != u) return order(wholeInteger, u);
    return order(x, whole);
}

}  // namespace

BXComparisonResult BXNumber::compare(const BXObject* other) const {
    const BXNumber* n = BXCast<const BXNumber>(other);
    if (!n) BXException::raise(BXInvalidArgumentException, "cannot compare a number with %@", other);
    // Decimal numbers and other subclasses define their own exact order.
    if (n->classObject() != BXNumber::staticClass() && classObject() == BXNumber::staticClass())
        return reverse(n->compare(this));
    // The handover above happens at most once: in the reversed call the receiver is the subclass,
    // so its condition fails.
    Kind a = _kind, b = n->_kind;
    if (a == Kind::Real || b == Kind::Real) {
        double x = doubleValue(), y = n->doubleValue();
        // NaN sorts before every other number and equals itself.
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) ? (std::isnan(y) ? BXOrderedSame : BXOrderedAscending) : BXOrderedDescending;
        if (a == Kind::Real && b == Kind::Real) return order(x, y);
        if (a == Kind::Real) return b == Kind::Signed ? orderRealSigned(x, n->_signed) : orderRealUnsigned(x, n->_unsigned);
        return reverse(a == Kind::Signed ? orderRealSigned(y, _signed) : orderRealUnsigned(y, _unsigned));
    }
    if (a == Kind::Signed && b == Kind::Signed) return order(_signed, n->_signed);
    if (a == Kind::Unsigned && b == Kind::Unsigned) return order(_unsigned, n->_unsigned);
    // The sign is tested before the cast, which would turn -1 into 2^64-1 and order it last.
    if (a == Kind::Signed) return _signed < 0 ? BXOrderedAscending : order(static_cast<unsigned long long>(_signed), n->_unsigned);
    return n->_signed < 0 ? BXOrderedDescending : order(_unsigned, static_cast<unsigned long long>(n->_signed));
}

bool BXNumber::isEqual(const BXObject* other) const {
    if (this == other) return true;
    const BXNumber* n = BXCast<const BXNumber>(other);
    return n && compare(n) == BXOrderedSame;
}

size_t BXNumber::hash() const {
    // An integral value hashes as its 64-bit integer whatever the kind, so equal numbers hash
    // alike (1, 1u and 1.0; 2^63 as unsigned and as double).
    uint64_t bits = 0;
    switch (_kind) {
    case Kind::Signed: bits = static_cast<uint64_t>(_signed); break;
    case Kind::Unsigned: bits = _unsigned; break;
    case Kind::Real:
        if (std::isnan(_real)) return 0;  // every NaN is the same number
        // A fraction or a double outside both integer ranges cannot equal an integer, so it may
        // use the double's own hash.
        if (_real != std::trunc(_real) || _real < -twoTo63 || _real >= twoTo64) return std::hash<double>()(_real);
        // Negative values go through long long because casting them straight to unsigned is
        // undefined; -1.0 then yields the same bits as the integer -1.
        bits = _real < 0 ? static_cast<uint64_t>(static_cast<long long>(_real)) : static_cast<uint64_t>(_real);
        break;
    }
    return std::hash<uint64_t>()(bits);
}

// BXNumber.cpp - numbers that remember their value type code.
#include "plinth/BXNumber.h"

#include "plinth/BXException.h"
#include "plinth/BXString.h"

#include <cmath>
#include <cstdio>
#include <limits>

BX_DEFINE_CLASS(BXNumber, BXObject)

BXNumber::BXNumber(long long value, char typeCode) : _kind(Kind::Signed), _type(typeCode), _signed(value) {}
BXNumber::BXNumber(unsigned long long value, char typeCode) : _kind(Kind::Unsigned), _type(typeCode), _unsigned(value) {}
BXNumber::BXNumber(double value, char typeCode) : _kind(Kind::Real), _type(typeCode), _real(value) {}

namespace {
class BXSharedBoolean final : public BXNumber {
public:
    explicit BXSharedBoolean(bool value) : BXNumber(static_cast<long long>(value), 'c') { retain(); }
};
}  // namespace

Ref<BXNumber> BXNumber::numberWithBool(bool value) {
    static BXNumber* const yes = new BXSharedBoolean(true);   // immortal: the count never reaches zero
    static BXNumber* const no = new BXSharedBoolean(false);
    return Ref<BXNumber>(value ? yes : no);
}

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
    case Kind::Unsigned: return static_cast<long long>(_unsigned);
    case Kind::Real:
        if (std::isnan(_real)) return 0;
        if (_real >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
        if (_real <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
        return static_cast<long long>(_real);
    }
    return 0;
}

unsigned long long BXNumber::unsignedLongLongValue() const {
    switch (_kind) {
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
    char buffer[64];
    switch (_kind) {
    case Kind::Signed: std::snprintf(buffer, sizeof buffer, "%lld", _signed); break;
    case Kind::Unsigned: std::snprintf(buffer, sizeof buffer, "%llu", _unsigned); break;
    case Kind::Real:
        // Shortest text that reads back to the same value.
        for (int precision = _type == 'f' ? 6 : 15; precision <= 17; ++precision) {
            std::snprintf(buffer, sizeof buffer, "%.*g", precision, _real);
            if (_type == 'f' ? static_cast<float>(std::strtod(buffer, nullptr)) == static_cast<float>(_real)
                             : std::strtod(buffer, nullptr) == _real)
                break;
        }
        break;
    }
    return BXStr(buffer);
}

namespace {
// Orders two numbers of any kinds exactly (no rounding of large integers through double).
template <class A, class B>
BXComparisonResult order(A a, B b) { return a < b ? BXOrderedAscending : b < a ? BXOrderedDescending : BXOrderedSame; }
}  // namespace

BXComparisonResult BXNumber::compare(const BXObject* other) const {
    const BXNumber* n = BXCast<const BXNumber>(other);
    if (!n) BXException::raise(BXInvalidArgumentException, "%s: cannot compare a number with %@", "compare:", other);
    // Decimal numbers and other subclasses define their own exact order.
    if (n->classObject() != BXNumber::staticClass() && classObject() == BXNumber::staticClass())
        return static_cast<BXComparisonResult>(-n->compare(this));
    Kind a = _kind, b = n->_kind;
    if (a == Kind::Real || b == Kind::Real) {
        double x = doubleValue(), y = n->doubleValue();
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) ? (std::isnan(y) ? BXOrderedSame : BXOrderedAscending) : BXOrderedDescending;
        return order(x, y);
    }
    if (a == Kind::Signed && b == Kind::Signed) return order(_signed, n->_signed);
    if (a == Kind::Unsigned && b == Kind::Unsigned) return order(_unsigned, n->_unsigned);
    if (a == Kind::Signed) return _signed < 0 ? BXOrderedAscending : order(static_cast<unsigned long long>(_signed), n->_unsigned);
    return n->_signed < 0 ? BXOrderedDescending : order(_unsigned, static_cast<unsigned long long>(n->_signed));
}

bool BXNumber::isEqual(const BXObject* other) const {
    if (this == other) return true;
    const BXNumber* n = BXCast<const BXNumber>(other);
    return n && compare(n) == BXOrderedSame;
}

size_t BXNumber::hash() const {
    // Integral values hash as integers whatever their kind, so equal numbers hash alike.
    if (_kind == Kind::Real) {
        double r = _real;
        if (r == std::floor(r) && r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)
            return std::hash<long long>()(static_cast<long long>(r));
        if (r == std::floor(r) && r >= 0 && r < 1.8446744073709552e19)
            return std::hash<unsigned long long>()(static_cast<unsigned long long>(r));
        return std::hash<double>()(r);
    }
    if (_kind == Kind::Unsigned && _unsigned > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        return std::hash<unsigned long long>()(_unsigned);
    return std::hash<long long>()(longLongValue());
}

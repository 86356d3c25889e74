// BXNumber.h - numbers that remember their value type code.
//
// A number carries the type code that models use for attribute value types ("c" char, "C"
// unsigned char, "s" short, "S", "i" int, "I", "l" long, "L", "q" long long, "Q", "f" float,
// "d" double, "B" boolean). Numbers of any types compare and test equal by value, and equal
// numbers hash alike (1 and 1.0 are the same key).
#ifndef PLINTH_BXNUMBER_H
#define PLINTH_BXNUMBER_H

#include "plinth/BXObject.h"
#include "plinth/BXString.h"
#include "plinth/PlinthExport.h"

#include <cstdint>
#include <string_view>

class PLINTH_EXPORT BXNumber : public BXObject {
    BX_CLASS(BXNumber, BXObject)

    BXNumber() : BXNumber(0LL, 'i') {}
    BXNumber(long long value, char typeCode);
    BXNumber(unsigned long long value, char typeCode);
    BXNumber(double value, char typeCode);

    static Ref<BXNumber> numberWithBool(bool value);  // shared instances
    static Ref<BXNumber> numberWithChar(char value) { return make<BXNumber>(static_cast<long long>(value), 'c'); }
    static Ref<BXNumber> numberWithShort(short value) { return make<BXNumber>(static_cast<long long>(value), 's'); }
    static Ref<BXNumber> numberWithInt(int value) { return make<BXNumber>(static_cast<long long>(value), 'i'); }
    static Ref<BXNumber> numberWithUnsignedInt(unsigned value) { return make<BXNumber>(static_cast<unsigned long long>(value), 'I'); }
    static Ref<BXNumber> numberWithLong(long value) { return make<BXNumber>(static_cast<long long>(value), 'l'); }
    static Ref<BXNumber> numberWithLongLong(long long value) { return make<BXNumber>(value, 'q'); }
    static Ref<BXNumber> numberWithUnsignedLongLong(unsigned long long value) { return make<BXNumber>(value, 'Q'); }
    static Ref<BXNumber> numberWithFloat(float value) { return make<BXNumber>(static_cast<double>(value), 'f'); }
    static Ref<BXNumber> numberWithDouble(double value) { return make<BXNumber>(value, 'd'); }

    // The value type code ("i", "d", ...).
    char objCType() const noexcept { return _type; }
    bool isFloatingPoint() const noexcept { return _kind == Kind::Real; }
    bool isUnsigned() const noexcept { return _kind == Kind::Unsigned; }

    bool boolValue() const;
    char charValue() const { return static_cast<char>(longLongValue()); }
    short shortValue() const { return static_cast<short>(longLongValue()); }
    int intValue() const { return static_cast<int>(longLongValue()); }
    unsigned unsignedIntValue() const { return static_cast<unsigned>(unsignedLongLongValue()); }
    long longValue() const { return static_cast<long>(longLongValue()); }
    virtual long long longLongValue() const;
    virtual unsigned long long unsignedLongLongValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    virtual double doubleValue() const;
    virtual Ref<BXString> stringValue() const;

    bool isEqualToNumber(const BXNumber* other) const { return other && compare(other) == BXOrderedSame; }
    BXComparisonResult compare(const BXObject* other) const override;
    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    Ref<BXString> description() const override { return stringValue(); }

protected:
    enum class Kind : unsigned char { Signed, Unsigned, Real };
    Kind _kind;
    char _type;
    union {
        long long _signed;
        unsigned long long _unsigned;
        double _real;
    };
};

namespace internal {

// Reads text as a number of the value type `typeCode`, for attribute values given as text.
// Blanks around the number are ignored. Integer types take integral text ("12", "-3", "12.0",
// "1e3") whose value fits the type; "c" and "B" also take "YES"/"NO", "Y"/"N" and
// "true"/"false" in any case; "f" and "d" take plain or exponent notation. Type code 0 (no value
// type) gives a long long for integral text and a double otherwise. Answers none for anything
// else: junk, a fraction for an integer type, a value out of the type's range, infinities,
// not-a-number and unrecognized type codes. Registered for calls by name as the BXNumber class
// operation "__numberWithString:type:". The text may also be given as bytes, as a fetched column
// gives it.
PLINTH_EXPORT Ref<BXNumber> numberWithString(const BXString* text, char typeCode);
Ref<BXNumber> numberWithString(std::string_view text, char typeCode);

}  // namespace internal

#endif

// MWRowValues.h - column values kept in place, before anyone asks for them as objects.
//
// A fetched row keeps each column as a 16-byte `MWRowValue`: integers as 64-bit values, doubles,
// exact decimals as a magnitude with its power of ten, dates as an instant with the index of
// their time zone, strings and data as a range of a byte buffer the row owns, NULL as a state.
// The row makes the value object (a BXNumber, BXDecimalNumber, BXCalendarDate, BXString, BXData
// or MWNull) only when one is asked for, and keeps the one it made.
//
// An adaptor channel fills one `MWRowValues` per fetched row, its column readers writing each
// column's value into its slot, and makes the row from it
// (`MWMutableKnownKeyDictionary::newWithRowValues`): one allocation holding the row, its values
// and its bytes. A value the forms above do not hold (a decimal of more than 64 bits, a value of
// a custom class) is given as the object itself.
//
//   internal::MWRowValues values;
//   values.start(2);
//   values.setInteger(0, 42, 'q');
//   if (!values.setString(1, text, length)) raise...;   // not UTF-8
//   auto row = MWMutableKnownKeyDictionary::newWithRowValues(layout, values);
//   row->objectAtIndex(1);   // the BXString, made now; asked again, the same object
#ifndef CONTROL_MWROWVALUES_H
#define CONTROL_MWROWVALUES_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"
#include "plinth/BXString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class BXTimeZone;

namespace internal {

struct MWRowValue {
    enum Kind : uint8_t { None, Null, Integer, Real, Decimal, Date, String, Data, Object };

    union {
        long long integer;             // Integer
        double real;                   // Real
        unsigned long long magnitude;  // Decimal
        long long microseconds;        // Date: since the reference date
        uint64_t offset;               // String, Data: where the bytes start in the row's buffer
    };
    uint32_t extent = 0;   // String, Data: the number of bytes; Date: the zone's index
    int16_t exponent = 0;  // Decimal: the power of ten of the magnitude's last digit
    Kind kind = None;
    char code = 0;         // Integer, Real: the BXNumber type code; Decimal: 1 when negative

    MWRowValue() : integer(0) {}
};
static_assert(sizeof(MWRowValue) == 16);

// The index of a time zone in the process's table of zones that rows refer to; the table keeps
// every zone given to it for the process's life. `NoZoneIndex` when the table is full (a reader
// then gives the date as an object).
inline constexpr uint32_t NoZoneIndex = UINT32_MAX;
uint32_t MWRowZoneIndex(BXTimeZone* zone);
BXTimeZone* MWRowZoneAtIndex(uint32_t index) noexcept;

// The object a kept value stands for; `bytes` is the buffer its strings and data are ranges of.
// None for `None` and `Object`, whose object the row holds itself.
Ref<BXObject> MWRowValueObject(const MWRowValue& value, const char* bytes);

// One row's values as a channel's column readers write them, reused from row to row.
class MWRowValues {
public:
    // Starts a row of `count` columns; each column is then set once.
    void start(size_t count) {
        if (_values.size() != count) {
            _values.resize(count);
            _objects.resize(count);
        }
        _bytes.clear();
    }
    size_t count() const noexcept { return _values.size(); }

    void setNull(size_t column) { _values[column].kind = MWRowValue::Null; }
    void setInteger(size_t column, long long value, char typeCode) {
        MWRowValue& v = _values[column];
        v.kind = MWRowValue::Integer;
        v.integer = value;
        v.code = typeCode;
    }
    void setReal(size_t column, double value, char typeCode) {
        MWRowValue& v = _values[column];
        v.kind = MWRowValue::Real;
        v.real = value;
        v.code = typeCode;
    }
    // The decimal (-1)^negative * magnitude * 10^exponent.
    void setDecimal(size_t column, unsigned long long magnitude, short exponent, bool negative) {
        MWRowValue& v = _values[column];
        v.kind = MWRowValue::Decimal;
        v.magnitude = magnitude;
        v.exponent = exponent;
        v.code = negative ? 1 : 0;
    }
    // The calendar date at `microseconds` since the reference date, shown in `zone`.
    MWCONTROL_EXPORT void setDate(size_t column, long long microseconds, BXTimeZone* zone);
    // False, leaving the column unset, when the bytes are not UTF-8.
    bool setString(size_t column, const char* text, size_t length) {
        if (!BXString::isValidUTF8(std::string_view(text, length))) return false;
        if (length > UINT32_MAX) setObject(column, make<BXString>(std::string_view(text, length)));
        else keepBytes(column, MWRowValue::String, text, length);
        return true;
    }
    MWCONTROL_EXPORT void setData(size_t column, const void* bytes, size_t length);
    // A value kept as its object; none leaves the column without a value.
    void setObject(size_t column, Ref<BXObject> object) {
        _values[column].kind = object ? MWRowValue::Object : MWRowValue::None;
        _objects[column] = std::move(object);
    }

    const MWRowValue& valueAt(size_t column) const { return _values[column]; }
    std::string_view bytes() const noexcept { return _bytes; }
    // The object of an `Object` column, handed over.
    Ref<BXObject> takeObject(size_t column) { return std::move(_objects[column]); }
    // The value of a column as an object (made now, or handed over for an `Object` column).
    MWCONTROL_EXPORT Ref<BXObject> objectAt(size_t column);

private:
    // Keeps a range of at most UINT32_MAX bytes.
    void keepBytes(size_t column, MWRowValue::Kind kind, const char* bytes, size_t length) {
        MWRowValue& v = _values[column];
        v.kind = kind;
        v.offset = _bytes.size();
        v.extent = static_cast<uint32_t>(length);
        _bytes.append(bytes, length);
    }

    std::vector<MWRowValue> _values;
    std::vector<Ref<BXObject>> _objects;
    std::string _bytes;
    // The zone of the last date set and its index: a column's dates share few zones.
    BXTimeZone* _lastZone = nullptr;
    uint32_t _lastZoneIndex = NoZoneIndex;
};

}  // namespace internal

#endif

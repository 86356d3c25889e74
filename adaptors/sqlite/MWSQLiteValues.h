// MWSQLiteValues.h - how values are kept in SQLite columns, bound to statements and read back.
//
// SQLite keeps five kinds of value (NULL, INTEGER, REAL, TEXT, BLOB). The adaptor keeps
//
//   strings        TEXT in UTF-8, any Unicode; ordered by code point (SQLite's BINARY collation)
//   integers       INTEGER, all 64 bits
//   doubles        REAL
//   decimals       the exact value as a number: INTEGER when it is a whole 64-bit one, else
//                  REAL, which holds 15 significant digits exactly; read back rounded to the
//                  attribute's scale, it is the decimal written. SQL compares them as numbers. A decimal written with
//                  more fraction digits than the attribute's scale is rounded to it first (halves
//                  away from zero), as a NUMERIC column of PostgreSQL rounds it, so the value
//                  kept is the value shown; a value compared in a qualifier is not rounded. A
//                  decimal that is not whole and has more than 15 significant digits is refused,
//                  and so is a whole number beyond the 64-bit integers (at either end, decimal or
//                  unsigned) unless a double holds it exactly, which is then kept as REAL.
//   dates          TEXT "YYYY-MM-DD HH:MM:SS.ffffff ZONE": the instant in UTC, always 26
//                  characters, so the text orders as the instants do, then the name of the date's
//                  time zone, which the date read back is shown in. A comparison in a qualifier
//                  compares the instants the texts stand for (mw_instant, MWSQLiteFunctions.h),
//                  so the same instant in two zones is equal. Text other programs and SQLite's
//                  date functions write is read too (MWSQLiteDateText.h): with an offset or "Z"
//                  it is that instant, shown at that offset; without a zone it is a wall-clock
//                  time in the attribute's server time zone; a number is seconds since 1970.
//   data           BLOB
//
// A value of the wrong kind for its attribute raises, naming the attribute and its entity.
#ifndef ADAPTORS_SQLITE_MWSQLITEVALUES_H
#define ADAPTORS_SQLITE_MWSQLITEVALUES_H

#include "control/MWRowValues.h"
#include "plinth/BXObject.h"
#include "model/MWAttribute.h"
#include "plinth/BXTimeZone.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

class BXDate;
class BXDecimalNumber;
class BXString;

namespace mwsqlite {

struct DateText;

// The text a date is kept as. `writeDateText` writes it
// into `text` (at least `dateTextCapacity` characters) and answers its length.
std::string dateText(const BXDate* date);
inline constexpr size_t dateTextCapacity = 128;
size_t writeDateText(const BXDate* date, char* text);
// The instant, in microseconds since the reference date, of a number in a date column: seconds
// since 1970.
long long dateNumberInstant(double secondsSince1970);
// The instant of a date text taken apart, in microseconds since the reference date: text
// without a zone is read in `serverZone`, by arithmetic when `serverOffset` (microseconds) is
// its offset for all time.
long long instantOf(const DateText& parsed, const BXTimeZone* serverZone, std::optional<long long> serverOffset);
// The same of a date column's text, as a fetch reads it; none for text that is no date.
std::optional<long long> dateTextInstant(std::string_view text, const BXTimeZone* serverZone);
// The zone's offset from GMT in microseconds when it has one for all time.
std::optional<long long> constantOffset(const BXTimeZone* zone);
// The number of fraction digits the attribute's decimals keep: its scale when it has a scale or
// a precision and its values are decimals; -1 when they keep their own.
int decimalScale(MWAttribute* attribute);
// A decimal with more than `scale` fraction digits rounded to them, halves away from zero; any
// other value as it is.
Ref<BXObject> roundedToScale(BXObject* value, int scale);

// Binds the value for the attribute (none: by the value's own kind) at the 1-based index.
// The statement borrows text and bytes: the value must live until the statement is reset. The
// second form takes the attribute's kind of value worked out before.
void bindValue(sqlite3_stmt* statement, int index, BXObject* value, MWAttribute* attribute);
void bindValue(sqlite3_stmt* statement, int index, BXObject* value, MWAttribute* attribute, MWAdaptorValueType type);

// Reads one column of the current row as a value of an attribute, written in place into a
// row's slot; made once per fetch, for each attribute fetched, so that each row only dispatches
// on what was worked out here.
class ColumnReader {
public:
    explicit ColumnReader(MWAttribute* attribute);
    void read(sqlite3_stmt* statement, int column, internal::MWRowValues& row, size_t slot);

private:
    enum class Kind { String, Integer, Double, Decimal, Date, Data, TextFactory, BytesFactory };
    // Both are given the column's storage class (SQLITE_INTEGER and the others).
    void readDate(sqlite3_stmt* statement, int column, int type, internal::MWRowValues& row, size_t slot);
    void readDecimal(sqlite3_stmt* statement, int column, int type, internal::MWRowValues& row, size_t slot) const;
    // The zone a date text is read in; none for a zone name that is no time zone.
    BXTimeZone* zoneOf(const DateText& parsed);

    MWAttribute* _attribute;
    Kind _kind;
    char _typeCode = 'q';
    int _scale = -1;  // decimals: the scale to round to; -1 keeps the value's own
    Ref<BXTimeZone> _serverZone;
    // Its offset in microseconds when it never changes.
    std::optional<long long> _serverOffset;
    // The zone named by the last date text read, by name, and that of the last offset read:
    // dates of one column share few zones.
    std::string _lastZoneName;
    Ref<BXTimeZone> _lastZone;
    int _lastOffset = 0;
    Ref<BXTimeZone> _lastOffsetZone;
};

}  // namespace mwsqlite

#endif

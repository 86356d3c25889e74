// MWSQLiteValues.h - how values are kept in SQLite columns, bound to statements and read back.
//
// SQLite keeps five kinds of value (NULL, INTEGER, REAL, TEXT, BLOB). The adaptor keeps
//
//   strings        TEXT in UTF-8, any Unicode; ordered by code point (SQLite's BINARY collation)
//   integers       INTEGER, all 64 bits
//   doubles        REAL
//   decimals       the exact value as a number: INTEGER when it is whole, else REAL, which holds
//                  15 significant digits exactly; read back rounded to the attribute's scale, it
//                  is the decimal written. SQL compares them as numbers. A decimal that is not
//                  whole and has more than 15 significant digits is refused, never rounded.
//   dates          TEXT "YYYY-MM-DD HH:MM:SS.ffffff ZONE": the instant in UTC, always 26
//                  characters, so the text orders as the instants do, then the name of the date's
//                  time zone, which the date read back is shown in. A comparison in a qualifier
//                  compares the instants the texts stand for (mw_instant, MWSQLiteFunctions.h),
//                  whatever their form, so the same instant in two zones is equal. Text without
//                  a zone (written by other programs)
//                  is a wall-clock time in the attribute's server time zone; a number is
//                  seconds since 1970.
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

// The text a date is kept as. `writeDateText` writes it
// into `text` (at least `dateTextCapacity` characters) and answers its length.
std::string dateText(const BXDate* date);
inline constexpr size_t dateTextCapacity = 128;
size_t writeDateText(const BXDate* date, char* text);
// The instant, in microseconds since the reference date, that the text of a date column stands
// for, as a fetch reads it (text without a zone is a wall-clock time in `serverZone`); none for
// text that is no date.
std::optional<long long> dateTextInstant(std::string_view text, const BXTimeZone* serverZone);
// The same of a number in a date column: seconds since 1970.
long long dateNumberInstant(double secondsSince1970);
// Whether the decimal can be kept exactly (whole, or at most 15 significant digits).
bool isStorableDecimal(const BXDecimalNumber* decimal);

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

    MWAttribute* _attribute;
    Kind _kind;
    char _typeCode = 'q';
    int _scale = -1;  // decimals: the scale to round to; -1 keeps the value's own
    Ref<BXTimeZone> _serverZone;
    // Its offset in microseconds when it never changes.
    std::optional<long long> _serverOffset;
    // The zone named by the last date text read, by name: dates of one column share few zones.
    std::string _lastZoneName;
    Ref<BXTimeZone> _lastZone;
};

}  // namespace mwsqlite

#endif

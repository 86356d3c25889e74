// MWPostgreSQLValues.h - how values travel to and from PostgreSQL columns.
//
// Statements carry their values as parameters, never in their text, and results come back in
// text form. The adaptor keeps
//
//   strings    text in UTF-8 (the connection's client encoding), any Unicode but NUL, which
//              PostgreSQL text cannot hold: such text is refused, naming its attribute
//   integers   smallint, integer, bigint: their decimal text
//   doubles    real, double precision: the shortest text that reads back as the same double
//   decimals   numeric: the exact decimal text, read back as the exact decimal
//   dates      the wall clock of the attribute's server time zone (else the local zone) and its
//              offset ("2025-01-01 01:00:00.000000+01:00:00"): timestamptz keeps the instant and
//              is read back in that zone; timestamp (without time zone) and date keep that
//              zone's wall clock, which is read back in the same zone, so an instant survives
//              whatever zones the client and the server run in
//   data       bytea: sent as raw bytes (a binary parameter), read from the hex text
//   booleans   boolean "t" and "f" as the numbers 1 and 0
//
// A value of the wrong kind for its attribute raises MWGeneralAdaptorException naming the
// attribute and its entity; so does text the server sends that is not of the column's kind.
#ifndef ADAPTORS_POSTGRESQL_MWPOSTGRESQLVALUES_H
#define ADAPTORS_POSTGRESQL_MWPOSTGRESQLVALUES_H

#include "control/MWRowValues.h"
#include "plinth/BXObject.h"
#include "plinth/BXTimeZone.h"

#include <string>
#include <string_view>
#include <vector>

class BXDate;
class MWAttribute;

namespace mwpostgresql {

// Whether an external type is PostgreSQL's boolean, written in any case.
bool isBooleanType(const BXString* externalType);

// The zone an attribute's dates are in on the server: its server time zone, else the local one
// (UTC for a value without attribute).
BXTimeZone* serverZoneOf(MWAttribute* attribute);
// An instant as the wall clock of `zone` and the zone's offset: timestamptz reads the instant,
// timestamp (without time zone) and date the wall clock of that zone.
std::string dateText(const BXDate* date, const BXTimeZone* zone);

// The parameters of one statement, in placeholder order, as libpq takes them.
class Parameters {
public:
    void clear();
    // Adds the value for the attribute (none: by the value's own kind); MWNull is SQL NULL.
    void add(BXObject* value, MWAttribute* attribute);
    int count() const { return static_cast<int>(_lengths.size()); }
    // The arrays libpq reads; valid until the next `add` or `clear`.
    const char* const* values();
    const int* lengths() const { return _lengths.data(); }
    const int* formats() const { return _formats.data(); }

private:
    void addBytes(std::string_view bytes, int format);

    std::string _buffer;
    std::vector<long> _offsets;  // -1 for NULL
    std::vector<int> _lengths;
    std::vector<int> _formats;
    std::vector<const char*> _pointers;
};

// Reads one column of a result as a value of an attribute, written in place into a row's slot; made once per fetch for each
// attribute fetched, so that each row only dispatches on what was worked out here.
class ColumnReader {
public:
    explicit ColumnReader(MWAttribute* attribute);
    // Writes the value of the column's text into a row's slot; `text` none is SQL NULL.
    void read(const char* text, size_t length, internal::MWRowValues& row, size_t slot) const;

private:
    enum class Kind { String, Integer, Double, Decimal, Date, Data, Boolean, TextFactory, BytesFactory };
    // The instant of timestamp text, in microseconds since the reference date.
    long long readDate(std::string_view text) const;
    [[noreturn]] void raiseNotOfKind(std::string_view text, const char* kind) const;

    MWAttribute* _attribute;
    Kind _kind;
    char _typeCode = 'q';
    Ref<BXTimeZone> _serverZone;
};

}  // namespace mwpostgresql

#endif

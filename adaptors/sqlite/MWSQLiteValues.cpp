// MWSQLiteValues.cpp - binding values to statements and reading columns back as values.
#include "adaptors/sqlite/MWSQLiteValues.h"

#include "adaptors/sqlite/MWSQLiteDateText.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorException.h"
#include "control/MWNull.h"
#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "plinth/BXCalendarDate.h"
#include "plinth/BXData.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXException.h"
#include "plinth/BXStringEncoding.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace mwsqlite {

namespace {

// Values go into statements by bindValue and come back from result columns by a ColumnReader made
// for one attribute. Binding picks the storage form from the attribute's type, or from the value's
// class when there is no attribute, and raises where SQLite would lose digits or the class does
// not fit. Reading fixes the kind of value once, in the constructor, and then follows the storage
// type of each row's column. Dates pass through one count of microseconds since the reference
// date, whether they are kept as text or as numbers. A reader remembers the last zones it looked
// up, so it changes as it reads.
constexpr int exactDoubleDigits = 15;
constexpr long long microsecondsPerSecond = 1000000;
// Added to an instant counted from the reference date, this gives the instant counted from 1970;
// subtracted, it leads back.
constexpr long long microsecondsFrom1970 = BXDate::SecondsFrom1970ToReferenceDate * microsecondsPerSecond;
// The entry at index n is ten to the power n, up to 18, the highest that fits the table's use in
// readDecimal; a scale must be checked against that before it is used as an index.
constexpr unsigned long long powersOfTen[] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
                                              100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL,
                                              1000000000000ULL, 10000000000000ULL, 100000000000000ULL,
                                              1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
                                              1000000000000000000ULL};

// The value as a T: by its class when it is exactly a T, the common case of a bound value, else
// by a dynamic cast.
template <class T>
T* valueAs(BXObject* value) {
    // The static cast is taken only on an exact class match. A subclass goes through BXCast, and a
    // value of another class gives null, which callers use as the test.
    return value->classObject() == T::staticClass() ? static_cast<T*>(value) : BXCast<T>(value);
}

Ref<BXString> attributeLabel(MWAttribute* attribute) {
    MWEntity* entity = attribute ? attribute->entity() : nullptr;
    if (!attribute) return BXStr("a value without attribute");
    if (!entity) return BXString::stringWithFormat("attribute \"%@\"", attribute->name());
    return BXString::stringWithFormat("attribute \"%@\" of entity \"%@\"", attribute->name(), entity->name());
}

// The day of the proleptic Gregorian calendar that is `z` days after 1970-01-01.
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    // Years are counted from 1 March here, so a leap day falls at the end of its year, and in eras
    // of 400 years, which are 146097 days each. For z = 0 the shifted 719468 is day 135080 of era
    // 4, year 369 of that era and day 306 of that year, which comes out as 1970-01-01.
    z += 719468;
    // Division truncates towards zero, so a negative count is lowered first to land in the era
    // before.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // `mp` counts months from March, so 0 to 9 are March to December, and 10 and 11 are January
    // and February, which belong to the next calendar year.
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

// The significant digits of a decimal's coefficient and the power of ten of its last one.
struct Significant {
    std::string digits;
    int exponent;
};

Significant significantOf(const BXDecimalNumber* decimal) {
    Significant s{decimal->coefficientString(), decimal->exponent()};
    // Trailing zeros move into the exponent: 1.50 becomes "15" with exponent -1, and 1200 becomes
    // "12" with exponent 2. One digit is kept, so zero does not end as an empty string. Without
    // this step 2.00 would not count as a whole number.
    while (s.digits.size() > 1 && s.digits.back() == '0') {
        s.digits.pop_back();
        ++s.exponent;
    }
    return s;
}

// The decimal as a 64-bit integer when it is a whole number in their range.
std::optional<long long> wholeInt64(const BXDecimalNumber* decimal, const Significant& s) {
    // This is the number of digits the value has when written out without an exponent: "12" with
    // exponent 2 gives 4.
    size_t length = s.digits.size() + static_cast<size_t>(std::max(s.exponent, 0));
    if (s.exponent < 0 || length > 19) return std::nullopt;
    // Any number of up to 18 digits fits in 64 bits. With 19 digits the range has to be checked,
    // and the magnitude still fits an unsigned 64-bit integer.
    if (length <= 18) return decimal->longLongValue();
    bool negative = decimal->isNegative();
    std::string text = s.digits + std::string(static_cast<size_t>(s.exponent), '0');
    unsigned long long magnitude = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), magnitude).ec != std::errc()) return std::nullopt;
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus sign and
    // refused without one.
    if (magnitude > static_cast<unsigned long long>(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
    return static_cast<long long>(negative ? 0ULL - magnitude : magnitude);
}

[[noreturn]] void raiseBeyondIntegers(BXNumber* number, MWAttribute* attribute) {
    BXException::raise(MWGeneralAdaptorException,
                       "number %@ for %@ is a whole number beyond the 64-bit integers SQLite keeps, and no double holds it "
                       "exactly",
                       number->stringValue(), attributeLabel(attribute));
}

// A whole number in the 64-bit range is bound as an integer, and everything else as a double,
// provided the double keeps it. The checks run in that order, so a long whole number such as
// 123456789012345678 is not measured against the 15-digit limit.
void bindDecimal(sqlite3_stmt* statement, int index, BXDecimalNumber* decimal, MWAttribute* attribute) {
    if (decimal->isNotANumber())
        BXException::raise(MWGeneralAdaptorException, "not-a-number for %@ cannot be kept in SQLite", attributeLabel(attribute));
    Significant s = significantOf(decimal);
    if (std::optional<long long> whole = wholeInt64(decimal, s)) {
        sqlite3_bind_int64(statement, index, *whole);
        return;
    }
    // A double gives back any decimal of up to 15 significant digits, but not every longer one. So
    // 0.1234567890123456, with 16 digits, raises instead of coming back changed.
    if (s.exponent < 0 && s.digits.size() > exactDoubleDigits)
        BXException::raise(MWGeneralAdaptorException,
                           "decimal %@ for %@ has %d significant digits; an SQLite column keeps at most %d of a "
                           "number that is not whole",
                           decimal->stringValue(), attributeLabel(attribute), static_cast<int>(s.digits.size()),
                           exactDoubleDigits);
    double value = decimal->doubleValue();
    // Beyond the 64-bit integers, at either end, a whole number is kept only when it is exact.
    if (s.exponent >= 0 && decimal->compare(BXNumber::numberWithDouble(value)) != BXOrderedSame)
        raiseBeyondIntegers(decimal, attribute);
    sqlite3_bind_double(statement, index, value);
}

void bindNumber(sqlite3_stmt* statement, int index, BXNumber* number, MWAttribute* attribute) {
    // A decimal is a BXNumber too, so it is singled out before the plain number tests. A number of
    // exactly the class BXNumber skips the cast.
    if (number->classObject() != BXNumber::staticClass())
        if (auto decimal = valueAs<BXDecimalNumber>(number)) return bindDecimal(statement, index, decimal, attribute);
    if (number->isFloatingPoint()) {
        sqlite3_bind_double(statement, index, number->doubleValue());
    } else if (number->isUnsigned() && number->unsignedLongLongValue() > static_cast<unsigned long long>(INT64_MAX)) {
        unsigned long long whole = number->unsignedLongLongValue();
        double value = static_cast<double>(whole);
        // The largest unsigned values round up to 2^64 as a double, and converting that back to an
        // integer is undefined in C++. The bound is therefore tested before the round trip is
        // compared.
        if (value >= 18446744073709551616.0 || static_cast<unsigned long long>(value) != whole) raiseBeyondIntegers(number, attribute);
        sqlite3_bind_double(statement, index, value);
    } else {
        sqlite3_bind_int64(statement, index, number->longLongValue());
    }
}

[[noreturn]] void raiseWrongKind(BXObject* value, MWAttribute* attribute, const char* kind) {
    BXException::raise(MWGeneralAdaptorException, "a value of class \"%s\" for %@ is not %s", value->className(),
                       attributeLabel(attribute), kind);
}

}  // namespace

// Writes the date into `text`, which must have room for dateTextCapacity bytes, and returns the
// length; no terminating zero is added. The digits are the GMT time even when a calendar date has
// another zone, whose name merely follows them. instantOf relies on this when it reads text with a
// named zone.
size_t writeDateText(const BXDate* date, char* text) {
    long long unixMicroseconds = date->microsecondsSinceReferenceDate() + microsecondsFrom1970;
    // Both divisions round down, not towards zero, so the fraction and the time of day are never
    // negative. One microsecond before 1970 gives second -1, fraction 999999 and day -1, written
    // as 1969-12-31 23:59:59.999999.
    long long seconds = unixMicroseconds >= 0 ? unixMicroseconds / microsecondsPerSecond
                                              : -((-unixMicroseconds + microsecondsPerSecond - 1) / microsecondsPerSecond);
    long long fraction = unixMicroseconds - seconds * microsecondsPerSecond;
    long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    long long timeOfDay = seconds - days * 86400;
    long long year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    // The year field has four places and no sign, and `put` would silently drop a fifth digit, so
    // the range is checked before anything is written.
    if (year < 0 || year > 9999)
        BXException::raise(MWGeneralAdaptorException, "the date %@ is outside the years 0 to 9999 that SQLite's text dates hold",
                           date->description());
    auto put = [&](size_t at, long long value, int width) {
        // Digits are filled in from the right, with leading zeros: 7 in width 2 becomes "07".
        for (int i = width - 1; i >= 0; --i, value /= 10) text[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    // The template supplies the separators and the space before the zone name, 27 characters in
    // all. The positions passed to `put` below are offsets into it.
    std::memcpy(text, "0000-00-00 00:00:00.000000 ", 27);
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, timeOfDay / 3600, 2);
    put(14, timeOfDay / 60 % 60, 2);
    put(17, timeOfDay % 60, 2);
    put(20, fraction, 6);
    auto calendarDate = BXCast<BXCalendarDate>(const_cast<BXDate*>(date));
    // A date that is no calendar date, or has no zone, is written with the name GMT.
    BXTimeZone* zone = calendarDate ? calendarDate->timeZone() : nullptr;
    std::string_view name = zone ? zone->name()->view() : std::string_view("GMT");
    if (name.size() > dateTextCapacity - 27)
        BXException::raise(MWGeneralAdaptorException, "the name of the time zone of %@ is too long", date->description());
    std::memcpy(text + 27, name.data(), name.size());
    return 27 + name.size();
}

std::string dateText(const BXDate* date) {
    char text[dateTextCapacity];
    return std::string(text, writeDateText(date, text));
}

// Turns a parsed wall-clock time into microseconds since the reference date. The server's zone
// matters only for text without a zone. `serverOffset` is in microseconds and, when given,
// replaces the lookup in `serverZone`.
long long instantOf(const DateText& parsed, const BXTimeZone* serverZone, std::optional<long long> serverOffset) {
    long long wall = parsed.wallMicroseconds;
    long long unixMicroseconds = wall;
    switch (parsed.zone) {
    case DateText::Zone::Named:
        // The digits before a zone name are already GMT, as writeDateText writes them, so the name
        // does not shift the instant.
        break;
    case DateText::Zone::Offset:
        // An offset east of GMT is positive: 12:00 with an offset of 7200 seconds is 10:00 GMT.
        unixMicroseconds = wall - parsed.offsetSeconds * microsecondsPerSecond;
        break;
    case DateText::Zone::None:
        if (serverOffset) {
            // A wall-clock time of a zone that never changes its offset is arithmetic.
            unixMicroseconds = wall - *serverOffset;
        } else {
            // The zone is asked about whole seconds, so the time is rounded down to a second and
            // the remaining microseconds are added back. Rounding down keeps that remainder from 0
            // to 999999 for times before 1970 too.
            long long seconds = wall >= 0 ? wall / microsecondsPerSecond : -((-wall + microsecondsPerSecond - 1) / microsecondsPerSecond);
            unixMicroseconds =
                serverZone->secondsSince1970ForLocalTime(seconds) * microsecondsPerSecond + (wall - seconds * microsecondsPerSecond);
        }
        break;
    }
    return unixMicroseconds - microsecondsFrom1970;
}

std::optional<long long> dateTextInstant(std::string_view text, const BXTimeZone* serverZone) {
    std::optional<DateText> parsed = parseDateText(text);
    if (!parsed) return std::nullopt;
    return instantOf(*parsed, serverZone, std::nullopt);
}

std::optional<long long> constantOffset(const BXTimeZone* zone) {
    if (!zone->hasConstantOffset()) return std::nullopt;
    // The zone answers in seconds, while instantOf expects microseconds.
    return zone->secondsFromGMT() * microsecondsPerSecond;
}

long long dateNumberInstant(double secondsSince1970) {
    // Rounds to the nearest microsecond: 1.5 becomes 1500000 before the shift to the reference
    // date.
    return std::llround(secondsSince1970 * microsecondsPerSecond) - microsecondsFrom1970;
}

// Answers -1 when a value must not be rounded: the attribute holds no BXDecimalNumber, or declares
// neither precision nor scale. Precision 10 with scale 0 answers 0, which does round to whole
// numbers.
int decimalScale(MWAttribute* attribute) {
    BXString* valueClass = attribute->valueClassName();
    if (!valueClass || valueClass->view() != "BXDecimalNumber") return -1;
    return attribute->scale() > 0 || attribute->precision() > 0 ? attribute->scale() : -1;
}

Ref<BXObject> roundedToScale(BXObject* value, int scale) {
    auto decimal = scale >= 0 && value ? BXCast<BXDecimalNumber>(value) : nullptr;
    // A decimal with no more than `scale` places is returned unchanged, as are null, not-a-number
    // and values of other classes. With scale 2, 1.5 stays as it is and 1.234 becomes 1.23.
    if (!decimal || decimal->isNotANumber() || decimal->exponent() >= -scale) return Ref<BXObject>(value);
    return decimal->decimalNumberByRoundingAccordingToBehavior(BXDecimalNumberHandler::decimalNumberHandlerWithRoundingMode(
        BXRoundPlain, static_cast<short>(scale), false, false, false, false));
}

void bindValue(sqlite3_stmt* statement, int index, BXObject* value, MWAttribute* attribute) {
    if (attribute) return bindValue(statement, index, value, attribute, attribute->adaptorValueType());
    // Without an attribute the value's class decides. Whatever is no string, number or date is
    // tried as data, and raises in the call below if it is not data either. A null value also gets
    // the data type here, but is bound as NULL before the type is looked at.
    MWAdaptorValueType type = BXCast<BXString>(value)   ? MWAdaptorCharactersType
                              : BXCast<BXNumber>(value) ? MWAdaptorNumberType
                              : BXCast<BXDate>(value)   ? MWAdaptorDateType
                                                        : MWAdaptorBytesType;
    bindValue(statement, index, value, nullptr, type);
}

void bindValue(sqlite3_stmt* statement, int index, BXObject* value, MWAttribute* attribute, MWAdaptorValueType type) {
    if (MWIsNull(value)) {
        sqlite3_bind_null(statement, index);
        return;
    }
    Ref<BXObject> converted;
    // The attribute's own conversion runs before the type is examined, so the switch below judges
    // the converted value and not the one passed in.
    if (attribute && attribute->adaptorValueConversionMethod()) {
        try {
            converted = attribute->adaptorValueByConvertingAttributeValue(value);
        } catch (const BXException& e) {
            // A failure of the conversion is raised again under the adaptor's exception name, with
            // its reason and user info kept.
            BXException::raiseWithReason(MWGeneralAdaptorException, e.reason()->utf8(), e.userInfo());
        }
        value = converted.get();
    }
    switch (type) {
    case MWAdaptorCharactersType:
        if (auto string = valueAs<BXString>(value)) {
            MWAdaptor::assertValidTextForAttribute(string, attribute);
            std::string_view text = string->view();
            // SQLite binds NULL for a null pointer, whatever the length. An empty string therefore
            // passes the address of a literal, so that it stays an empty text.
            sqlite3_bind_text64(statement, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
            return;
        }
        break;
    case MWAdaptorNumberType:
        if (auto number = valueAs<BXNumber>(value)) return bindNumber(statement, index, number, attribute);
        break;
    case MWAdaptorDateType:
        if (auto date = valueAs<BXDate>(value)) {
            char text[dateTextCapacity];
            size_t length = writeDateText(date, text);
            // The buffer ends with this block, so SQLite has to take its own copy.
            sqlite3_bind_text64(statement, index, text, length, SQLITE_TRANSIENT, SQLITE_UTF8);
            return;
        }
        break;
    case MWAdaptorBytesType:
        if (auto data = valueAs<BXData>(value)) {
            // No bytes at all are an empty blob, not NULL, which a blob without a pointer would be.
            if (data->length() == 0) sqlite3_bind_zeroblob(statement, index, 0);
            else sqlite3_bind_blob64(statement, index, data->bytes(), data->length(), SQLITE_STATIC);
            return;
        }
        break;
    }
    // Indexed by the adaptor value type, so the order must follow the enumerators of
    // MWAdaptorValueType.
    static constexpr const char* kinds[] = {"a number", "a string", "data", "a date"};
    raiseWrongKind(value, attribute, kinds[type]);
}

// Settles everything that depends on the attribute alone, so that read does not compare class
// names for every row. A missing class name counts as BXData, and a missing value type as 'q'.
ColumnReader::ColumnReader(MWAttribute* attribute) : _attribute(attribute) {
    BXString* className = attribute->valueClassName();
    std::string_view valueClass = className ? className->view() : std::string_view("BXData");
    BXString* valueType = attribute->valueType();
    char code = valueType && !valueType->isEmpty() ? valueType->view()[0] : 'q';
    bool hasFactory = static_cast<bool>(attribute->valueFactoryMethod());
    if (valueClass == "BXString") {
        _kind = Kind::String;
    } else if (valueClass == "BXDecimalNumber") {
        _kind = Kind::Decimal;
        _scale = decimalScale(attribute);
    } else if (valueClass == "BXNumber") {
        _kind = code == 'd' || code == 'f' ? Kind::Double : Kind::Integer;
        _typeCode = std::string_view("csilqCSILQB").find(code) != std::string_view::npos ? code : 'q';
    } else if (valueClass == "BXCalendarDate" || valueClass == "BXDate") {
        _kind = Kind::Date;
        // An attribute without a server time zone uses the local one. If the zone never changes
        // its offset, the offset is kept as well, and text without a zone is then converted by
        // plain arithmetic.
        _serverZone = attribute->serverTimeZone() ? Ref<BXTimeZone>(attribute->serverTimeZone()) : BXTimeZone::localTimeZone();
        _serverOffset = constantOffset(_serverZone.get());
    } else if (valueClass == "BXData" || !hasFactory) {
        // A class without a factory method still gets its value from newValueForBytes; only BXData
        // itself is stored in the row directly.
        _kind = hasFactory || valueClass == "BXData" ? Kind::Data : Kind::BytesFactory;
    } else {
        _kind = attribute->adaptorValueType() == MWAdaptorCharactersType ? Kind::TextFactory : Kind::BytesFactory;
    }
}

void ColumnReader::read(sqlite3_stmt* statement, int column, internal::MWRowValues& row, size_t slot) {
    // The storage type is asked for before any accessor runs, because SQLite leaves its answer
    // undefined once the column has been converted to another type.
    int type = sqlite3_column_type(statement, column);
    if (type == SQLITE_NULL) return row.setNull(slot);
    switch (_kind) {
    case Kind::String: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // The length is taken after the text: sqlite3_column_text may convert the value, and the
        // count then belongs to the converted UTF-8 bytes.
        size_t length = static_cast<size_t>(sqlite3_column_bytes(statement, column));
        if (row.setString(slot, text, length)) return;
        BXException::raise(MWGeneralAdaptorException, "the text of %@ is not valid UTF-8", attributeLabel(_attribute));
    }
    case Kind::Integer:
        // SQLite may hold a REAL in a column meant for integers. It stays a double, so 2.5 is not
        // cut to 2.
        if (type == SQLITE_FLOAT) return row.setReal(slot, sqlite3_column_double(statement, column), 'd');
        return row.setInteger(slot, static_cast<long long>(sqlite3_column_int64(statement, column)), _typeCode);
    case Kind::Double:
        return row.setReal(slot, sqlite3_column_double(statement, column), _typeCode);
    case Kind::Decimal:
        return readDecimal(statement, column, type, row, slot);
    case Kind::Date:
        return readDate(statement, column, type, row, slot);
    case Kind::Data:
        return row.setData(slot, sqlite3_column_blob(statement, column), static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    case Kind::TextFactory:
        return row.setObject(slot, _attribute->newValueForBytes(sqlite3_column_text(statement, column),
                                                                static_cast<size_t>(sqlite3_column_bytes(statement, column)),
                                                                BXStringEncodingUTF8));
    case Kind::BytesFactory:
        break;
    }
    row.setObject(slot, _attribute->newValueForBytes(sqlite3_column_blob(statement, column),
                                                     static_cast<size_t>(sqlite3_column_bytes(statement, column))));
}

void ColumnReader::readDecimal(sqlite3_stmt* statement, int column, int type, internal::MWRowValues& row, size_t slot) const {
    // Without a declared scale an integer is read with no decimal places.
    int scale = _scale < 0 ? 0 : _scale;
    if (type == SQLITE_INTEGER) {
        long long value = sqlite3_column_int64(statement, column);
        // Negating in unsigned arithmetic also covers the smallest 64-bit integer, whose positive
        // counterpart does not fit a signed one.
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        // The value takes on the declared scale: 5 with scale 2 becomes 500 with exponent -2. If
        // the product would overflow, or the scale is beyond the table, the same number is set
        // with exponent 0.
        if (scale <= 18 && magnitude <= UINT64_MAX / powersOfTen[scale])
            return row.setDecimal(slot, magnitude * powersOfTen[scale], static_cast<short>(-scale), value < 0);
        return row.setDecimal(slot, magnitude, 0, value < 0);
    }
    if (type == SQLITE_FLOAT) {
        double value = sqlite3_column_double(statement, column);
        if (_scale >= 0 && _scale <= 15) {
            // Scaling and rounding recover the decimal the double stood for: 12.34 with scale 2
            // gives 1234 and exponent -2, free of the binary error. This holds below 2^53, up to
            // where a double represents every whole number; larger products go on below.
            double scaled = std::nearbyint(std::fabs(value) * static_cast<double>(powersOfTen[_scale]));
            if (scaled < 9007199254740992.0)
                return row.setDecimal(slot, static_cast<unsigned long long>(scaled), static_cast<short>(-_scale), value < 0);
        }
        // A double from 2^53 on is whole: a number kept as REAL beyond the 64-bit integers is read exactly.
        double magnitude = std::fabs(value);
        // The upper bound is 2^64, since converting a larger double to an unsigned 64-bit integer
        // would be undefined.
        bool wholeBeyond = magnitude >= 9007199254740992.0 && magnitude < 18446744073709551616.0;
        if (wholeBeyond && _scale <= 0) return row.setDecimal(slot, static_cast<unsigned long long>(magnitude), 0, value < 0);
        // Still open here are doubles outside the direct paths, such as 1E14 with scale 2, whose
        // scaled value passes 2^53, or any fraction without a scale. They become decimal objects,
        // rounded only when a scale is declared.
        Ref<BXDecimalNumber> exact =
            wholeBeyond ? BXDecimalNumber::decimalNumberWithMantissa(static_cast<unsigned long long>(magnitude), 0, value < 0)
                        : BXDecimalNumber::decimalNumberWithNumber(BXNumber::numberWithDouble(value));
        if (_scale < 0) return row.setObject(slot, std::move(exact));
        return row.setObject(slot, exact->decimalNumberByRoundingAccordingToBehavior(
                                       BXDecimalNumberHandler::decimalNumberHandlerWithRoundingMode(
                                           BXRoundPlain, static_cast<short>(_scale), false, false, false, false)));
    }
    // Any other storage type is read as text and must parse as a decimal. The result keeps the
    // places it was written with and is not rounded to the scale.
    std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                          static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    if (Ref<BXDecimalNumber> decimal = BXDecimalNumber::decimalNumberWithString(text)) return row.setObject(slot, std::move(decimal));
    BXException::raise(MWGeneralAdaptorException, "the text \"%s\" of %@ is not a decimal number", std::string(text),
                       attributeLabel(_attribute));
}

void ColumnReader::readDate(sqlite3_stmt* statement, int column, int type, internal::MWRowValues& row, size_t slot) {
    // A number is seconds since 1970, as in mw_instant, and the date is shown in the server's
    // zone.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return row.setDate(slot, dateNumberInstant(sqlite3_column_double(statement, column)), _serverZone.get());
    std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                          static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    std::optional<DateText> parsed = parseDateText(text);
    BXTimeZone* zone = parsed ? zoneOf(*parsed) : nullptr;
    // Text that does not parse and text naming an unknown zone both arrive here without a zone,
    // and raise the same message.
    if (!zone)
        BXException::raise(MWGeneralAdaptorException, "the text \"%s\" of %@ is not a timestamp", std::string(text),
                           attributeLabel(_attribute));
    // For text without a zone, `zone` is the server's own and the constant offset applies to it.
    // For the other forms instantOf ignores both.
    row.setDate(slot, instantOf(*parsed, zone, _serverOffset), zone);
}

// Returns a zone the reader owns, not a new reference. The pointer holds until a later call
// replaces the remembered zone, so the caller uses it at once. Successive rows with the same
// offset or name need no new lookup.
BXTimeZone* ColumnReader::zoneOf(const DateText& parsed) {
    switch (parsed.zone) {
    case DateText::Zone::None:
        return _serverZone.get();
    case DateText::Zone::Offset:
        if (!_lastOffsetZone || parsed.offsetSeconds != _lastOffset) {
            _lastOffsetZone = BXTimeZone::timeZoneForSecondsFromGMT(parsed.offsetSeconds);
            _lastOffset = parsed.offsetSeconds;
        }
        return _lastOffsetZone.get();
    case DateText::Zone::Named:
        // The parsed name is copied into the reader, as it may point into column text that SQLite
        // discards at the next step. A failed lookup leaves no zone and clears the name, so an
        // unknown name is looked up again and answers null each time.
        if (parsed.zoneName != _lastZoneName || !_lastZone) {
            _lastZone = BXTimeZone::timeZoneWithName(parsed.zoneName);
            _lastZoneName = _lastZone ? std::string(parsed.zoneName) : std::string();
        }
        return _lastZone.get();
    }
    return nullptr;
}

}  // namespace mwsqlite

// MWSQLiteValues.cpp - binding values to statements and reading columns back as values.
#include "adaptors/sqlite/MWSQLiteValues.h"

#include "adaptor/MWAdaptorException.h"
#include "control/MWNull.h"
#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "plinth/BXCalendarDate.h"
#include "plinth/BXData.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXException.h"
#include "plinth/BXStringEncoding.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace mwsqlite {

namespace {

constexpr int exactDoubleDigits = 15;
constexpr long long microsecondsPerSecond = 1000000;
constexpr long long microsecondsFrom1970 = BXDate::SecondsFrom1970ToReferenceDate * microsecondsPerSecond;
constexpr unsigned long long powersOfTen[] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
                                              100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL,
                                              1000000000000ULL, 10000000000000ULL, 100000000000000ULL,
                                              1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
                                              1000000000000000000ULL};

// The value as a T: by its class when it is exactly a T, the common case of a bound value, else
// by a dynamic cast.
template <class T>
T* valueAs(BXObject* value) {
    return value->classObject() == T::staticClass() ? static_cast<T*>(value) : BXCast<T>(value);
}

Ref<BXString> attributeLabel(MWAttribute* attribute) {
    MWEntity* entity = attribute ? attribute->entity() : nullptr;
    if (!attribute) return BXStr("a value without attribute");
    if (!entity) return BXString::stringWithFormat("attribute \"%@\"", attribute->name());
    return BXString::stringWithFormat("attribute \"%@\" of entity \"%@\"", attribute->name(), entity->name());
}

// Days since 1970-01-01 of a day of the proleptic Gregorian calendar, and back.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

bool readDigits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

constexpr long long invalidTimestamp = LLONG_MIN;

// Microseconds since the reference date of "YYYY-MM-DD HH:MM:SS[.ffffff]" (`length` characters
// of `text`) read as UTC; `invalidTimestamp` for text of another form.
long long utcMicroseconds(std::string_view text, size_t length) {
    int y, mo, d, h, mi, s;
    if (length < 19 || !readDigits(text, 0, 4, y) || text[4] != '-' || !readDigits(text, 5, 2, mo) || text[7] != '-' ||
        !readDigits(text, 8, 2, d) || (text[10] != ' ' && text[10] != 'T') || !readDigits(text, 11, 2, h) ||
        !readDigits(text, 14, 2, mi) || !readDigits(text, 17, 2, s) || mo < 1 || mo > 12 || d < 1 || d > 31)
        return invalidTimestamp;
    long long fraction = 0;
    if (length > 19) {
        if (text[19] != '.' || length > 26 || length == 20) return invalidTimestamp;
        for (size_t i = 20; i < 26; ++i) {
            int digit = 0;
            if (i < length && !readDigits(text, i, 1, digit)) return invalidTimestamp;
            fraction = fraction * 10 + digit;
        }
    }
    long long seconds = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
    return seconds * microsecondsPerSecond + fraction - microsecondsFrom1970;
}

// The significant digits of a decimal's coefficient and the power of ten of its last one.
struct Significant {
    std::string digits;
    int exponent;
};

Significant significantOf(const BXDecimalNumber* decimal) {
    Significant s{decimal->coefficientString(), decimal->exponent()};
    while (s.digits.size() > 1 && s.digits.back() == '0') {
        s.digits.pop_back();
        ++s.exponent;
    }
    return s;
}

void bindDecimal(sqlite3_stmt* statement, int index, BXDecimalNumber* decimal, MWAttribute* attribute) {
    if (decimal->isNotANumber())
        BXException::raise(MWGeneralAdaptorException, "not-a-number for %@ cannot be kept in SQLite", attributeLabel(attribute));
    Significant s = significantOf(decimal);
    if (s.exponent >= 0 && s.digits.size() + static_cast<size_t>(s.exponent) <= 18) {
        sqlite3_bind_int64(statement, index, decimal->longLongValue());
        return;
    }
    if (!isStorableDecimal(decimal))
        BXException::raise(MWGeneralAdaptorException,
                           "decimal %@ for %@ has %d significant digits; an SQLite column keeps at most %d of a "
                           "number that is not whole",
                           decimal->stringValue(), attributeLabel(attribute), static_cast<int>(s.digits.size()),
                           exactDoubleDigits);
    sqlite3_bind_double(statement, index, decimal->doubleValue());
}

void bindNumber(sqlite3_stmt* statement, int index, BXNumber* number, MWAttribute* attribute) {
    if (number->classObject() != BXNumber::staticClass())
        if (auto decimal = valueAs<BXDecimalNumber>(number)) return bindDecimal(statement, index, decimal, attribute);
    if (number->isFloatingPoint()) {
        sqlite3_bind_double(statement, index, number->doubleValue());
    } else if (number->isUnsigned() && number->unsignedLongLongValue() > static_cast<unsigned long long>(INT64_MAX)) {
        BXException::raise(MWGeneralAdaptorException, "number %@ for %@ is beyond the 64-bit integers SQLite keeps",
                           number->stringValue(), attributeLabel(attribute));
    } else {
        sqlite3_bind_int64(statement, index, number->longLongValue());
    }
}

[[noreturn]] void raiseWrongKind(BXObject* value, MWAttribute* attribute, const char* kind) {
    BXException::raise(MWGeneralAdaptorException, "a value of class \"%s\" for %@ is not %s", value->className(),
                       attributeLabel(attribute), kind);
}

}  // namespace

size_t writeDateText(const BXDate* date, char* text) {
    long long unixMicroseconds = date->microsecondsSinceReferenceDate() + microsecondsFrom1970;
    long long seconds = unixMicroseconds >= 0 ? unixMicroseconds / microsecondsPerSecond
                                              : -((-unixMicroseconds + microsecondsPerSecond - 1) / microsecondsPerSecond);
    long long fraction = unixMicroseconds - seconds * microsecondsPerSecond;
    long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    long long timeOfDay = seconds - days * 86400;
    long long year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    if (year < 0 || year > 9999)
        BXException::raise(MWGeneralAdaptorException, "the date %@ is outside the years 0 to 9999 that SQLite's text dates hold",
                           date->description());
    auto put = [&](size_t at, long long value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) text[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    std::memcpy(text, "0000-00-00 00:00:00.000000 ", 27);
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, timeOfDay / 3600, 2);
    put(14, timeOfDay / 60 % 60, 2);
    put(17, timeOfDay % 60, 2);
    put(20, fraction, 6);
    auto calendarDate = BXCast<BXCalendarDate>(const_cast<BXDate*>(date));
    BXTimeZone* zone = calendarDate ? calendarDate->timeZone() : nullptr;
    std::string_view name = zone ? zone->name()->view() : std::string_view("GMT");
    if (name.size() > dateTextCapacity - 27)
        BXException::raise(MWGeneralAdaptorException, "the name of the time zone of %@ is too long", date->description());
    std::memcpy(text + 27, name.data(), name.size());
    return 27 + name.size();
}

std::optional<long long> dateTextInstant(std::string_view text, const BXTimeZone* serverZone) {
    long long microseconds = invalidTimestamp;
    if (size_t zoneAt = text.find(' ', 11); zoneAt != std::string_view::npos) {
        // The adaptor's own text: the instant in UTC, then the zone it is shown in.
        microseconds = utcMicroseconds(text, zoneAt);
    } else if (Ref<BXDate> date = BXDate::dateWithTimestampString(text, serverZone)) {
        microseconds = date->microsecondsSinceReferenceDate();
    }
    if (microseconds == invalidTimestamp) return std::nullopt;
    return microseconds;
}

long long dateNumberInstant(double secondsSince1970) {
    return std::llround(secondsSince1970 * microsecondsPerSecond) - microsecondsFrom1970;
}

std::string dateText(const BXDate* date) {
    char text[dateTextCapacity];
    return std::string(text, writeDateText(date, text));
}

bool isStorableDecimal(const BXDecimalNumber* decimal) {
    if (decimal->isNotANumber()) return false;
    Significant s = significantOf(decimal);
    return s.exponent >= 0 || s.digits.size() <= exactDoubleDigits;
}

void bindValue(sqlite3_stmt* statement, int index, BXObject* value, MWAttribute* attribute) {
    if (attribute) return bindValue(statement, index, value, attribute, attribute->adaptorValueType());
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
    if (attribute && attribute->adaptorValueConversionMethod()) {
        try {
            converted = attribute->adaptorValueByConvertingAttributeValue(value);
        } catch (const BXException& e) {
            BXException::raiseWithReason(MWGeneralAdaptorException, e.reason()->utf8(), e.userInfo());
        }
        value = converted.get();
    }
    switch (type) {
    case MWAdaptorCharactersType:
        if (auto string = valueAs<BXString>(value)) {
            std::string_view text = string->view();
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
    static constexpr const char* kinds[] = {"a number", "a string", "data", "a date"};
    raiseWrongKind(value, attribute, kinds[type]);
}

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
        _scale = attribute->scale() > 0 || attribute->precision() > 0 ? attribute->scale() : -1;
    } else if (valueClass == "BXNumber") {
        _kind = code == 'd' || code == 'f' ? Kind::Double : Kind::Integer;
        _typeCode = std::string_view("csilqCSILQB").find(code) != std::string_view::npos ? code : 'q';
    } else if (valueClass == "BXCalendarDate" || valueClass == "BXDate") {
        _kind = Kind::Date;
        _serverZone = attribute->serverTimeZone() ? Ref<BXTimeZone>(attribute->serverTimeZone()) : BXTimeZone::localTimeZone();
        if (_serverZone->hasConstantOffset()) _serverOffset = _serverZone->secondsFromGMT() * microsecondsPerSecond;
    } else if (valueClass == "BXData" || !hasFactory) {
        _kind = hasFactory || valueClass == "BXData" ? Kind::Data : Kind::BytesFactory;
    } else {
        _kind = attribute->adaptorValueType() == MWAdaptorCharactersType ? Kind::TextFactory : Kind::BytesFactory;
    }
}

void ColumnReader::read(sqlite3_stmt* statement, int column, internal::MWRowValues& row, size_t slot) {
    int type = sqlite3_column_type(statement, column);
    if (type == SQLITE_NULL) return row.setNull(slot);
    switch (_kind) {
    case Kind::String: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        size_t length = static_cast<size_t>(sqlite3_column_bytes(statement, column));
        if (row.setString(slot, text, length)) return;
        BXException::raise(MWGeneralAdaptorException, "the text of %@ is not valid UTF-8", attributeLabel(_attribute));
    }
    case Kind::Integer:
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
    int scale = _scale < 0 ? 0 : _scale;
    if (type == SQLITE_INTEGER) {
        long long value = sqlite3_column_int64(statement, column);
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        if (scale <= 18 && magnitude <= UINT64_MAX / powersOfTen[scale])
            return row.setDecimal(slot, magnitude * powersOfTen[scale], static_cast<short>(-scale), value < 0);
        return row.setDecimal(slot, magnitude, 0, value < 0);
    }
    if (type == SQLITE_FLOAT) {
        double value = sqlite3_column_double(statement, column);
        if (_scale >= 0 && _scale <= 15) {
            double scaled = std::nearbyint(std::fabs(value) * static_cast<double>(powersOfTen[_scale]));
            if (scaled < 9007199254740992.0)
                return row.setDecimal(slot, static_cast<unsigned long long>(scaled), static_cast<short>(-_scale), value < 0);
        }
        Ref<BXDecimalNumber> exact = BXDecimalNumber::decimalNumberWithNumber(BXNumber::numberWithDouble(value));
        if (_scale < 0) return row.setObject(slot, std::move(exact));
        return row.setObject(slot, exact->decimalNumberByRoundingAccordingToBehavior(
                                       BXDecimalNumberHandler::decimalNumberHandlerWithRoundingMode(
                                           BXRoundPlain, static_cast<short>(_scale), false, false, false, false)));
    }
    std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                          static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    if (Ref<BXDecimalNumber> decimal = BXDecimalNumber::decimalNumberWithString(text)) return row.setObject(slot, std::move(decimal));
    BXException::raise(MWGeneralAdaptorException, "the text \"%s\" of %@ is not a decimal number", std::string(text),
                       attributeLabel(_attribute));
}

void ColumnReader::readDate(sqlite3_stmt* statement, int column, int type, internal::MWRowValues& row, size_t slot) {
    long long microseconds;
    BXTimeZone* zone = _serverZone.get();
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        microseconds = dateNumberInstant(sqlite3_column_double(statement, column));
    } else {
        std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                              static_cast<size_t>(sqlite3_column_bytes(statement, column)));
        size_t zoneAt = text.find(' ', 11);
        if (zoneAt == std::string_view::npos && _serverOffset) {
            // A wall-clock time of a zone that never changes its offset is arithmetic.
            microseconds = utcMicroseconds(text, text.size());
            if (microseconds != invalidTimestamp) microseconds -= *_serverOffset;
        } else if (zoneAt == std::string_view::npos) {
            microseconds = dateTextInstant(text, zone).value_or(invalidTimestamp);
        } else {
            std::string_view zoneName = text.substr(zoneAt + 1);
            if (zoneName != _lastZoneName) {
                _lastZone = BXTimeZone::timeZoneWithName(zoneName);
                _lastZoneName = _lastZone ? std::string(zoneName) : std::string();
            }
            microseconds = _lastZone ? utcMicroseconds(text, zoneAt) : invalidTimestamp;
            zone = _lastZone.get();
        }
        if (microseconds == invalidTimestamp)
            BXException::raise(MWGeneralAdaptorException, "the text \"%s\" of %@ is not a timestamp", std::string(text),
                               attributeLabel(_attribute));
    }
    row.setDate(slot, microseconds, zone);
}

}  // namespace mwsqlite

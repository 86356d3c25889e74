// MWPostgreSQLValues.cpp - statement parameters from values, and values from result text.
#include "adaptors/postgresql/MWPostgreSQLValues.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorException.h"
#include "control/MWNull.h"
#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "plinth/BXCalendarDate.h"
#include "plinth/BXData.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"
#include "plinth/BXStringEncoding.h"
#include "plinth/BXTimeZone.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mwpostgresql {

namespace {

// Builds the noun phrase that the error messages here put after "for" or "of". It copes with a
// null attribute and with an attribute that has no entity yet, so raising an error never fails on
// its own message.
Ref<BXString> attributeLabel(MWAttribute* attribute) {
    if (!attribute) return BXStr("a value without attribute");
    MWEntity* entity = attribute->entity();
    if (!entity) return BXString::stringWithFormat("attribute \"%@\"", attribute->name());
    return BXString::stringWithFormat("attribute \"%@\" of entity \"%@\"", attribute->name(), entity->name());
}

// Called by `Parameters::add` once a value's class disagrees with the attribute's adaptor type.
// Being noreturn, it lets callers carry on below as if the check had passed.
[[noreturn]] void raiseWrongKind(BXObject* value, MWAttribute* attribute) {
    BXException::raise(MWGeneralAdaptorException, "a value of class \"%s\" for %@ is not the kind its column keeps",
                       value->className(), attributeLabel(attribute));
}

// One zone object is made at first use and kept by the static, so the bare pointer handed out
// stays valid and callers need not hold a reference.
BXTimeZone* utc() {
    static Ref<BXTimeZone> zone = BXTimeZone::timeZoneForSecondsFromGMT(0);
    return zone.get();
}

// Takes both letter cases. The -1 for any other character lets the caller test both halves of a
// byte before joining them.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// numeric text of at most 18 digits ("-12345.67"), kept as its mantissa without parsing it
// twice; false for any other text, which the general reading takes.
bool shortDecimal(std::string_view text, internal::MWRowValues& row, size_t slot) {
    // For "-12345.67" the loop starts at index 1, gathers mantissa 1234567 and counts scale 2, so
    // the slot gets 1234567 with exponent -2 and the negative flag.
    bool negative = !text.empty() && text[0] == '-';
    size_t at = negative ? 1 : 0;
    unsigned long long mantissa = 0;
    int digits = 0, scale = -1;
    for (; at < text.size(); ++at) {
        char c = text[at];
        // The scale doubles as the "point seen" flag: -1 before the point, 0 or more after it. A
        // second point therefore fails the digit test below and the text is refused.
        if (c == '.' && scale < 0) {
            scale = 0;
            continue;
        }
        // Leading zeros count towards the 18 digits too. The limit keeps the mantissa below 10^18,
        // which fits 64 bits, so the multiplication can't overflow.
        if (c < '0' || c > '9' || ++digits > 18) return false;
        mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        if (scale >= 0) ++scale;
    }
    // Catches "", "-" and ".", which pass the loop without a digit. The row is written only after
    // this point, so a false return leaves the slot untouched.
    if (digits == 0) return false;
    row.setDecimal(slot, mantissa, static_cast<short>(scale > 0 ? -scale : 0), negative);
    return true;
}

}  // namespace

bool isBooleanType(const BXString* externalType) {
    if (!externalType) return false;
    std::string_view type = externalType->view();
    // Only the first argument is folded, so the names compared with must be written in lower case.
    // The size test comes first because `std::equal` would otherwise read past the shorter name;
    // "BOOL" matches, "boolean[]" does not.
    auto same = [type](std::string_view name) {
        auto folded = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
        return type.size() == name.size() && std::equal(type.begin(), type.end(), name.begin(), folded);
    };
    return same("boolean") || same("bool");
}

// Both directions use this: `Parameters::add` to write a date and `ColumnReader` to read one. They
// must agree, or a timestamp without time zone would come back as another instant.
BXTimeZone* serverZoneOf(MWAttribute* attribute) {
    if (!attribute) return utc();
    if (BXTimeZone* zone = attribute->serverTimeZone()) return zone;
    // The local zone is asked for once, at first use, and the same object serves every later call.
    static Ref<BXTimeZone> local = BXTimeZone::localTimeZone();
    return local.get();
}

std::string dateText(const BXDate* date, const BXTimeZone* zone) {
    // A zone with daylight saving has no single offset, so the one in force at this very instant
    // is looked up; a constant zone skips that lookup.
    int offset = zone->hasConstantOffset() ? zone->secondsFromGMT() : zone->secondsFromGMTForDate(date);
    long long microseconds = date->microsecondsSinceReferenceDate() + offset * BXDate::MicrosecondsPerSecond;
    // `%` takes the sign of the dividend, so instants before the reference date give a negative
    // remainder. For -1 microsecond the fraction becomes 999999 and the seconds part -1000000,
    // which together still make -1.
    long long fraction = microseconds % BXDate::MicrosecondsPerSecond;
    if (fraction < 0) fraction += BXDate::MicrosecondsPerSecond;
    // The wall clock of the zone, shown as if in UTC, then the zone's offset.
    auto calendar = make<BXCalendarDate>();
    calendar->initWithMicrosecondsSinceReferenceDate(microseconds - fraction);
    calendar->setTimeZone(utc());
    // The sign is printed separately, so the divisions work on the magnitude: -12600 seconds gives
    // 3, 30 and 0, printed as "-03:30:00".
    int magnitude = offset < 0 ? -offset : offset;
    char text[64];
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06lld%c%02d:%02d:%02d",
                               calendar->yearOfCommonEra(), calendar->monthOfYear(), calendar->dayOfMonth(),
                               calendar->hourOfDay(), calendar->minuteOfHour(), calendar->secondOfMinute(), fraction,
                               offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60, magnitude % 60);
    return std::string(text, static_cast<size_t>(length));
}

// --- Parameters ----------------------------------------------------------------------------------

void Parameters::clear() {
    // The pointer array is left alone, since `values` resizes and refills it from the offsets.
    _buffer.clear();
    _offsets.clear();
    _lengths.clear();
    _formats.clear();
}

// Appends one entry to each of the parallel arrays, whose index is the placeholder number less
// one. Offsets are stored rather than pointers because a growing buffer may move: "ab", NULL, "7"
// as text give offsets 0, -1, 3.
void Parameters::addBytes(std::string_view bytes, int format) {
    _offsets.push_back(static_cast<long>(_buffer.size()));
    _buffer.append(bytes);
    // libpq reads a text parameter up to its terminating NUL, whatever its length says.
    if (format == 0) _buffer.push_back('\0');
    // The length leaves out the NUL added for text.
    _lengths.push_back(static_cast<int>(bytes.size()));
    _formats.push_back(format);
}

void Parameters::add(BXObject* value, MWAttribute* attribute) {
    // NULL takes a slot in all three arrays but no bytes in the buffer. An empty string differs
    // from it by having a real offset with length 0.
    if (MWIsNull(value)) {
        _offsets.push_back(-1);
        _lengths.push_back(0);
        _formats.push_back(0);
        return;
    }
    Ref<BXObject> converted(value);
    // Conversion runs before the kind checks, so those judge the converted value, not the one
    // passed in. A failure inside it is raised again under the adaptor's exception name with its
    // reason and user info kept.
    if (attribute && attribute->adaptorValueConversionMethod()) {
        try {
            converted = attribute->adaptorValueByConvertingAttributeValue(value);
        } catch (const BXException& e) {
            BXException::raiseWithReason(MWGeneralAdaptorException, e.reason()->utf8(), e.userInfo());
        }
    }
    // The bytes type for a missing attribute is a mere filler: each check below first asks whether
    // there is an attribute.
    MWAdaptorValueType type = attribute ? attribute->adaptorValueType() : MWAdaptorBytesType;
    if (auto string = BXCast<BXString>(converted)) {
        if (attribute && type != MWAdaptorCharactersType) raiseWrongKind(string, attribute);
        MWAdaptor::assertValidTextForAttribute(string, attribute);
        // The server would keep the text only up to the NUL, and compare it so too.
        if (string->view().find('\0') != std::string_view::npos)
            BXException::raise(MWGeneralAdaptorException,
                               "the text for %@ holds a NUL character, which PostgreSQL text cannot keep",
                               attributeLabel(attribute));
        addBytes(string->view(), 0);
    } else if (auto number = BXCast<BXNumber>(converted)) {
        if (attribute && type != MWAdaptorNumberType) raiseWrongKind(number, attribute);
        // Tested before the floating-point case so that a decimal is sent by its own text and
        // never passes through a double.
        if (auto decimal = BXCast<BXDecimalNumber>(number)) {
            addBytes(decimal->stringValue()->view(), 0);
        } else if (number->isFloatingPoint()) {
            char text[32];
            // Without a precision argument `to_chars` writes the shortest text that reads back as
            // the same double, whatever the locale. The longest such text has 24 characters, so 32
            // suffice.
            auto end = std::to_chars(text, text + sizeof text, number->doubleValue()).ptr;
            std::string_view shown(text, static_cast<size_t>(end - text));
            addBytes(shown == "inf" ? "Infinity" : shown == "-inf" ? "-Infinity" : shown == "nan" ? "NaN" : shown, 0);
        } else {
            char text[24];
            // Unsigned numbers need their own call: 18446744073709551615 read as a signed value
            // would be sent as -1. Either form needs at most 20 characters.
            auto end = number->isUnsigned() ? std::to_chars(text, text + sizeof text, number->unsignedLongLongValue()).ptr
                                            : std::to_chars(text, text + sizeof text, number->longLongValue()).ptr;
            addBytes(std::string_view(text, static_cast<size_t>(end - text)), 0);
        }
    } else if (auto data = BXCast<BXData>(converted)) {
        if (attribute && type != MWAdaptorBytesType) raiseWrongKind(data, attribute);
        // Format 1 marks a binary parameter, for which libpq goes by the length, so zero bytes
        // inside the data are kept.
        addBytes(std::string_view(reinterpret_cast<const char*>(data->bytes()), data->length()), 1);
    } else if (auto date = BXCast<BXDate>(converted)) {
        if (attribute && type != MWAdaptorDateType) raiseWrongKind(date, attribute);
        addBytes(dateText(date, serverZoneOf(attribute)), 0);
    } else {
        BXException::raise(MWGeneralAdaptorException, "a value of class \"%s\" for %@ is not a string, number, date or data",
                           converted->className(), attributeLabel(attribute));
    }
}

// Turns offsets into addresses only now, when the buffer has stopped growing. A null pointer is
// how libpq recognises SQL NULL; empty data still gets a non-null one.
const char* const* Parameters::values() {
    _pointers.resize(_offsets.size());
    for (size_t i = 0; i < _offsets.size(); ++i) _pointers[i] = _offsets[i] < 0 ? nullptr : _buffer.data() + _offsets[i];
    return _pointers.data();
}

// --- Reading columns -------------------------------------------------------------------------------

ColumnReader::ColumnReader(MWAttribute* attribute) : _attribute(attribute) {
    // Settles the kind, type code and zone up front so that `read` needs no lookups per row for
    // them. The attribute is held as a plain pointer and must outlive the reader.
    BXString* className = attribute->valueClassName();
    std::string_view valueClass = className ? className->view() : std::string_view("BXData");
    BXString* valueType = attribute->valueType();
    char code = valueType && !valueType->isEmpty() ? valueType->view()[0] : 'q';
    BXString* externalType = attribute->externalType();
    bool isBoolean = isBooleanType(externalType);
    bool hasFactory = static_cast<bool>(attribute->valueFactoryMethod());
    if (valueClass == "BXString") {
        _kind = Kind::String;
    } else if (valueClass == "BXDecimalNumber") {
        _kind = Kind::Decimal;
    } else if (valueClass == "BXNumber") {
        // A boolean column wins over the type code, because its text is "t" or "f" and would not
        // parse as a number.
        _kind = isBoolean ? Kind::Boolean : code == 'd' || code == 'f' ? Kind::Double : Kind::Integer;
        // A code outside this list falls back to 'q', so the row receives only codes named here.
        _typeCode = std::string_view("csilqCSILQBdf").find(code) != std::string_view::npos ? code : 'q';
    } else if (valueClass == "BXCalendarDate" || valueClass == "BXDate") {
        _kind = Kind::Date;
        // Only this kind sets the zone; `readDate` relies on it when the text carries no offset.
        _serverZone = serverZoneOf(attribute);
    } else if (valueClass == "BXData" || !hasFactory) {
        _kind = Kind::Data;
    } else {
        // Both factory kinds end in `newValueForBytes`; they differ in that bytes are first
        // decoded from hex while characters are passed on as UTF-8.
        _kind = attribute->adaptorValueType() == MWAdaptorCharactersType ? Kind::TextFactory : Kind::BytesFactory;
    }
}

// Quotes at most the first 64 bytes, so a large column value doesn't flood the message.
void ColumnReader::raiseNotOfKind(std::string_view text, const char* kind) const {
    BXException::raise(MWGeneralAdaptorException, "the text \"%s\" of %@ is not %s", std::string(text.substr(0, 64)),
                       attributeLabel(_attribute), kind);
}

void ColumnReader::read(const char* text, size_t length, internal::MWRowValues& row, size_t slot) const {
    // Only a null pointer is SQL NULL; empty text goes on to its kind's reading.
    if (!text) return row.setNull(slot);
    std::string_view view(text, length);
    switch (_kind) {
    case Kind::String:
        if (row.setString(slot, text, length)) return;
        BXException::raise(MWGeneralAdaptorException, "the text of %@ is not valid UTF-8", attributeLabel(_attribute));
    case Kind::Integer: {
        long long value = 0;
        auto [end, error] = std::from_chars(text, text + length, value);
        // Parsing must use up the whole text. "12.5" stops at the point and goes on to the reading
        // below, which stores 12.5 as a double; an integer too large for `long long` takes the
        // same way.
        if (error == std::errc() && end == text + length) return row.setInteger(slot, value, _typeCode);
        // A numeric or floating column read into an integer attribute keeps its value.
        char* stop = nullptr;
        // `strtod` needs a terminating NUL, which a view doesn't promise, hence the copy. The
        // length test matters because empty text also leaves `stop` at a NUL and would pass as 0.
        double real = std::strtod(std::string(view).c_str(), &stop);
        if (stop && *stop == 0 && length > 0) return row.setReal(slot, real, 'd');
        raiseNotOfKind(view, "a number");
    }
    case Kind::Double: {
        double value = 0;
        auto [end, error] = std::from_chars(text, text + length, value);
        if (error == std::errc() && end == text + length) return row.setReal(slot, value, _typeCode);
        if (view == "Infinity" || view == "-Infinity" || view == "NaN")
            return row.setReal(slot, std::strtod(std::string(view).c_str(), nullptr), _typeCode);
        raiseNotOfKind(view, "a number");
    }
    case Kind::Decimal:
        // The quick path handles short plain decimals without creating an object; longer or
        // unusual text gets the general parser, and only its failure is an error.
        if (shortDecimal(view, row, slot)) return;
        if (Ref<BXDecimalNumber> decimal = BXDecimalNumber::decimalNumberWithString(view)) return row.setObject(slot, std::move(decimal));
        raiseNotOfKind(view, "a decimal number");
    case Kind::Boolean:
        if (view == "t" || view == "f") return row.setObject(slot, BXNumber::numberWithBool(view == "t"));
        raiseNotOfKind(view, "a boolean");
    case Kind::Date:
        return row.setDate(slot, readDate(view), _serverZone.get());
    case Kind::Data:
    case Kind::BytesFactory: {
        // The prefix is two characters and each byte two more, so a valid length is even and at
        // least 2. A bare "\x" is empty data, not an error.
        if (length < 2 || text[0] != '\\' || text[1] != 'x' || length % 2 != 0) raiseNotOfKind(view, "bytea in hex");
        std::string bytes((length - 2) / 2, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            int high = hexDigit(text[2 + 2 * i]), low = hexDigit(text[3 + 2 * i]);
            if (high < 0 || low < 0) raiseNotOfKind(view, "bytea in hex");
            // For "\x4a" the digits are 4 and 10, giving 4 * 16 + 10 = 74.
            bytes[i] = static_cast<char>(high << 4 | low);
        }
        if (_kind == Kind::Data) return row.setData(slot, bytes.data(), bytes.size());
        return row.setObject(slot, _attribute->newValueForBytes(bytes.data(), bytes.size()));
    }
    case Kind::TextFactory:
        break;
    }
    row.setObject(slot, _attribute->newValueForBytes(text, length, BXStringEncodingUTF8));
}

// "YYYY-MM-DD HH:MM:SS[.ffffff][+HH[:MM]]", or a date alone "YYYY-MM-DD".
long long ColumnReader::readDate(std::string_view text) const {
    std::string_view wallClock = text;
    char midnight[20];
    // A date column's ten characters are extended to midnight, making the 19 characters the rest
    // of the method expects. The view carries its length, so the buffer needs no NUL.
    if (text.size() == 10) {
        std::memcpy(midnight, text.data(), 10);
        std::memcpy(midnight + 10, " 00:00:00", 9);
        wallClock = std::string_view(midnight, 19);
    }
    // Text without an offset is a wall clock in the server zone, the same zone `dateText` wrote it
    // in.
    const BXTimeZone* zone = _serverZone.get();
    Ref<BXTimeZone> offsetZone;
    // The search starts after the 19 characters of date and time, so the hyphens in the date are
    // not mistaken for an offset's sign; a fraction is simply passed over.
    size_t sign = wallClock.size() > 19 ? wallClock.find_first_of("+-", 19) : std::string_view::npos;
    if (sign != std::string_view::npos) {
        int hours = 0, minutes = 0;
        std::string_view offset = wallClock.substr(sign + 1);
        bool valid = offset.size() >= 2 && std::from_chars(offset.data(), offset.data() + 2, hours).ec == std::errc();
        if (valid && offset.size() > 2)
            valid = offset.size() == 5 && offset[2] == ':' &&
                    std::from_chars(offset.data() + 3, offset.data() + 5, minutes).ec == std::errc();
        if (!valid) raiseNotOfKind(text, "a timestamp");
        // The sign covers hours and minutes alike: "-03:30" is -(10800 + 1800) = -12600 seconds.
        int seconds = (hours * 3600 + minutes * 60) * (wallClock[sign] == '-' ? -1 : 1);
        // `offsetZone` owns the zone while the plain pointer `zone` is in use, so it has to live
        // until the instant is computed.
        offsetZone = seconds == 0 ? Ref<BXTimeZone>(utc()) : BXTimeZone::timeZoneForSecondsFromGMT(seconds);
        zone = offsetZone.get();
        wallClock = wallClock.substr(0, sign);
    }
    // "2025-01-01 01:00:00+01" arrives here as "2025-01-01 01:00:00" in a zone of +3600 seconds,
    // which is midnight UTC. On failure the message quotes the full text, offset included.
    Ref<BXDate> instant = BXDate::dateWithTimestampString(wallClock, zone);
    if (!instant) raiseNotOfKind(text, "a timestamp");
    return instant->microsecondsSinceReferenceDate();
}

}  // namespace mwpostgresql

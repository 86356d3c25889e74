// BXCalendarDate.cpp - an instant shown in a time zone, with a calendar format.
#include "plinth/BXCalendarDate.h"

#include "plinth/BXException.h"
#include "plinth/internal/BXCalendar.h"

#include <algorithm>

// Adds a time zone and a display format to the instant, in microseconds, that BXDate holds. The
// instant is the only stored time: field getters and descriptions derive year, month, hour and so
// on from it through fieldsOf at each call. Changing the zone therefore changes the fields shown
// but not the moment. Building from fields or text runs the other way and needs the zone to find
// the instant.
BX_DEFINE_CLASS(BXCalendarDate, BXDate)

using internal::BXCalendarFields;

namespace {

BXCalendarFields fieldsOf(const BXCalendarDate* date) {
    return internal::BXCalendarFieldsOf(date->microsecondsSinceReferenceDate(), date->timeZone());
}

}  // namespace

BXCalendarDate::BXCalendarDate() : _timeZone(BXTimeZone::defaultTimeZone()), _calendarFormat(defaultCalendarFormat()) {}

BXCalendarDate::BXCalendarDate(Microseconds instant, BXTimeZone* zone)
    : BXDate(instant), _timeZone(zone ? Ref<BXTimeZone>(zone) : BXTimeZone::defaultTimeZone()), _calendarFormat(defaultCalendarFormat()) {}

Ref<BXCalendarDate> BXCalendarDate::calendarDate() { return make<BXCalendarDate>(); }

BXString* BXCalendarDate::defaultCalendarFormat() {
    static BXString* const format = BXKeepForProcess(BXStr("%Y-%m-%d %H:%M:%S %z"));  // shared, never freed
    return format;
}

BXCalendarDate* BXCalendarDate::initWithYear(int year, int month, int day, int hour, int minute, int second, BXTimeZone* zone) {
    // Must come first, since the conversion below reads _timeZone; no zone means the default one.
    setTimeZone(zone);
    _microseconds = internal::BXMicrosecondsForLocalTime(year, month, day, hour, minute, second, 0, _timeZone.get());
    return this;
}

Ref<BXCalendarDate> BXCalendarDate::dateWithYear(int year, int month, int day, int hour, int minute, int second, BXTimeZone* zone) {
    auto date = make<BXCalendarDate>();
    date->initWithYear(year, month, day, hour, minute, second, zone);
    return date;
}

// Answers null for missing text or a failed parse. After a failed parse the instant and zone are
// unchanged, but the format has already been replaced.
BXCalendarDate* BXCalendarDate::initWithString(const BXString* text, const BXString* calendarFormat) {
    if (!text) return nullptr;
    setCalendarFormat(calendarFormat);
    long long micro = 0;
    Ref<BXTimeZone> named;
    Ref<BXTimeZone> fallback = BXTimeZone::defaultTimeZone();
    if (!internal::BXParseCalendar(text->view(), _calendarFormat->view(), fallback.get(), micro, named)) return nullptr;
    _microseconds = micro;
    // A zone named in the text wins; otherwise the date keeps the default zone that the parser was
    // given.
    _timeZone = named ? named : fallback;
    return this;
}

Ref<BXCalendarDate> BXCalendarDate::dateWithString(const BXString* text, const BXString* calendarFormat) {
    auto date = make<BXCalendarDate>();
    return date->initWithString(text, calendarFormat) ? date : nullptr;
}

Ref<BXCalendarDate> BXCalendarDate::dateWithString(std::string_view text, std::string_view calendarFormat) {
    return dateWithString(BXStr(text).get(), BXStr(calendarFormat).get());
}

void BXCalendarDate::setTimeZone(BXTimeZone* zone) { _timeZone = zone ? Ref<BXTimeZone>(zone) : BXTimeZone::defaultTimeZone(); }

void BXCalendarDate::setCalendarFormat(const BXString* format) {
    // Keeps the result of copy rather than the caller's object; no format restores the default.
    _calendarFormat = format ? Ref<BXString>(BXCast<BXString>(format->copy())) : Ref<BXString>(defaultCalendarFormat());
}

int BXCalendarDate::yearOfCommonEra() const { return static_cast<int>(fieldsOf(this).year); }
int BXCalendarDate::monthOfYear() const { return fieldsOf(this).month; }
int BXCalendarDate::dayOfMonth() const { return fieldsOf(this).day; }
int BXCalendarDate::dayOfWeek() const { return fieldsOf(this).weekday; }
int BXCalendarDate::dayOfYear() const { return fieldsOf(this).dayOfYear; }
int BXCalendarDate::hourOfDay() const { return fieldsOf(this).hour; }
int BXCalendarDate::minuteOfHour() const { return fieldsOf(this).minute; }
int BXCalendarDate::secondOfMinute() const { return fieldsOf(this).second; }
// Truncates: 123456 microseconds give 123.
int BXCalendarDate::milliseconds() const { return fieldsOf(this).microsecond / 1000; }

void BXCalendarDate::setMilliseconds(int milliseconds) {
    if (milliseconds < 0 || milliseconds > 999)
        BXException::raise(BXInvalidArgumentException, "%d milliseconds is not within 0 to 999", milliseconds);
    int micro = fieldsOf(this).microsecond;
    // Replaces the whole fraction of the second, microseconds included: setting 250 on a fraction
    // of 123456 adds 250000 - 123456 = 126544.
    _microseconds += static_cast<long long>(milliseconds) * 1000 - micro;
}

Ref<BXCalendarDate> BXCalendarDate::dateByAddingYears(int years, int months, int days, int hours, int minutes, int seconds) const {
    BXCalendarFields f = fieldsOf(this);
    // Counts months from year 0 so that months carry into years: January 2001 minus one month is
    // 2001 * 12 + 0 - 1 = 24011, which splits into year 2000 and month 12.
    long long monthIndex = f.year * 12 + (f.month - 1) + static_cast<long long>(years) * 12 + months;
    // Division truncates toward zero, so negative indexes are shifted to round down: -1 gives year
    // -1, month 12.
    long long year = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    int month = static_cast<int>(monthIndex - year * 12) + 1;
    // The day is clamped before days are added: 31 January plus one month and one day goes through
    // 28 February (29 in a leap year).
    int day = std::min(f.day, internal::BXDaysInMonth(year, month));
    // The day may now lie outside the month, such as 33 or -2; the conversion has to carry it
    // over.
    long long micro = internal::BXMicrosecondsForLocalTime(year, month, static_cast<long long>(day) + days, f.hour, f.minute,
                                                           f.second, f.microsecond, _timeZone.get());
    // Hours, minutes and seconds are added to the instant as elapsed time, so across a clock
    // change 24 hours can differ from one day. Widening to long long first avoids int overflow.
    micro += (static_cast<long long>(hours) * 3600 + static_cast<long long>(minutes) * 60 + seconds) * MicrosecondsPerSecond;
    auto date = make<BXCalendarDate>();
    date->_microseconds = micro;
    date->_timeZone = _timeZone;
    date->_calendarFormat = _calendarFormat;
    return date;
}

Ref<BXDate> BXCalendarDate::dateByAddingTimeInterval(BXTimeInterval seconds) const {
    // The base class answers a plain date, so this date's format and zone are put back on.
    return BXDate::dateByAddingTimeInterval(seconds)->dateWithCalendarFormat(_calendarFormat.get(), _timeZone.get());
}

Ref<BXString> BXCalendarDate::descriptionWithCalendarFormat(std::string_view format) const {
    return make<BXString>(internal::BXFormatCalendar(format, fieldsOf(this)));
}

Ref<BXString> BXCalendarDate::descriptionWithCalendarFormat(const BXString* format) const {
    return descriptionWithCalendarFormat(format ? format->view() : _calendarFormat->view());
}

Ref<BXString> BXCalendarDate::description() const { return descriptionWithCalendarFormat(_calendarFormat->view()); }

Ref<BXObject> BXCalendarDate::copy() const {
    auto date = make<BXCalendarDate>();
    // The copy shares the zone and format objects; its setters replace its own references and
    // leave this date alone.
    date->_microseconds = _microseconds;
    date->_timeZone = _timeZone;
    date->_calendarFormat = _calendarFormat;
    return date;
}

void BXCalendarDate::encodeWithCoder(BXCoder* coder) const {
    BXDate::encodeWithCoder(coder);
    coder->encodeObject(_timeZone);
    coder->encodeObject(_calendarFormat);
}

Ref<BXObject> BXCalendarDate::initWithCoder(BXCoder* coder) {
    // Reads in the order written: the base date, the zone, the format. The setters turn a missing
    // zone or format into the default.
    BXDate::initWithCoder(coder);
    setTimeZone(coder->decodeObjectOfClass<BXTimeZone>());
    setCalendarFormat(coder->decodeObjectOfClass<BXString>());
    return Ref<BXObject>(this);
}

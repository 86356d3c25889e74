// BXCalendarDate.h - an instant shown in a time zone, with a calendar format.
//
// A calendar date is a BXDate (equality, order and hash stay those of the instant) that also
// carries the time zone it is shown in and the format its description uses. Its year, month,
// day and time are those of the instant on that zone's clock; changing the zone changes them,
// never the instant. Calendar dates are what attributes of class "BXCalendarDate" hold: the
// database layer makes them from the components it reads (initWithYear:..., then
// setMilliseconds:) and shows them in the attribute's server time zone.
//
// Wall-clock times that a zone skips or repeats are resolved by the rule in BXTimeZone.h.
// Calendar formats are described in internal/BXCalendar.h; the default format is
// "%Y-%m-%d %H:%M:%S %z".
#ifndef PLINTH_BXCALENDARDATE_H
#define PLINTH_BXCALENDARDATE_H

#include "plinth/BXDate.h"
#include "plinth/BXTimeZone.h"
#include "plinth/PlinthExport.h"

#include <string_view>

class PLINTH_EXPORT BXCalendarDate : public BXDate {
    BX_CLASS(BXCalendarDate, BXDate)

    // The present moment in the default time zone.
    BXCalendarDate();
    static Ref<BXCalendarDate> calendarDate();

    // An instant shown in `zone` (none: the default time zone), with the default format; no
    // clock is read, as a database layer makes its dates from the instants it reads.
    BXCalendarDate(Microseconds instant, BXTimeZone* zone);

    // A wall-clock time in `zone` (none: the default time zone), with no milliseconds. Months
    // beyond 1-12 carry into the year and days, hours, minutes and seconds beyond their ranges
    // carry into the next larger unit, so month 13 is January of the next year and day 0 the
    // last day of the month before.
    BXCalendarDate* initWithYear(int year, int month, int day, int hour, int minute, int second, BXTimeZone* zone);
    static Ref<BXCalendarDate> dateWithYear(int year, int month, int day, int hour, int minute, int second, BXTimeZone* zone);

    // Text read by a calendar format (none: the default format), in the zone the text names or
    // else the default time zone; the date keeps the format. Answers none for text that does
    // not match the format or names no real day, time or zone.
    BXCalendarDate* initWithString(const BXString* text, const BXString* calendarFormat = nullptr);
    static Ref<BXCalendarDate> dateWithString(const BXString* text, const BXString* calendarFormat = nullptr);
    static Ref<BXCalendarDate> dateWithString(std::string_view text, std::string_view calendarFormat);

    static BXString* defaultCalendarFormat();

    BXTimeZone* timeZone() const noexcept { return _timeZone.get(); }
    // None sets the default time zone.
    void setTimeZone(BXTimeZone* zone);
    BXString* calendarFormat() const noexcept { return _calendarFormat.get(); }
    // None sets the default format.
    void setCalendarFormat(const BXString* format);

    // Fields on the clock of the date's zone.
    int yearOfCommonEra() const;
    int monthOfYear() const;   // 1-12
    int dayOfMonth() const;    // 1-31
    int dayOfWeek() const;     // 0-6, Sunday 0
    int dayOfYear() const;     // 1-366
    int hourOfDay() const;
    int minuteOfHour() const;
    int secondOfMinute() const;
    int milliseconds() const;  // 0-999
    // Replaces the fraction of the second with `milliseconds` (0-999; others raise
    // BXInvalidArgumentException).
    void setMilliseconds(int milliseconds);

    // Years, months and days move the date on the calendar of its zone, keeping the time of
    // day (a day the new month lacks becomes its last day: January 31 plus one month is the end
    // of February); hours, minutes and seconds then add elapsed time. The result has the same
    // zone and format.
    Ref<BXCalendarDate> dateByAddingYears(int years, int months, int days, int hours, int minutes, int seconds) const;
    Ref<BXDate> dateByAddingTimeInterval(BXTimeInterval seconds) const override;

    Ref<BXString> descriptionWithCalendarFormat(std::string_view format) const;
    Ref<BXString> descriptionWithCalendarFormat(const BXString* format) const;
    // The date in its own calendar format.
    Ref<BXString> description() const override;
    // Calendar dates can change zone and milliseconds, so a copy is a new object.
    [[nodiscard]] Ref<BXObject> copy() const override;

    void encodeWithCoder(BXCoder* coder) const override;
    Ref<BXObject> initWithCoder(BXCoder* coder) override;

private:
    Ref<BXTimeZone> _timeZone;
    Ref<BXString> _calendarFormat;
};

#endif

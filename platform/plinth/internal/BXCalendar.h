// BXCalendar.h - civil dates, wall-clock fields and the calendar format.
//
// Shared by BXCalendarDate and BXDateFormatter. Dates are proleptic Gregorian. An instant's
// fields in a zone come from the zone's offset at that instant; a wall-clock time becomes an
// instant by the zone's rule for skipped and repeated times (BXTimeZone.h).
//
// Calendar format directives (English names; anything else is copied, or must match, as it
// stands; a blank in a format matches any run of blanks, or none, in the text):
//
//   %%  a percent sign                    %a  weekday, abbreviated ("Mon")
//   %A  weekday ("Monday")                %b  month, abbreviated ("Jan")
//   %B  month ("January")                 %c  "%a %b %d %H:%M:%S %Z %Y"
//   %d  day of the month, 01-31           %e  day of the month, 1-31
//   %F  milliseconds, 000-999 (reading takes up to six digits as a fraction of a second)
//   %H  hour, 00-23                       %I  hour, 01-12
//   %j  day of the year, 001-366          %m  month, 01-12
//   %M  minute, 00-59                     %p  AM or PM
//   %S  second, 00-59                     %w  weekday, 0-6, Sunday 0
//   %x  "%a %b %d %Y"                     %X  "%H:%M:%S"
//   %y  year in the century, 00-99 (reading: 69-99 are 19xx, 00-68 20xx)
//   %Y  year with century, at least four digits
//   %Z  zone abbreviation ("CEST"; reading also takes zone names such as "Europe/Paris")
//   %z  offset from GMT, "+0100" (reading also takes "+01:00", "+01" and "Z")
//
// Reading: blanks around the text are ignored; fields the format does not give default to the
// reference date, 2001-01-01 at midnight; without %Z or %z the text is read in the zone the
// caller gives. With both, %z gives the instant and %Z the zone it is shown in.
#ifndef PLINTH_INTERNAL_BXCALENDAR_H
#define PLINTH_INTERNAL_BXCALENDAR_H

#ifndef MW_INSIDE_PLINTH
#error "plinth/internal/BXCalendar.h is internal to Plinth"
#endif

#include "plinth/BXObject.h"

#include <string>
#include <string_view>

class BXTimeZone;

namespace internal {

// Days since 1970-01-01 of a date; `day` may run past the month (it counts from the 1st).
long long BXDaysFromCivil(long long year, int month, long long day);
void BXCivilFromDays(long long days, long long& year, int& month, int& day);
int BXDaysInMonth(long long year, int month);

struct BXCalendarFields {
    long long year = 2001;
    int month = 1;        // 1-12
    int day = 1;          // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    int weekday = 1;      // 0-6, Sunday 0
    int dayOfYear = 1;    // 1-366
    int secondsFromGMT = 0;
    std::string abbreviation;
};

BXCalendarFields BXCalendarFieldsOf(long long microsecondsSinceReferenceDate, const BXTimeZone* zone);

// The instant of a wall-clock time in `zone`. Months beyond 1-12 carry into the year; days,
// hours, minutes and seconds beyond their ranges carry linearly.
long long BXMicrosecondsForLocalTime(long long year, long long month, long long day, long long hour, long long minute,
                                     long long second, long long microsecond, const BXTimeZone* zone);

std::string BXFormatCalendar(std::string_view format, const BXCalendarFields& fields);

// Reads `text` by `format`. On success sets the instant and the zone the text named (none when
// it named none) and answers true; answers false when the text does not match the format or
// names a day, time or zone that does not exist.
bool BXParseCalendar(std::string_view text, std::string_view format, const BXTimeZone* defaultZone,
                     long long& microsecondsSinceReferenceDate, Ref<BXTimeZone>& zone);

}  // namespace internal

#endif

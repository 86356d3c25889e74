// BXCalendar.cpp - civil dates, wall-clock fields and the calendar format.
#include "plinth/internal/BXCalendar.h"

#include "plinth/BXArray.h"
#include "plinth/BXDate.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXTimeZone.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace internal {

namespace {

// Turns instants, held as microseconds from the reference date, into wall-clock fields in a time
// zone and back, and writes and reads such fields by a format of percent directives. Writing
// starts from the fields that BXCalendarFieldsOf fills. Reading collects values in a Reader,
// checks them in BXParseCalendar and converts them with BXMicrosecondsForLocalTime. Both
// directions rest on a pair of functions that map a civil date to a count of days from 1970-01-01
// and back, while the zone supplies the offset.
constexpr const char* MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
// Index 0 is Sunday, matching the weekday field, while a month from 1 to 12 is looked up at month
// - 1. Short names are the first three letters, in writing and in reading.
constexpr const char* WeekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Far enough for every date a calendar shows, near enough that microseconds cannot overflow.
constexpr long long LargestSeconds = 9000000000000LL;

// Rounds down where C++ division rounds toward zero, so times before an epoch fall in the right
// day: -1 / 86400 is 0, but this gives -1. The divisor must not be zero.
long long floorDivide(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
// For a positive divisor the result is never negative: floorModulo(-1, 7) is 6.
long long floorModulo(long long a, long long b) { return a - floorDivide(a, b) * b; }

bool isLeapYear(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Pads with zeros to at least the width and does not cut longer values: 7 at width 3 gives "007".
// A minus sign would use up one place of the width.
void appendNumber(std::string& out, long long value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, value);
    out += buffer;
}

}  // namespace

// Howard Hinnant's algorithms for the proleptic Gregorian calendar.
long long BXDaysFromCivil(long long year, int month, long long day) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no later month.
    year -= month <= 2;
    // An era is 400 years. Taking 399 off a negative year makes the truncating division round
    // down: year -1 falls in era -1, not 0.
    long long era = (year >= 0 ? year : year - 399) / 400;
    long long yearOfEra = year - era * 400;
    // Gives the days before the month in a year starting in March: 0 for March, 153 * 1 + 2 over 5
    // = 31 for April.
    long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 the era is 4 and the day of era 135080, so 584388 + 135080 - 719468 = 0. The day
    // is simply added, so one beyond the month's end runs on into later months.
    return era * 146097 + dayOfEra - 719468 + (day - 1);
}

void BXCivilFromDays(long long days, long long& year, int& month, int& day) {
    // Moves the origin back to 0000-03-01, where an era begins; this undoes the last step of
    // BXDaysFromCivil.
    days += 719468;
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    long long dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365. On an era's last day, 146096, this gives
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year too many.
    long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    long long mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 were counted with the previous March-based year, so they get their civil year
    // back here.
    year = yearOfEra + era * 400 + (month <= 2);
}

// The month must be 1 to 12, as it indexes the table unchecked.
int BXDaysInMonth(long long year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

BXCalendarFields BXCalendarFieldsOf(long long microsecondsSinceReferenceDate, const BXTimeZone* zone) {
    BXCalendarFields f;
    // Rounding down keeps the microsecond field from 0 to 999999 before the epoch too: -1 becomes
    // second -1 and microsecond 999999.
    long long seconds = floorDivide(microsecondsSinceReferenceDate, BXDate::MicrosecondsPerSecond);
    f.microsecond = static_cast<int>(microsecondsSinceReferenceDate - seconds * BXDate::MicrosecondsPerSecond);
    long long since1970 = seconds + BXDate::SecondsFrom1970ToReferenceDate;
    BXTimeZone::Offset offset = zone->offsetAtSecondsSince1970(since1970);
    f.secondsFromGMT = offset.secondsFromGMT;
    f.abbreviation = offset.abbreviation;
    // With the offset added, local time can be split as if it were GMT, by plain division into
    // days of 86400 seconds.
    long long local = since1970 + offset.secondsFromGMT;
    long long days = floorDivide(local, 86400);
    long long timeOfDay = local - days * 86400;
    f.hour = static_cast<int>(timeOfDay / 3600);
    f.minute = static_cast<int>(timeOfDay / 60 % 60);
    f.second = static_cast<int>(timeOfDay % 60);
    BXCivilFromDays(days, f.year, f.month, f.day);
    f.weekday = static_cast<int>(floorModulo(days + 4, 7));  // 1970-01-01 was a Thursday
    f.dayOfYear = static_cast<int>(days - BXDaysFromCivil(f.year, 1, 1) + 1);
    return f;
}

long long BXMicrosecondsForLocalTime(long long year, long long month, long long day, long long hour, long long minute,
                                     long long second, long long microsecond, const BXTimeZone* zone) {
    // Carries months outside 1 to 12 into the year: month 14 of 2001 becomes February 2002, month
    // 0 December of the year before. The year must be adjusted first, since the next line
    // overwrites the month.
    year += floorDivide(month - 1, 12);
    month = floorModulo(month - 1, 12) + 1;
    long long days = BXDaysFromCivil(year, static_cast<int>(month), day);
    // The days are clamped before the multiplication so that it cannot overflow. Hours, minutes
    // and seconds are just added, so hour 25 runs into the next day.
    long long local = std::clamp(days, -LargestSeconds / 86400, LargestSeconds / 86400) * 86400 + hour * 3600 + minute * 60 + second;
    long long since1970 = zone->secondsSince1970ForLocalTime(std::clamp(local, -LargestSeconds, LargestSeconds));
    // Clamped once more because the change of epoch can step past the limit. At a million
    // microseconds a second the product stays within 9e18, below the 9.22e18 or so that a long
    // long holds.
    long long sinceReference = std::clamp(since1970 - BXDate::SecondsFrom1970ToReferenceDate, -LargestSeconds, LargestSeconds);
    return sinceReference * BXDate::MicrosecondsPerSecond + microsecond;
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string BXFormatCalendar(std::string_view format, const BXCalendarFields& f) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // A percent sign that ends the format has no directive after it and is copied as an
        // ordinary character.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        char directive = format[++i];
        switch (directive) {
        case '%': out += '%'; break;
        case 'a': out += std::string_view(WeekdayNames[f.weekday]).substr(0, 3); break;
        case 'A': out += WeekdayNames[f.weekday]; break;
        case 'b': out += std::string_view(MonthNames[f.month - 1]).substr(0, 3); break;
        case 'B': out += MonthNames[f.month - 1]; break;
        case 'c': out += BXFormatCalendar("%a %b %d %H:%M:%S %Z %Y", f); break;
        case 'd': appendNumber(out, f.day, 2); break;
        case 'e': appendNumber(out, f.day, 1); break;
        // Milliseconds are cut, not rounded, so 999999 microseconds give "999" and never spill
        // into the next second.
        case 'F': appendNumber(out, f.microsecond / 1000, 3); break;
        case 'H': appendNumber(out, f.hour, 2); break;
        // Hours 0 and 12 both show as 12; hour 13 shows as 01.
        case 'I': appendNumber(out, f.hour % 12 == 0 ? 12 : f.hour % 12, 2); break;
        case 'j': appendNumber(out, f.dayOfYear, 3); break;
        case 'm': appendNumber(out, f.month, 2); break;
        case 'M': appendNumber(out, f.minute, 2); break;
        case 'p': out += f.hour < 12 ? "AM" : "PM"; break;
        case 'S': appendNumber(out, f.second, 2); break;
        case 'w': appendNumber(out, f.weekday, 1); break;
        case 'x': out += BXFormatCalendar("%a %b %d %Y", f); break;
        case 'X': out += BXFormatCalendar("%H:%M:%S", f); break;
        case 'y': appendNumber(out, floorModulo(f.year, 100), 2); break;
        case 'Y':
            // The sign is written apart so that four digits follow it: year -5 gives "-0005",
            // where padding the signed value would give "-005".
            if (f.year < 0) out += '-';
            appendNumber(out, f.year < 0 ? -f.year : f.year, 4);
            break;
        case 'Z': out += f.abbreviation; break;
        case 'z': {
            // Works on the magnitude so that the sign appears once: -12600 seconds are 210
            // minutes, written "-0330". Odd seconds of an offset are dropped.
            int minutes = (f.secondsFromGMT < 0 ? -f.secondsFromGMT : f.secondsFromGMT) / 60;
            out += f.secondsFromGMT < 0 ? '-' : '+';
            appendNumber(out, minutes / 60, 2);
            appendNumber(out, minutes % 60, 2);
            break;
        }
        default:  // not a directive: copied as it stands
            out += '%';
            out += directive;
            break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// A cursor over the text plus the values read so far. Zero in month, day and dayOfYear means "not
// given"; year, offset and afternoon are optionals because zero or false is a real value there. A
// failed read can leave the cursor moved and some fields set, so BXParseCalendar makes a new
// Reader for each parse. The text is a view and must outlive it.
struct Reader {
    explicit Reader(std::string_view t) : text(t) {}

    std::string_view text;
    size_t at = 0;

    // What the text gave.
    std::optional<long long> year;
    bool twoDigitYear = false;
    int month = 0, day = 0, dayOfYear = 0;
    int hour = 0, minute = 0, second = 0;
    long long microsecond = 0;
    bool twelveHour = false;
    std::optional<bool> afternoon;
    std::optional<int> offset;
    Ref<BXTimeZone> zone;
    std::string zoneText;
    bool zoneFromAbbreviation = false;

    bool atEnd() const { return at >= text.size(); }
    static bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    void skipBlanks() {
        while (!atEnd() && isBlank(text[at])) ++at;
    }

    // Stops after maxDigits, which lets fields stand without separators: "%H%M" reads "0930" as 9
    // and 30. Digits taken before a failure stay consumed.
    bool number(int minDigits, int maxDigits, long long& value) {
        size_t start = at;
        value = 0;
        while (!atEnd() && isDigit(text[at]) && static_cast<int>(at - start) < maxDigits) value = value * 10 + (text[at++] - '0');
        return static_cast<int>(at - start) >= minDigits;
    }

    bool number(int minDigits, int maxDigits, int& value) {
        long long v = 0;
        if (!number(minDigits, maxDigits, v)) return false;
        value = static_cast<int>(v);
        return true;
    }

    // Index of the name at the reading position (full names before abbreviations), or -1.
    int name(const char* const* names, int count) {
        // Full names get a complete pass first; otherwise "March" would match "Mar" and leave "ch"
        // to fail the next step.
        for (bool full : {true, false}) {
            for (int n = 0; n < count; ++n) {
                std::string_view candidate = names[n];
                if (!full) candidate = candidate.substr(0, 3);
                if (text.size() - at < candidate.size()) continue;
                bool same = true;
                for (size_t k = 0; k < candidate.size() && same; ++k)
                    same = std::tolower(static_cast<unsigned char>(text[at + k])) == std::tolower(static_cast<unsigned char>(candidate[k]));
                if (same) {
                    at += candidate.size();
                    return n;
                }
            }
        }
        return -1;
    }

    bool offsetText() {
        if (!atEnd() && (text[at] == 'Z' || text[at] == 'z')) {
            ++at;
            offset = 0;
            return true;
        }
        if (atEnd() || (text[at] != '+' && text[at] != '-')) return false;
        bool negative = text[at++] == '-';
        int hours = 0, minutes = 0;
        if (!number(2, 2, hours)) return false;
        if (!atEnd() && text[at] == ':') ++at;
        // Minutes may be left out, but not half given: "+05" is 18000 seconds, "+0530" and
        // "+05:30" are 19800, and "+053" fails.
        if (!atEnd() && isDigit(text[at]) && !number(2, 2, minutes)) return false;
        // A zone lies at most 18 hours from GMT: "+1801" is no offset, though its hours are.
        if (minutes > 59 || hours * 60 + minutes > 18 * 60) return false;
        offset = (hours * 3600 + minutes * 60) * (negative ? -1 : 1);
        return true;
    }

    bool zoneName() {
        size_t start = at;
        // Takes the longest run of these characters, so "America/New_York" is read whole. An
        // offset written directly after a name is swallowed with it.
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(text[at])) || std::string_view("/_+-").find(text[at]) != std::string_view::npos))
            ++at;
        if (at == start) return false;
        zoneText = std::string(text.substr(start, at - start));
        // Abbreviations are tried before full names, and the flag records which one matched,
        // because BXParseCalendar may have to correct the offset for an abbreviation.
        if ((zone = BXTimeZone::timeZoneWithAbbreviation(zoneText))) {
            zoneFromAbbreviation = true;
            return true;
        }
        zone = BXTimeZone::timeZoneWithName(zoneText);
        return zone != nullptr;
    }

    bool read(std::string_view format) {
        for (size_t i = 0; i < format.size(); ++i) {
            char c = format[i];
            // Blanks in the format match any run of blanks in the text, including none. Other
            // ordinary characters must match exactly.
            if (isBlank(c)) {
                skipBlanks();
                continue;
            }
            if (c != '%' || i + 1 == format.size()) {
                if (atEnd() || text[at] != c) return false;
                ++at;
                continue;
            }
            char directive = format[++i];
            if (!readDirective(directive)) return false;
        }
        return true;
    }

    bool readDirective(char directive) {
        switch (directive) {
        case '%':
            if (atEnd() || text[at] != '%') return false;
            ++at;
            return true;
        case 'a': case 'A': return name(WeekdayNames, 7) >= 0;  // read, but the date decides the weekday
        case 'b': case 'B': {
            int m = name(MonthNames, 12);
            month = m + 1;
            return m >= 0;
        }
        case 'c': return read("%a %b %d %H:%M:%S %Z %Y");
        case 'x': return read("%a %b %d %Y");
        case 'X': return read("%H:%M:%S");
        // A zero day or month would read as the first, since zero stands for "not given".
        case 'e': skipBlanks(); return number(1, 2, day) && day > 0;
        case 'd': return number(1, 2, day) && day > 0;
        case 'j': return number(1, 3, dayOfYear) && dayOfYear > 0;
        case 'm': return number(1, 2, month) && month > 0;
        case 'H': return number(1, 2, hour);
        // The 1 to 12 range is checked later, in BXParseCalendar, since an AM or PM mark may come
        // before or after the hour.
        case 'I': twelveHour = true; return number(1, 2, hour);
        case 'M': return number(1, 2, minute);
        case 'S': return number(1, 2, second);
        case 'F': {
            size_t start = at;
            long long digits = 0;
            if (!number(1, 6, digits)) return false;
            // Reads the digits as a decimal fraction and scales them to microseconds: "5" becomes
            // 500000, "123" becomes 123000.
            for (size_t n = at - start; n < 6; ++n) digits *= 10;
            while (!atEnd() && isDigit(text[at])) ++at;  // beyond microseconds
            microsecond = digits;
            return true;
        }
        case 'p': {
            static constexpr const char* marks[] = {"AM", "PM"};
            int mark = name(marks, 2);
            if (mark < 0) return false;
            afternoon = mark == 1;
            return true;
        }
        case 'w': {
            int weekday = 0;
            // The number is checked and then dropped; like a weekday name, it does not influence
            // the date.
            return number(1, 1, weekday) && weekday <= 6;
        }
        case 'y': {
            long long y = 0;
            if (!number(2, 2, y)) return false;
            year = y;
            twoDigitYear = true;
            return true;
        }
        case 'Y': {
            bool negative = !atEnd() && text[at] == '-';
            if (negative || (!atEnd() && text[at] == '+')) ++at;
            long long y = 0;
            if (!number(1, 4, y)) return false;
            year = negative ? -y : y;
            return true;
        }
        case 'Z': return zoneName();
        case 'z': return offsetText();
        default:  // not a directive: must stand in the text as written
            // Mirrors the writer, which copies an unknown directive with its percent sign, so such
            // text reads back with the same format.
            if (text.size() - at < 2 || text[at] != '%' || text[at + 1] != directive) return false;
            at += 2;
            return true;
        }
    }
};

// The offset a zone shows under `abbreviation`, from its details.
std::optional<int> offsetForAbbreviation(const BXTimeZone* zone, std::string_view abbreviation) {
    Ref<BXArray> details = zone->timeZoneDetailArray();
    for (BXObject* object : *details) {
        auto detail = static_cast<BXTimeZoneDetail*>(object);
        // The first detail with this abbreviation decides. If none matches, the caller keeps the
        // time it already has.
        if (detail->abbreviation()->isEqualToString(abbreviation)) return detail->secondsFromGMT();
    }
    return std::nullopt;
}

}  // namespace

bool BXParseCalendar(std::string_view text, std::string_view format, const BXTimeZone* defaultZone,
                     long long& microsecondsSinceReferenceDate, Ref<BXTimeZone>& zone) {
    Reader r(text);
    r.skipBlanks();  // blanks around the text do not count
    if (!r.read(format)) return false;
    r.skipBlanks();
    if (!r.atEnd()) return false;

    long long year = r.year.value_or(2001);
    // Two-digit years up to 68 fall in the 2000s, the others in the 1900s: 68 is 2068, 69 is 1969.
    if (r.twoDigitYear) year += year < 69 ? 2000 : 1900;
    // The day of the year counts only when neither month nor day was read. The limit keeps day 366
    // of a common year from running into the next one.
    if (r.month == 0 && r.day == 0 && r.dayOfYear > 0) {
        if (r.dayOfYear > (isLeapYear(year) ? 366 : 365)) return false;
        int m = 0;
        long long y = 0;
        // Day N of the year is passed as January N: day 60 of 2001 comes back as March 1.
        BXCivilFromDays(BXDaysFromCivil(year, 1, r.dayOfYear), y, m, r.day);
        r.month = m;
    }
    int month = r.month ? r.month : 1, day = r.day ? r.day : 1;
    int hour = r.hour;
    if (r.twelveHour && (hour < 1 || hour > 12)) return false;
    if (r.afternoon) {
        if (hour > 12) return false;
        // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
        hour = hour % 12 + (*r.afternoon ? 12 : 0);
    }
    // The month test must come before BXDaysInMonth, which indexes its table by month.
    if (month < 1 || month > 12 || day < 1 || day > BXDaysInMonth(year, month) || hour > 23 || r.minute > 59 || r.second > 59)
        return false;

    Ref<BXTimeZone> fixed = r.offset ? BXTimeZone::timeZoneForSecondsFromGMT(*r.offset) : nullptr;
    // A numeric offset wins over a named zone, and that over the caller's default. readIn is a
    // bare pointer, so the references that own the zones have to stay in scope until the
    // conversion is done.
    const BXTimeZone* readIn = fixed ? fixed.get() : r.zone ? r.zone.get() : defaultZone;
    Ref<BXTimeZone> fallback;
    if (!readIn) readIn = (fallback = BXTimeZone::defaultTimeZone()).get();
    long long micro = BXMicrosecondsForLocalTime(year, month, day, hour, r.minute, r.second, r.microsecond, readIn);
    if (!r.offset && r.zoneFromAbbreviation) {
        // "EDT" in January still means four hours behind GMT.
        BXCalendarFields f = BXCalendarFieldsOf(micro, r.zone.get());
        // The zone's rules chose the offset for this date. If they show another abbreviation than
        // the one written, the time is converted again with the written one's offset: noon "EDT"
        // in January becomes 16:00 GMT instead of 17:00.
        if (f.abbreviation != r.zoneText) {
            std::optional<int> shown = offsetForAbbreviation(r.zone.get(), r.zoneText);
            if (shown) {
                Ref<BXTimeZone> asShown = BXTimeZone::timeZoneForSecondsFromGMT(*shown);
                micro = BXMicrosecondsForLocalTime(year, month, day, hour, r.minute, r.second, r.microsecond, asShown.get());
            }
        }
    }
    // Both results are written only here, so a failed parse leaves the caller's variables
    // untouched. The zone is the named one even if an offset fixed the instant, and null if the
    // text gave neither.
    microsecondsSinceReferenceDate = micro;
    zone = r.zone ? r.zone : fixed;
    return true;
}

}  // namespace internal

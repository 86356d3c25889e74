// MWSQLiteDateText.cpp - taking a date text apart: day, time, fraction and zone.
#include "adaptors/sqlite/MWSQLiteDateText.h"

namespace mwsqlite {

namespace {

// Takes a date text apart in one forward pass and gives up with std::nullopt at the first piece
// that does not fit. parseDateText tells a lone time from a day by the third character, adds the
// day number and the time of day into one wall clock, then sorts the remainder into nothing, an
// offset or a zone name. A Reader method moves on only when its piece matches, so a failed call
// leaves the position for the next attempt. The offset is returned beside the wall clock and is
// not subtracted from it.
constexpr long long microsecondsPerSecond = 1000000;

// Days since 1970-01-01 of a day of the proleptic Gregorian calendar.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts years from March, so a leap day is the last day of its year. 2000-01-01 becomes year
    // 1999, era 4, year of era 399, day of year 306, and ends as day 10957.
    y -= m <= 2;
    // The 399 makes the division round down for a negative year: January of year 0000 counts as
    // year -1 and falls in era -1.
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// `month` must be 1 to 12, as it indexes the table; parseDateText tests that earlier in the same
// condition. February has 28 days in 1900 and 29 in 2000.
unsigned daysInMonth(int year, int month) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Reads the text from the front, one piece at a time.
class Reader {
public:
    explicit Reader(std::string_view text) : _text(text) {}
    bool atEnd() const { return _at == _text.size(); }
    std::string_view rest() const { return _text.substr(_at); }
    bool next(char c) {
        if (atEnd() || _text[_at] != c) return false;
        ++_at;
        return true;
    }
    bool nextIsDigit() const { return !atEnd() && _text[_at] >= '0' && _text[_at] <= '9'; }
    // Exactly `count` digits.
    bool digits(size_t count, int& value) {
        // On failure the position stays, but `value` may already hold some of the digits.
        if (_at + count > _text.size()) return false;
        value = 0;
        for (size_t i = 0; i < count; ++i) {
            char c = _text[_at + i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        _at += count;
        return true;
    }
    // Any number of digits, the first six as microseconds.
    bool fraction(long long& microseconds) {
        if (!nextIsDigit()) return false;
        microseconds = 0;
        int places = 0;
        for (; nextIsDigit(); ++_at)
            if (places < 6) {
                microseconds = microseconds * 10 + (_text[_at] - '0');
                ++places;
            }
        // Pads a short fraction: ".5" becomes 500000, while ".1234567" stopped counting at 123456.
        for (; places < 6; ++places) microseconds *= 10;
        return true;
    }

private:
    std::string_view _text;
    size_t _at = 0;
};

// "HH:MM[:SS[.fff...]]" as microseconds into the day.
bool readTime(Reader& reader, long long& microseconds) {
    int hour, minute, second = 0;
    if (!reader.digits(2, hour) || !reader.next(':') || !reader.digits(2, minute) || hour > 23 || minute > 59) return false;
    long long fraction = 0;
    if (reader.next(':')) {
        // A colon after the minutes commits to seconds, so "12:30:" fails, as does a leap second
        // 60.
        if (!reader.digits(2, second) || second > 59) return false;
        if (reader.next('.') && !reader.fraction(fraction)) return false;
    }
    microseconds = ((hour * 60LL + minute) * 60 + second) * microsecondsPerSecond + fraction;
    return true;
}

// "Z", "+HH:MM", "+HHMM" or "+HH" (or "-").
bool readOffset(Reader& reader, int& seconds) {
    if (reader.next('Z')) {
        seconds = 0;
        return true;
    }
    int sign = reader.next('+') ? 1 : reader.next('-') ? -1 : 0;
    int hours, minutes = 0;
    if (sign == 0 || !reader.digits(2, hours)) return false;
    bool colon = reader.next(':');
    // Minutes are required after a colon and optional without one: "+01" is 3600 seconds, "-0530"
    // is -19800 and "+01:" fails.
    if ((colon || reader.nextIsDigit()) && !reader.digits(2, minutes)) return false;
    if (hours > 23 || minutes > 59) return false;
    seconds = sign * (hours * 3600 + minutes * 60);
    return true;
}

bool startsAnOffset(std::string_view text) {
    // "Z" counts only as the whole remainder, so a name that merely begins with Z is still read as
    // a name.
    if (text == "Z") return true;
    return text.size() >= 3 && (text[0] == '+' || text[0] == '-') && text[1] >= '0' && text[1] <= '9';
}

}  // namespace

std::optional<DateText> parseDateText(std::string_view text) {
    Reader reader(text);
    DateText parsed;
    long long day = daysFromCivil(2000, 1, 1);
    long long time = 0;
    int year, month, dayOfMonth;
    if (text.size() > 2 && text[2] == ':') {
        if (!readTime(reader, time)) return std::nullopt;
    } else {
        if (!reader.digits(4, year) || !reader.next('-') || !reader.digits(2, month) || !reader.next('-') ||
            !reader.digits(2, dayOfMonth) || month < 1 || month > 12 || dayOfMonth < 1 ||
            static_cast<unsigned>(dayOfMonth) > daysInMonth(year, month))
            return std::nullopt;
        day = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(dayOfMonth));
        // A space before a time, not before a zone name or offset.
        std::string_view rest = reader.rest();
        // In " 12:30" the fourth character is a colon; in " Europe/Berlin" it is not, and the
        // space is left for the zone below.
        bool timeFollows = rest.size() > 3 && (rest[0] == 'T' || rest[0] == ' ') && rest[3] == ':';
        if (timeFollows && (reader.next('T') || reader.next(' ')) && !readTime(reader, time))
            return std::nullopt;
    }
    parsed.wallMicroseconds = day * 86400 * microsecondsPerSecond + time;
    if (reader.atEnd()) return parsed;
    bool spaced = reader.next(' ');
    if (startsAnOffset(reader.rest())) {
        if (!readOffset(reader, parsed.offsetSeconds) || !reader.atEnd()) return std::nullopt;
        parsed.zone = DateText::Zone::Offset;
        return parsed;
    }
    // A name needs the space before it, and a trailing space with nothing behind it is refused.
    // The name is not looked up here.
    if (!spaced || reader.atEnd()) return std::nullopt;
    parsed.zone = DateText::Zone::Named;
    parsed.zoneName = reader.rest();
    return parsed;
}

}  // namespace mwsqlite

// MWSQLiteDateText.h - reading the text forms a date takes in an SQLite column.
//
// A date column holds whatever wrote it: this adaptor's own "YYYY-MM-DD HH:MM:SS.ffffff ZONE"
// (MWSQLiteValues.h), the forms SQLite's date functions give (date(), datetime(), strftime()
// with the usual formats) and ISO 8601 as other programs write it. `parseDateText` takes any of
// them apart into the wall clock and what the text says of its zone; the caller decides what a
// text without zone means (the attribute's server time zone, for a fetch).
#ifndef ADAPTORS_SQLITE_MWSQLITEDATETEXT_H
#define ADAPTORS_SQLITE_MWSQLITEDATETEXT_H

#include <optional>
#include <string_view>

namespace mwsqlite {

struct DateText {
    enum class Zone { None, Offset, Named };
    // The wall clock as microseconds since 1970-01-01 00:00, read as if it were UTC.
    long long wallMicroseconds = 0;
    Zone zone = Zone::None;
    // Zone::Offset: the offset from UTC the text gives ("Z" is 0); the instant is the wall
    // clock less it.
    int offsetSeconds = 0;
    // Zone::Named: the name of the time zone after the time; the wall clock is then UTC, as this
    // adaptor writes it. A view into the text.
    std::string_view zoneName;
};

// Reads "YYYY-MM-DD", optionally followed by "T" or a space and "HH:MM", then ":SS", then a
// fraction of any number of digits (kept to the microsecond, the rest dropped), then a zone:
// "Z", "+HH:MM", "+HHMM" or "+HH" (or "-"), directly or after a space, or after a space the name
// of a time zone ("Europe/Berlin", "GMT+0100"). A time alone ("HH:MM" and longer) is on
// 2000-01-01, as SQLite's date functions read it. None for text of any other form and for a day
// or time that does not exist (a 31st of April, an hour 24).
std::optional<DateText> parseDateText(std::string_view text);

}  // namespace mwsqlite

#endif

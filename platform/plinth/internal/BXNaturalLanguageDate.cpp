// BXNaturalLanguageDate.cpp - dates from everyday words: "tomorrow", "next friday", "3 days ago".
#include "plinth/internal/BXNaturalLanguageDate.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace internal {

namespace {

// Commas count as blanks, so "Friday, 14:30" gives "friday" and "14:30"; runs of separators make
// no empty words. The casts matter because isspace and tolower are undefined for most negative
// char values.
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

int weekdayNamed(std::string_view word) {
    static constexpr const char* names[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
    for (int i = 0; i < 7; ++i)
        if (word == names[i] || word == std::string_view(names[i]).substr(0, 3)) return i;
    return -1;
}

// Takes digits without a sign, at most six, so the largest result is 999999 and stays within the
// limit in moved().
std::optional<long long> count(std::string_view word) {
    static constexpr const char* names[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve"};
    if (word == "a" || word == "an") return 1;
    for (int i = 0; i < 12; ++i)
        if (word == names[i]) return i + 1;
    if (word.empty() || word.size() > 6) return std::nullopt;
    long long n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

enum class Unit { Second, Minute, Hour, Day, Week, Month, Year };

std::optional<Unit> unitNamed(std::string_view word) {
    // One final s goes, so "days" and "secs" match too. A caller that wants only the singular must
    // look at its own word.
    if (word.size() > 1 && word.back() == 's') word.remove_suffix(1);
    if (word == "second" || word == "sec") return Unit::Second;
    if (word == "minute" || word == "min") return Unit::Minute;
    if (word == "hour") return Unit::Hour;
    if (word == "day") return Unit::Day;
    if (word == "week") return Unit::Week;
    if (word == "month") return Unit::Month;
    if (word == "year") return Unit::Year;
    return std::nullopt;
}

Ref<BXCalendarDate> moved(const BXCalendarDate* date, Unit unit, long long n) {
    // The limit keeps the cast to int and 7 * k for weeks from overflowing.
    if (n > 1000000 || n < -1000000) return nullptr;
    int k = static_cast<int>(n);
    switch (unit) {
    case Unit::Second: return date->dateByAddingYears(0, 0, 0, 0, 0, k);
    case Unit::Minute: return date->dateByAddingYears(0, 0, 0, 0, k, 0);
    case Unit::Hour: return date->dateByAddingYears(0, 0, 0, k, 0, 0);
    case Unit::Day: return date->dateByAddingYears(0, 0, k, 0, 0, 0);
    case Unit::Week: return date->dateByAddingYears(0, 0, 7 * k, 0, 0, 0);
    case Unit::Month: return date->dateByAddingYears(0, k, 0, 0, 0, 0);
    case Unit::Year: return date->dateByAddingYears(k, 0, 0, 0, 0, 0);
    }
    return nullptr;
}

// The day of `date` plus `days`, at a time of day, on the clock of the date's zone.
Ref<BXCalendarDate> dayAt(const BXCalendarDate* date, int days, int hour, int minute) {
    // The day may lie outside the month, such as 31 + 1 = 32 or 1 - 1 = 0; dateWithYear is relied
    // on to carry it.
    Ref<BXCalendarDate> day = BXCalendarDate::dateWithYear(date->yearOfCommonEra(), date->monthOfYear(), date->dayOfMonth() + days,
                                                           hour, minute, 0, date->timeZone());
    day->setCalendarFormat(date->calendarFormat());
    return day;
}

// "14:30", "9" (hours 0-23).
bool clockTime(std::string_view word, int& hour, int& minute) {
    size_t colon = word.find(':');
    std::optional<long long> h = count(word.substr(0, colon));
    std::optional<long long> m = colon == std::string_view::npos ? 0 : count(word.substr(colon + 1));
    // A colon needs two characters after it, so "9:5" fails; without a colon the minute is 0.
    if (!h || !m || (colon != std::string_view::npos && word.size() - colon != 3) || *h > 23 || *m > 59) return false;
    // count() also takes words, and this keeps "nine" or "a" from passing as an hour.
    if (word.substr(0, colon).find_first_not_of("0123456789") != std::string_view::npos) return false;
    hour = static_cast<int>(*h);
    minute = static_cast<int>(*m);
    return true;
}

}  // namespace

// The first word picks a branch, which builds `date` and moves i past the words it used. Named
// days start at midnight and may take a time; amounts such as "3 days ago" are counted from `now`
// itself. Whatever does not fit gives null.
Ref<BXCalendarDate> BXDateFromNaturalLanguage(std::string_view text, const BXCalendarDate* now) {
    if (!now) return nullptr;
    std::vector<std::string> words = wordsOf(text);
    size_t i = 0;
    // Looks at the current word without moving on, and gives an empty view past the end, so
    // branches may run out of words without indexing beyond the vector.
    auto next = [&]() -> std::string_view { return i < words.size() ? std::string_view(words[i]) : std::string_view(); };

    Ref<BXCalendarDate> date;
    bool isDay = false;  // a whole day, which a time may follow
    std::string_view first = next();
    if (first.empty()) return nullptr;
    ++i;
    if (first == "now") {
        date = BXCast<BXCalendarDate>(now->copy());
    } else if (first == "today" || first == "tomorrow" || first == "yesterday") {
        date = dayAt(now, first == "today" ? 0 : first == "tomorrow" ? 1 : -1, 0, 0);
        isDay = true;
    } else if (first == "noon" || first == "midnight") {
        date = dayAt(now, 0, first == "noon" ? 12 : 0, 0);
    } else if (first == "next" || first == "last") {
        int direction = first == "next" ? 1 : -1;
        std::string_view what = next();
        ++i;
        int weekday = weekdayNamed(what);
        if (weekday >= 0) {
            int today = now->dayOfWeek();
            // From a Wednesday (3), next friday is (5 - 3 + 7) % 7 = 2 days on and last friday (3
            // - 5 + 7) % 7 = 5 days back. On the named day itself the 0 becomes a full week either
            // way.
            int days = direction > 0 ? (weekday - today + 7) % 7 : -((today - weekday + 7) % 7);
            if (days == 0) days = 7 * direction;
            date = dayAt(now, days, 0, 0);
            isDay = true;
        } else if (std::optional<Unit> unit = unitNamed(what); unit && what.back() != 's') {
            date = moved(now, *unit, direction);
        } else {
            return nullptr;
        }
    } else if (int weekday = weekdayNamed(first); weekday >= 0) {
        // A bare weekday never means today: "monday" on a Monday is 7 days ahead.
        int days = (weekday - now->dayOfWeek() + 7) % 7;
        date = dayAt(now, days == 0 ? 7 : days, 0, 0);
        isDay = true;
    } else if (first == "in") {
        std::optional<long long> n = count(next());
        ++i;
        std::optional<Unit> unit = unitNamed(next());
        ++i;
        if (!n || !unit) return nullptr;
        date = moved(now, *unit, *n);
    } else if (std::optional<long long> n = count(first)) {
        std::optional<Unit> unit = unitNamed(next());
        ++i;
        if (!unit) return nullptr;
        // A bare amount such as "3 days" has no direction and fails; "ago" or "from now" must
        // follow.
        if (next() == "ago") {
            ++i;
            date = moved(now, *unit, -*n);
        } else if (next() == "from" && i + 1 < words.size() && words[i + 1] == "now") {
            i += 2;
            date = moved(now, *unit, *n);
        } else {
            return nullptr;
        }
    } else {
        return nullptr;
    }
    if (!date) return nullptr;

    // A time after a day: "noon", "midnight", "at 14:30".
    if (isDay && i < words.size()) {
        // The word "at" may be left out: "tomorrow 9" gives 9:00.
        if (next() == "at") ++i;
        int hour = 0, minute = 0;
        std::string_view time = next();
        if (time == "noon") hour = 12;
        else if (time != "midnight" && !clockTime(time, hour, minute)) return nullptr;
        ++i;
        date = dayAt(date, 0, hour, minute);
    }
    // Leftover words fail the whole text, as in "noon tomorrow", and so does an i that ran past
    // the end.
    return i == words.size() ? date : nullptr;
}

}  // namespace internal

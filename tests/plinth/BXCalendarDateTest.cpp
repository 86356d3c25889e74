// BXCalendarDateTest.cpp - calendar dates: components in zones, daylight saving, formats, arithmetic.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

namespace {

Ref<BXTimeZone> zone(std::string_view name) { return BXTimeZone::timeZoneWithName(name); }

// The instant in UTC, with milliseconds.
std::string inUTC(const BXDate* date) {
    // Accepts null, because the failure messages below print dates that could not be read.
    if (!date) return "(none)";
    return date->dateWithCalendarFormat(nullptr, zone("UTC"))->descriptionWithCalendarFormat("%Y-%m-%d %H:%M:%S.%F")->utf8();
}

// Shows the date in its own zone, with the zone's abbreviation and without milliseconds. Unlike
// inUTC it reveals on which side of a clock change a time lies.
std::string shown(const BXCalendarDate* date) {
    return date ? date->descriptionWithCalendarFormat("%Y-%m-%d %H:%M:%S %Z")->utf8() : "(none)";
}

// Dates read without a zone use the default zone; these tests fix it.
class BXCalendarDateTest : public ::testing::Test {
protected:
    void SetUp() override { BXTimeZone::setDefaultTimeZone(zone("America/New_York")); }
    // The default zone is shared by the whole process, so New York must not stay in place for
    // tests outside this fixture.
    void TearDown() override { BXTimeZone::setDefaultTimeZone(nullptr); }
};

TEST_F(BXCalendarDateTest, ComponentsAreReadInTheirZoneAndOverflowCarries) {
    // Parts out of range carry into the next larger one. Month 13 of 2023 is January 2024, and day
    // 0 of March 2024 is the last of February, the 29th. For 25:61:61, 61 seconds make 1 minute 1
    // second, 62 minutes make 1 hour 2 minutes, and 26 hours make 1 day 2 hours, so 1 January
    // becomes 2 January 02:02:01.
    struct Case {
        const char* zone;
        int y, mo, d, h, mi, s;
        const char* instant;
    } cases[] = {
        {"Europe/Paris", 2024, 7, 1, 12, 0, 0, "2024-07-01 10:00:00.000"},
        {"America/New_York", 2024, 1, 15, 9, 30, 15, "2024-01-15 14:30:15.000"},
        {"GMT+0530", 2000, 1, 1, 0, 0, 0, "1999-12-31 18:30:00.000"},
        {"UTC", 2023, 13, 1, 0, 0, 0, "2024-01-01 00:00:00.000"},
        {"UTC", 2024, 3, 0, 0, 0, 0, "2024-02-29 00:00:00.000"},
        {"UTC", 2024, 1, 1, 25, 61, 61, "2024-01-02 02:02:01.000"},
        {"UTC", 1, 1, 1, 0, 0, 0, "0001-01-01 00:00:00.000"},
        {"UTC", 1969, 12, 31, 23, 59, 59, "1969-12-31 23:59:59.000"},
    };
    for (const Case& c : cases) {
        Ref<BXCalendarDate> date = BXCalendarDate::dateWithYear(c.y, c.mo, c.d, c.h, c.mi, c.s, zone(c.zone));
        EXPECT_EQ(inUTC(date), c.instant) << c.zone << " " << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(date->timeZone()->name()->utf8(), c.zone);
    }
    // Without a zone the parts are read in the default one: noon in New York in July is four hours
    // behind UTC, so 16:00.
    Ref<BXCalendarDate> inDefault = BXCalendarDate::dateWithYear(2024, 7, 1, 12, 0, 0, nullptr);
    EXPECT_EQ(inDefault->timeZone()->name()->utf8(), "America/New_York");
    EXPECT_EQ(inUTC(inDefault), "2024-07-01 16:00:00.000");
}

TEST_F(BXCalendarDateTest, SkippedTimesMoveForwardAndRepeatedTimesAreTheFirst) {
    // A skipped time is read with the offset from before the change: 02:30 in Paris at +1 is 01:30
    // UTC, which the clock then shows as 03:30 at +2. The repeated 02:30 in October is read at +2,
    // giving 00:30 UTC; at +1 it would be 01:30.
    struct Case {
        const char* zone;
        int y, mo, d, h, mi;
        const char* instant;
        const char* shownAs;
    } cases[] = {
        // Clocks go from 02:00 to 03:00: 02:30 does not exist and becomes 03:30.
        {"Europe/Paris", 2024, 3, 31, 2, 30, "2024-03-31 01:30:00.000", "2024-03-31 03:30:00 CEST"},
        {"America/New_York", 2024, 3, 10, 2, 30, "2024-03-10 07:30:00.000", "2024-03-10 03:30:00 EDT"},
        // Clocks go from 03:00 back to 02:00: 02:30 happens twice; the first is still summer time.
        {"Europe/Paris", 2024, 10, 27, 2, 30, "2024-10-27 00:30:00.000", "2024-10-27 02:30:00 CEST"},
        {"America/New_York", 2024, 11, 3, 1, 30, "2024-11-03 05:30:00.000", "2024-11-03 01:30:00 EDT"},
        // Just outside the changes nothing moves.
        {"Europe/Paris", 2024, 3, 31, 1, 59, "2024-03-31 00:59:00.000", "2024-03-31 01:59:00 CET"},
        {"Europe/Paris", 2024, 10, 27, 3, 0, "2024-10-27 02:00:00.000", "2024-10-27 03:00:00 CET"},
    };
    for (const Case& c : cases) {
        Ref<BXCalendarDate> date = BXCalendarDate::dateWithYear(c.y, c.mo, c.d, c.h, c.mi, 0, zone(c.zone));
        EXPECT_EQ(inUTC(date), c.instant) << c.zone << " " << c.mo << "-" << c.d;
        EXPECT_EQ(shown(date), c.shownAs) << c.zone << " " << c.mo << "-" << c.d;
    }
    // The second 02:30 is an hour of elapsed time later.
    Ref<BXCalendarDate> first = BXCalendarDate::dateWithYear(2024, 10, 27, 2, 30, 0, zone("Europe/Paris"));
    // The hour is added as elapsed time, so the clock reads 02:30 again and the abbreviation alone
    // changes, from CEST to CET.
    EXPECT_EQ(shown(first->dateByAddingYears(0, 0, 0, 1, 0, 0)), "2024-10-27 02:30:00 CET");
}

TEST_F(BXCalendarDateTest, FieldsFollowTheZoneWhichChangesOnlyTheDisplay) {
    Ref<BXCalendarDate> date = BXCalendarDate::dateWithYear(2024, 2, 29, 23, 59, 58, zone("UTC"));
    EXPECT_EQ(date->yearOfCommonEra(), 2024);
    EXPECT_EQ(date->monthOfYear(), 2);
    EXPECT_EQ(date->dayOfMonth(), 29);
    EXPECT_EQ(date->dayOfWeek(), 4);  // Thursday
    // Days of the year count from 1: 31 in January and 29 in February make 60.
    EXPECT_EQ(date->dayOfYear(), 60);
    EXPECT_EQ(date->hourOfDay(), 23);
    EXPECT_EQ(date->minuteOfHour(), 59);
    EXPECT_EQ(date->secondOfMinute(), 58);
    // A separate copy, so that the comparison after the change of zone is not between the date and
    // itself.
    Ref<BXObject> before = date->copy();
    date->setTimeZone(zone("Asia/Tokyo"));
    // Tokyo is nine hours ahead, so 23:59:58 becomes 08:59:58 on the next day, and after 29
    // February that is 1 March. The day of the week moves on with it, from 4 to 5.
    EXPECT_EQ(shown(date), "2024-03-01 08:59:58 JST");
    EXPECT_EQ(date->dayOfWeek(), 5);
    EXPECT_TRUE(date->isEqual(before));
    // Null does not leave the date without a zone; it takes the default one.
    date->setTimeZone(nullptr);
    EXPECT_EQ(date->timeZone()->name()->utf8(), "America/New_York");
    // Far before 1970 the fields still come out right: year 0 is a leap year, year 1 began on a
    // Monday.
    auto utc = [](int y, int m, int d) { return BXCalendarDate::dateWithYear(y, m, d, 12, 0, 0, zone("UTC")); };
    EXPECT_EQ(utc(1, 1, 1)->descriptionWithCalendarFormat("%Y-%m-%d %A")->utf8(), "0001-01-01 Monday");
    EXPECT_EQ(utc(0, 2, 29)->descriptionWithCalendarFormat("%Y-%m-%d %j")->utf8(), "0000-02-29 060");
    // Day 0 of January in year 0 is the last day of the year before, which is printed with a minus
    // sign and four digits.
    EXPECT_EQ(utc(0, 1, 0)->descriptionWithCalendarFormat("%Y-%m-%d")->utf8(), "-0001-12-31");
}

TEST_F(BXCalendarDateTest, AnInstantIsShownInTheZoneGivenOrTheDefaultOne) {
    Ref<BXCalendarDate> noon = BXCalendarDate::dateWithYear(2026, 12, 24, 12, 0, 0, zone("UTC"));
    // The count is in microseconds, so 250000 is a quarter of a second.
    BXDate::Microseconds instant{noon->microsecondsSinceReferenceDate() + 250000};
    auto tokyo = make<BXCalendarDate>(instant, zone("Asia/Tokyo"));
    EXPECT_EQ(inUTC(tokyo), "2026-12-24 12:00:00.250");
    EXPECT_EQ(shown(tokyo), "2026-12-24 21:00:00 JST");
    // With a null zone the instant is shown in New York, five hours behind UTC in December.
    EXPECT_EQ(shown(make<BXCalendarDate>(instant, nullptr)), "2026-12-24 07:00:00 EST");
}

TEST_F(BXCalendarDateTest, MillisecondsAreKeptExactly) {
    // Two of the years lie before 1970, so splitting an instant into whole seconds and
    // milliseconds is tried on early dates as well.
    for (int year : {2024, 1969, 1900}) {
        Ref<BXCalendarDate> date = BXCalendarDate::dateWithYear(year, 6, 1, 10, 0, 0, zone("Europe/Paris"));
        long long whole = date->microsecondsSinceReferenceDate();
        date->setMilliseconds(123);
        EXPECT_EQ(date->milliseconds(), 123) << year;
        // 123 milliseconds are 123000 microseconds, counted from the whole second the date was
        // made with.
        EXPECT_EQ(date->microsecondsSinceReferenceDate() - whole, 123000) << year;
        EXPECT_EQ(date->secondOfMinute(), 0) << year;
        // Setting replaces the milliseconds and does not add to them: after 123 and then 7 the
        // date shows .007, not .130.
        date->setMilliseconds(7);
        EXPECT_EQ(date->descriptionWithCalendarFormat("%S.%F")->utf8(), "00.007") << year;
    }
    Ref<BXCalendarDate> date = BXCalendarDate::calendarDate();
    // The range is 0 to 999. Unlike the parts given to dateWithYear, a value outside it is refused
    // and does not carry.
    EXPECT_THROW(date->setMilliseconds(1000), BXException);
    EXPECT_THROW(date->setMilliseconds(-1), BXException);
}

TEST_F(BXCalendarDateTest, DescribesItselfWithCalendarFormatDirectives) {
    // Single digits in most parts make the padding visible: %d gives 05 but %e gives 5, and %j
    // gives 065, from 31 + 29 + 5 days. An unknown directive and a lone % at the end are copied as
    // they are.
    Ref<BXCalendarDate> date = BXCalendarDate::dateWithYear(2024, 3, 5, 7, 8, 9, zone("Europe/Paris"));
    date->setMilliseconds(45);
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {
        {"%Y-%m-%d %H:%M:%S.%F %z %Z", "2024-03-05 07:08:09.045 +0100 CET"},
        {"%a %A %b %B %e %j %w %y", "Tue Tuesday Mar March 5 065 2 24"},
        {"%I:%M %p", "07:08 AM"},
        {"%c", "Tue Mar 05 07:08:09 CET 2024"},
        {"%x | %X", "Tue Mar 05 2024 | 07:08:09"},
        {"100%% %q", "100% %q"},
        {"trailing %", "trailing %"},
    };
    for (const Case& c : cases) EXPECT_EQ(date->descriptionWithCalendarFormat(c.format)->utf8(), c.text) << c.format;
    // Without a format of its own the date describes itself with the numeric offset and without
    // milliseconds; once a calendar format is set, that one is used.
    EXPECT_EQ(date->description()->utf8(), "2024-03-05 07:08:09 +0100");
    // The twelve-hour clock: midnight is 12 AM and noon is 12 PM.
    for (auto [hour, text] : {std::pair{0, "12 AM"}, {11, "11 AM"}, {12, "12 PM"}, {19, "07 PM"}})
        EXPECT_EQ(BXCalendarDate::dateWithYear(2024, 3, 5, hour, 0, 0, zone("UTC"))->descriptionWithCalendarFormat("%I %p")->utf8(), text);
    // Years are padded to four digits.
    EXPECT_EQ(BXCalendarDate::dateWithYear(5, 1, 1, 0, 0, 0, zone("UTC"))->descriptionWithCalendarFormat("%Y")->utf8(), "0005");
    date->setCalendarFormat(BXStr("%d/%m/%Y"));
    EXPECT_EQ(date->description()->utf8(), "05/03/2024");
}

// Reading is stricter than making a date from parts: 30 February, month 13 and 24:00 give no date
// where dateWithYear would carry them over. Parts the format does not name come from 1 January
// 2001, midnight, so "12 AM" alone is 05:00 UTC on that day when read in New York.
TEST_F(BXCalendarDateTest, ReadsTextByCalendarFormat) {
    // Some limits in the table: offsets go up to 18 hours inclusive, so +1800 is read and +1801 is
    // not; digits after the third in a fraction are dropped, so .1234567 is 123 milliseconds;
    // two-digit years can fall in either century, 24 in 2024 and 69 in 1969. An abbreviation fixes
    // the offset even out of season: 10:00 EDT in January is 14:00 UTC, though the zone is New
    // York.
    struct Case {
        const char* text;
        const char* format;
        const char* instant;  // nullptr: none
        const char* zone;     // the date's zone
    } cases[] = {
        {"2024-03-05 07:08:09 +0100", "%Y-%m-%d %H:%M:%S %z", "2024-03-05 06:08:09.000", "GMT+0100"},
        {"2024-03-05T07:08:09Z", "%Y-%m-%dT%H:%M:%S%z", "2024-03-05 07:08:09.000", "GMT"},
        {"2024-03-05 07:08:09 -05:30", "%Y-%m-%d %H:%M:%S %z", "2024-03-05 12:38:09.000", "GMT-0530"},
        {"2024-07-01 12:00 Europe/Paris", "%Y-%m-%d %H:%M %Z", "2024-07-01 10:00:00.000", "Europe/Paris"},
        {"2024-01-15 10:00 EST", "%Y-%m-%d %H:%M %Z", "2024-01-15 15:00:00.000", "America/New_York"},
        {"2024-01-15 10:00 EDT", "%Y-%m-%d %H:%M %Z", "2024-01-15 14:00:00.000", "America/New_York"},
        {"2024-01-15 10:00", "%Y-%m-%d %H:%M", "2024-01-15 15:00:00.000", "America/New_York"},
        {"Tue, 5 March 2024  3:04 pm", "%a, %d %B %Y %I:%M %p", "2024-03-05 20:04:00.000", "America/New_York"},
        {"12 AM", "%I %p", "2001-01-01 05:00:00.000", "America/New_York"},
        {"12 PM", "%I %p", "2001-01-01 17:00:00.000", "America/New_York"},
        {"12:30:00.5", "%H:%M:%S.%F", "2001-01-01 17:30:00.500", "America/New_York"},
        {"00:00:00.1234567", "%H:%M:%S.%F", "2001-01-01 05:00:00.123", "America/New_York"},
        {"24-02-29", "%y-%m-%d", "2024-02-29 05:00:00.000", "America/New_York"},
        {"2000-02-29", "%Y-%m-%d", "2000-02-29 05:00:00.000", "America/New_York"},
        {"2000-366", "%Y-%j", "2000-12-31 05:00:00.000", "America/New_York"},
        {"69-07-20", "%y-%m-%d", "1969-07-20 04:00:00.000", "America/New_York"},
        {"2024-060", "%Y-%j", "2024-02-29 05:00:00.000", "America/New_York"},
        {" 2024-01-01 ", "%Y-%m-%d", "2024-01-01 05:00:00.000", "America/New_York"},
        {"2024-02-30", "%Y-%m-%d", nullptr, nullptr},
        {"2023-02-29", "%Y-%m-%d", nullptr, nullptr},
        {"1900-02-29", "%Y-%m-%d", nullptr, nullptr},
        {"2100-02-29", "%Y-%m-%d", nullptr, nullptr},
        {"2100-366", "%Y-%j", nullptr, nullptr},
        {"2024-13-01", "%Y-%m-%d", nullptr, nullptr},
        {"2024-00-10", "%Y-%m-%d", nullptr, nullptr},
        {"2024-01-00", "%Y-%m-%d", nullptr, nullptr},
        {"2024-000", "%Y-%j", nullptr, nullptr},
        {"2024-01-01 24:00", "%Y-%m-%d %H:%M", nullptr, nullptr},
        {"13 PM", "%I %p", nullptr, nullptr},
        {"00 AM", "%I %p", nullptr, nullptr},
        {"2024-01-01 junk", "%Y-%m-%d", nullptr, nullptr},
        {"2024/01/01", "%Y-%m-%d", nullptr, nullptr},
        {"2024-01-01 10:00 Mars/Base", "%Y-%m-%d %H:%M %Z", nullptr, nullptr},
        {"2024-01-01 +2500", "%Y-%m-%d %z", nullptr, nullptr},
        {"2024-01-01 +1801", "%Y-%m-%d %z", nullptr, nullptr},
        {"2024-01-01 -18:01", "%Y-%m-%d %z", nullptr, nullptr},
        {"2024-01-01 +1800", "%Y-%m-%d %z", "2023-12-31 06:00:00.000", "GMT+1800"},
        {"2023-367", "%Y-%j", nullptr, nullptr},
        {"", "%Y", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Ref<BXCalendarDate> date = BXCalendarDate::dateWithString(c.text, c.format);
        // Text that does not fit gives null and raises nothing.
        if (!c.instant) {
            EXPECT_FALSE(date) << '"' << c.text << "\" gave " << inUTC(date);
            continue;
        }
        ASSERT_TRUE(date) << '"' << c.text << "\" with " << c.format;
        EXPECT_EQ(inUTC(date), c.instant) << c.text;
        EXPECT_EQ(date->timeZone()->name()->utf8(), c.zone) << c.text;
        // The date keeps the format it was read with and so describes itself in the same form.
        EXPECT_EQ(date->calendarFormat()->utf8(), c.format);
    }
    // What a date writes in its format reads back as the same instant.
    Ref<BXCalendarDate> original = BXCalendarDate::dateWithYear(2024, 10, 27, 2, 30, 0, zone("Europe/Paris"));
    original->setMilliseconds(250);
    const char* format = "%Y-%m-%d %H:%M:%S.%F %z";
    Ref<BXCalendarDate> again = BXCalendarDate::dateWithString(original->descriptionWithCalendarFormat(format)->view(), format);
    // The date read back has a zone made from the offset and not Europe/Paris; they are equal
    // because isEqual goes by the instant.
    EXPECT_TRUE(again && again->isEqual(original)) << inUTC(again);
    EXPECT_FALSE(BXCalendarDate::dateWithString(nullptr));
    EXPECT_TRUE(BXCalendarDate::dateWithString(BXStr("2024-01-01 10:00:00 +0000")));  // the default format
}

TEST_F(BXCalendarDateTest, AddsCalendarUnitsThenElapsedTime) {
    // Years and months go first, and a day the new month lacks becomes its last: 31 January 2024
    // plus a month is 29 February, and one more day makes 1 March. Days follow on the calendar and
    // hours as elapsed time: 31 December 23:00 plus a day and an hour is 1 January 23:00 and then
    // 2 January 00:00.
    struct Case {
        const char* zone;
        int y, mo, d, h;
        int addYears, addMonths, addDays, addHours;
        const char* result;
    } cases[] = {
        {"UTC", 2024, 1, 31, 12, 0, 1, 0, 0, "2024-02-29 12:00:00 UTC"},
        {"UTC", 2023, 1, 31, 12, 0, 1, 0, 0, "2023-02-28 12:00:00 UTC"},
        {"UTC", 2023, 12, 31, 12, 0, 2, 0, 0, "2024-02-29 12:00:00 UTC"},
        {"UTC", 2000, 1, 31, 12, 0, 1, 0, 0, "2000-02-29 12:00:00 UTC"},
        {"UTC", 2100, 1, 31, 12, 0, 1, 0, 0, "2100-02-28 12:00:00 UTC"},
        {"UTC", 1900, 2, 28, 12, 0, 0, 1, 0, "1900-03-01 12:00:00 UTC"},
        {"UTC", 2024, 2, 29, 12, 1, 0, 0, 0, "2025-02-28 12:00:00 UTC"},
        {"UTC", 2024, 3, 31, 12, 0, -1, 0, 0, "2024-02-29 12:00:00 UTC"},
        {"UTC", 2024, 3, 15, 12, 0, -15, 0, 0, "2022-12-15 12:00:00 UTC"},
        {"UTC", 2024, 12, 31, 23, 0, 0, 1, 1, "2025-01-02 00:00:00 UTC"},
        {"UTC", 2024, 1, 31, 12, 0, 1, 1, 0, "2024-03-01 12:00:00 UTC"},
        // A calendar day across the change to summer time keeps the time of day (23 hours pass);
        // 24 hours do not.
        {"Europe/Paris", 2024, 3, 30, 12, 0, 0, 1, 0, "2024-03-31 12:00:00 CEST"},
        {"Europe/Paris", 2024, 3, 30, 12, 0, 0, 0, 24, "2024-03-31 13:00:00 CEST"},
    };
    for (const Case& c : cases) {
        Ref<BXCalendarDate> date = BXCalendarDate::dateWithYear(c.y, c.mo, c.d, c.h, 0, 0, zone(c.zone));
        // Not zero, so that an addition that rebuilt the date from whole seconds would be noticed
        // below.
        date->setMilliseconds(900);
        Ref<BXCalendarDate> moved = date->dateByAddingYears(c.addYears, c.addMonths, c.addDays, c.addHours, 0, 0);
        EXPECT_EQ(shown(moved), c.result) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(moved->milliseconds(), 900);
        EXPECT_EQ(moved->timeZone(), date->timeZone());
    }
    Ref<BXCalendarDate> date = BXCalendarDate::dateWithYear(2024, 1, 1, 0, 0, 0, zone("UTC"));
    // 90 minutes less 30 seconds are 1:29:30; parts of different sign may be mixed.
    EXPECT_EQ(shown(date->dateByAddingYears(0, 0, 0, 0, 90, -30)), "2024-01-01 01:29:30 UTC");
    Ref<BXDate> later = date->dateByAddingTimeInterval(0.25);
    // The result is typed as a plain date but must still be a calendar date.
    ASSERT_TRUE(BXCast<BXCalendarDate>(later));
    EXPECT_EQ(BXCast<BXCalendarDate>(later)->milliseconds(), 250);
    // 0.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(later->timeIntervalSinceDate(date), 0.25);
}

TEST_F(BXCalendarDateTest, EqualityOrderAndHashAreThoseOfTheInstant) {
    Ref<BXCalendarDate> paris = BXCalendarDate::dateWithYear(2024, 7, 1, 12, 0, 0, zone("Europe/Paris"));
    // Both are 10:00 UTC: noon in Paris at +2 and 19:00 in Tokyo at +9.
    Ref<BXCalendarDate> tokyo = BXCalendarDate::dateWithYear(2024, 7, 1, 19, 0, 0, zone("Asia/Tokyo"));
    Ref<BXDate> plain = BXDate::dateWithMicrosecondsSinceReferenceDate(paris->microsecondsSinceReferenceDate());
    EXPECT_TRUE(paris->isEqual(tokyo));
    EXPECT_TRUE(paris->isEqual(plain));
    // Equality is checked in both directions, as a plain date and a calendar date could each bring
    // a comparison of their own.
    EXPECT_TRUE(plain->isEqual(paris));
    // Equal dates must have equal hashes, or a dictionary could miss a key that is equal to the
    // one it holds; the lookup by the Tokyo date below relies on this.
    EXPECT_EQ(paris->hash(), tokyo->hash());
    EXPECT_EQ(paris->hash(), plain->hash());
    Ref<BXCalendarDate> later = paris->dateByAddingYears(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(paris->compare(later), BXOrderedAscending);
    EXPECT_EQ(later->compare(plain), BXOrderedDescending);
    EXPECT_THROW(paris->compare(BXStr("2024")), BXException);

    // Dictionaries copy their keys: a calendar date used as a key cannot change under them.
    auto byDate = make<BXMutableDictionary>();
    byDate->setObject(BXStr("noon"), paris);
    // Moves the caller's date by a millisecond after it was used as a key. The stored key still
    // has the old instant, so the Tokyo date finds the entry and the changed date no longer does.
    paris->setMilliseconds(1);
    EXPECT_TRUE(byDate->objectForKey(tokyo.get()));
    EXPECT_FALSE(byDate->objectForKey(paris.get()));
}

TEST_F(BXCalendarDateTest, IsMadeAndReadByName) {
    // The object is only allocated here; the init operation called by name below fills it in and
    // must answer the same object.
    Ref<BXObject> date = BXClassFromString("BXCalendarDate")->alloc();
    auto n = [](int v) { return BXNumber::numberWithInt(v); };
    Ref<BXObject> made = date->performSelector(BXSelectorFromString("initWithYear:month:day:hour:minute:second:timeZone:"),
                                               {n(2024), n(7), n(1), n(12), n(0), n(0), zone("Europe/Paris").get()});
    ASSERT_EQ(made.get(), date.get());
    date->performSelector(BXSelectorFromString("setMilliseconds:"), {n(5)});
    EXPECT_EQ(inUTC(BXCast<BXDate>(date)), "2024-07-01 10:00:00.005");
    Ref<BXObject> hour = date->performSelector(BXSelectorFromString("hourOfDay"));
    EXPECT_EQ(BXCast<BXNumber>(hour)->intValue(), 12);
    const BXInvoker* named = BXTimeZone::staticClass()->classMethodForSelector(BXSelectorFromString("timeZoneWithName:"));
    ASSERT_TRUE(named);
    // Held in a local Ref because the argument array below has plain pointers and does not keep
    // the string alive.
    Ref<BXString> tokyo = BXStr("Asia/Tokyo");
    BXObject* arguments[] = {tokyo.get()};
    // Pointers are compared: a zone asked for by name is the same shared object whether the call
    // goes through the invoker or directly.
    EXPECT_EQ((*named)(nullptr, arguments).get(), zone("Asia/Tokyo").get());
}

}  // namespace

// BXDateFormatterTest.cpp - dates to text and back, the default format, everyday words.
#include "plinth/Plinth.h"
#include "plinth/internal/BXNaturalLanguageDate.h"

#include <gtest/gtest.h>

namespace {

Ref<BXTimeZone> zone(std::string_view name) { return BXTimeZone::timeZoneWithName(name); }

// A null format goes on as a null string, which is how the tests ask for the default format. The
// temporary made by BXStr lives until the return statement ends, so the raw pointer from get()
// stays valid through the call.
Ref<BXDateFormatter> formatter(const char* format, bool naturalLanguage) {
    return BXDateFormatter::dateFormatterWithDateFormat(format ? BXStr(format).get() : nullptr, naturalLanguage);
}

// The zone abbreviation is part of the text, so one string comparison checks both the clock
// reading and the zone. A null date gives "(none)", so failure messages can print it.
std::string shown(const BXCalendarDate* date) {
    return date ? date->descriptionWithCalendarFormat("%Y-%m-%d %H:%M:%S %Z")->utf8() : "(none)";
}

// The default zone and the user defaults are shared by the whole process, so whatever a test sets
// in them has to be undone before the next test runs.
class BXDateFormatterTest : public ::testing::Test {
protected:
    // Without a fixed zone the expected hours and the CET and CEST names would depend on the
    // machine.
    void SetUp() override { BXTimeZone::setDefaultTimeZone(zone("Europe/Paris")); }
    // Runs even when an ASSERT ends the test early. Were the key left behind, a later formatter
    // made without a format would pick it up.
    void TearDown() override {
        BXTimeZone::setDefaultTimeZone(nullptr);
        BXUserDefaults::standardUserDefaults()->removeObjectForKey("BXDateFormatString");
    }
};

TEST_F(BXDateFormatterTest, ShowsDatesInTheirZoneByTheFormat) {
    Ref<BXDateFormatter> f = formatter("%d/%m/%Y %H:%M", false);
    // 09:05 in New York in July is 13:05 GMT, which is 15:05 in Paris. The two zones therefore
    // give different text for the same instant.
    Ref<BXCalendarDate> date = BXCalendarDate::dateWithYear(2024, 7, 1, 9, 5, 0, zone("America/New_York"));
    EXPECT_EQ(f->stringForObjectValue(date)->utf8(), "01/07/2024 09:05");
    // A plain date is shown in the default zone.
    Ref<BXDate> instant = BXDate::dateWithMicrosecondsSinceReferenceDate(date->microsecondsSinceReferenceDate());
    EXPECT_EQ(f->stringForObjectValue(instant)->utf8(), "01/07/2024 15:05");
    EXPECT_EQ(f->editingStringForObjectValue(date)->utf8(), "01/07/2024 09:05");
    // A string is not a date even if it reads like one, so the answer is null, just as for a null
    // value.
    EXPECT_FALSE(f->stringForObjectValue(BXStr("01/07/2024")));
    EXPECT_FALSE(f->stringForObjectValue(nullptr));
}

TEST_F(BXDateFormatterTest, ReadsTextByTheFormatInTheDefaultZone) {
    Ref<BXDateFormatter> f = formatter("%d/%m/%Y", false);
    Ref<BXObject> value;
    Ref<BXString> error;
    ASSERT_TRUE(f->getObjectValue(&value, BXStr("14/07/2024"), &error));
    auto date = BXCast<BXCalendarDate>(value);
    ASSERT_TRUE(date);
    // The format has no time fields, so the time is midnight. July puts Paris in summer time,
    // hence CEST.
    EXPECT_EQ(shown(date), "2024-07-14 00:00:00 CEST");
    EXPECT_EQ(date->calendarFormat()->utf8(), "%d/%m/%Y");
    EXPECT_FALSE(f->getObjectValue(&value, BXStr("2024-07-14"), &error));
    EXPECT_EQ(error->utf8(), "invalid date \"2024-07-14\" for format \"%d/%m/%Y\"");
    // The shape fits the format but the day does not exist; it is refused rather than rolled over
    // into March.
    EXPECT_FALSE(f->getObjectValue(&value, BXStr("31/02/2024"), &error));
    EXPECT_FALSE(f->getObjectValue(&value, BXStr("tomorrow"), &error));  // words only when allowed
    // Blank text succeeds with a null value, so a true result does not prove that there is a date.
    // Callers must check the value too.
    EXPECT_TRUE(f->getObjectValue(&value, BXStr(" "), &error));
    EXPECT_FALSE(value);
}

TEST_F(BXDateFormatterTest, TakesItsDefaultFormatFromTheUserDefaults) {
    EXPECT_EQ(make<BXDateFormatter>()->dateFormat()->utf8(), "%Y-%m-%d %H:%M:%S %z");
    BXUserDefaults::standardUserDefaults()->setObject(BXStr("%m/%d/%Y"), "BXDateFormatString");
    // Each expectation makes a new formatter, so this covers the setting as seen by formatters
    // made after the change, not by ones that already exist.
    EXPECT_EQ(make<BXDateFormatter>()->dateFormat()->utf8(), "%m/%d/%Y");
    Ref<BXDateFormatter> f = formatter(nullptr, true);
    EXPECT_EQ(f->dateFormat()->utf8(), "%m/%d/%Y");
    EXPECT_TRUE(f->allowsNaturalLanguage());
    // A format given outright wins over the user default that is still set here.
    EXPECT_EQ(formatter("%Y", false)->dateFormat()->utf8(), "%Y");
}

TEST_F(BXDateFormatterTest, IsMadeByNameAsTheJavaClassesDo) {
    Ref<BXObject> f = BXClassFromString("BXDateFormatter")->alloc();
    // The two arguments follow the order of the selector's parts, and the flag travels as a
    // BXNumber because the list holds objects. The result is ignored: the test goes on with f, so
    // init has to set up that same object.
    f->performSelector(BXSelectorFromString("initWithDateFormat:allowNaturalLanguage:"),
                       {BXStr("%Y").get(), BXNumber::numberWithBool(true).get()});
    EXPECT_TRUE(BXEqualObjects(f->performSelector(BXSelectorFromString("dateFormat")), BXStr("%Y")));
    // The first moment of the year is an edge: shown in a zone further west, the same instant
    // would read 1998.
    Ref<BXObject> text = f->performSelector(BXSelectorFromString("stringForObjectValue:"),
                                            {BXCalendarDate::dateWithYear(1999, 1, 1, 0, 0, 0, nullptr).get()});
    EXPECT_TRUE(BXEqualObjects(text, BXStr("1999")));
    Ref<BXObject> numbers = BXClassFromString("BXNumberFormatter")->alloc();
    // The part after the semicolon formats negative numbers. Its brackets take the place of the
    // minus sign, so -2 shows as (2.0).
    numbers->performSelector(BXSelectorFromString("setFormat:"), {BXStr("0.0;(0.0)").get()});
    text = numbers->performSelector(BXSelectorFromString("stringForObjectValue:"), {BXNumber::numberWithInt(-2).get()});
    EXPECT_TRUE(BXEqualObjects(text, BXStr("(2.0)")));
}

TEST_F(BXDateFormatterTest, ReadsEverydayWordsWhenAllowed) {
    Ref<BXDateFormatter> f = formatter("%d/%m/%Y", true);
    Ref<BXObject> value;
    ASSERT_TRUE(f->getObjectValue(&value, BXStr("Tomorrow"), nullptr));
    auto tomorrow = BXCast<BXCalendarDate>(value);
    ASSERT_TRUE(tomorrow);
    EXPECT_EQ(tomorrow->hourOfDay(), 0);
    EXPECT_EQ(tomorrow->minuteOfHour(), 0);
    // The next midnight is normally at most 24 hours away. The limit is 25 because the day on
    // which summer time ends in Paris has 25 hours.
    double ahead = tomorrow->timeIntervalSinceNow();
    EXPECT_GT(ahead, 0);
    EXPECT_LE(ahead, 25 * 3600);
    EXPECT_EQ(tomorrow->calendarFormat()->utf8(), "%d/%m/%Y");
    EXPECT_EQ(tomorrow->timeZone()->name()->utf8(), "Europe/Paris");
    EXPECT_TRUE(f->getObjectValue(&value, BXStr("14/07/2024"), nullptr));  // the format still comes first
    EXPECT_EQ(BXCast<BXCalendarDate>(value)->dayOfMonth(), 14);
    EXPECT_FALSE(f->getObjectValue(&value, BXStr("the day after"), nullptr));
}

TEST_F(BXDateFormatterTest, UnderstandsDaysWeekdaysAndRelativeTimes) {
    // Wednesday 13 March 2024, 15:45:30 in Paris; summer time begins on 31 March.
    Ref<BXCalendarDate> now = BXCalendarDate::dateWithYear(2024, 3, 13, 15, 45, 30, zone("Europe/Paris"));
    // Day words and weekdays start at midnight unless a time follows, while counted units keep
    // 15:45:30. With now on a Wednesday, "next wednesday" is the 20th and "last Wednesday" the
    // 6th, never the 13th itself. Among the refused rows, "3 days" lacks a direction, "at noon"
    // lacks a day and "9:5" lacks a two-digit minute, though "9:05" is read.
    struct Case {
        const char* text;
        const char* date;  // nullptr: not understood
    } cases[] = {
        {"now", "2024-03-13 15:45:30 CET"},
        {"today", "2024-03-13 00:00:00 CET"},
        {"Tomorrow", "2024-03-14 00:00:00 CET"},
        {"yesterday", "2024-03-12 00:00:00 CET"},
        {"noon", "2024-03-13 12:00:00 CET"},
        {"midnight", "2024-03-13 00:00:00 CET"},
        {"tomorrow at noon", "2024-03-14 12:00:00 CET"},
        {"yesterday, at 14:30", "2024-03-12 14:30:00 CET"},
        {"today 9:05", "2024-03-13 09:05:00 CET"},
        {"next friday", "2024-03-15 00:00:00 CET"},
        {"last friday", "2024-03-08 00:00:00 CET"},
        {"next wednesday", "2024-03-20 00:00:00 CET"},
        {"last Wednesday", "2024-03-06 00:00:00 CET"},
        {"friday", "2024-03-15 00:00:00 CET"},
        {"Fri noon", "2024-03-15 12:00:00 CET"},
        {"3 days ago", "2024-03-10 15:45:30 CET"},
        {"in 2 weeks", "2024-03-27 15:45:30 CET"},
        {"in three weeks", "2024-04-03 15:45:30 CEST"},  // the calendar keeps the time of day
        {"an hour ago", "2024-03-13 14:45:30 CET"},
        {"5 minutes from now", "2024-03-13 15:50:30 CET"},
        {"30 seconds ago", "2024-03-13 15:45:00 CET"},
        {"next month", "2024-04-13 15:45:30 CEST"},
        {"last year", "2023-03-13 15:45:30 CET"},
        {"in twelve months", "2025-03-13 15:45:30 CET"},
        {"next day", "2024-03-14 15:45:30 CET"},
        {"tomorrow later", nullptr},
        {"next", nullptr},
        {"next blursday", nullptr},
        {"next weeks", nullptr},
        {"3 parsecs ago", nullptr},
        {"3 days", nullptr},
        {"in days", nullptr},
        {"at noon", nullptr},
        {"tomorrow at 25:00", nullptr},
        {"tomorrow at 9:5", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // Calls the word reader directly with a fixed now, so the results do not depend on the
        // clock as they do through the formatter.
        Ref<BXCalendarDate> date = internal::BXDateFromNaturalLanguage(c.text, now);
        // The continue matters: comparing a std::string with a null char pointer is undefined.
        if (!c.date) {
            EXPECT_FALSE(date) << '"' << c.text << "\" gave " << shown(date);
            continue;
        }
        EXPECT_EQ(shown(date), c.date) << c.text;
    }
}

}  // namespace

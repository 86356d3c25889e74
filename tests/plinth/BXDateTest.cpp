// BXDateTest.cpp - instants: exact microseconds, intervals, order and description.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

namespace {

TEST(BXDateTest, KeepsMicrosecondsExactlyAndConvertsIntervals) {
    // From 1970 to 2001 there are 31 years with 8 leap days, 11323 days in all, and 11323 * 86400
    // = 978307200. The reference date is therefore the start of 2001 in GMT.
    Ref<BXDate> reference = BXDate::dateWithTimeIntervalSince1970(978307200.0);
    EXPECT_EQ(reference->microsecondsSinceReferenceDate(), 0);
    EXPECT_EQ(reference->description()->utf8(), "2001-01-01 00:00:00 +0000");
    // A second and one microsecond survive the trip through a double interval.
    Ref<BXDate> later = BXDate::dateWithTimeIntervalSinceReferenceDate(1.000001);
    EXPECT_EQ(later->microsecondsSinceReferenceDate(), 1000001);
    EXPECT_EQ(BXDate::dateWithTimeIntervalSinceReferenceDate(-0.0005)->microsecondsSinceReferenceDate(), -500);
    // The sum 978307200 + 1.000001 is compared with a tolerance of a few units in the last place,
    // since a double cannot hold it exactly.
    EXPECT_DOUBLE_EQ(later->timeIntervalSince1970(), 978307201.000001);
    EXPECT_DOUBLE_EQ(later->timeIntervalSinceDate(reference), 1.000001);
    Ref<BXDate> moved = later->dateByAddingTimeInterval(-2.5);
    // 1000001 - 2500000 = -1499999, so a date before the reference has a negative count.
    EXPECT_EQ(moved->microsecondsSinceReferenceDate(), -1499999);
    // 1.499999 seconds before midnight is 23:59:58.500001. The description rounds down to the
    // earlier second; cutting toward zero would show 23:59:59.
    EXPECT_EQ(moved->description()->utf8(), "2000-12-31 23:59:58 +0000");
    EXPECT_THROW(later->timeIntervalSinceDate(nullptr), BXException);
}

TEST(BXDateTest, ReadsTimestampsAsDatabasesWriteThem) {
    Ref<BXTimeZone> gmt = BXTimeZone::timeZoneWithName("GMT");
    Ref<BXTimeZone> paris = BXTimeZone::timeZoneWithName("Europe/Paris");
    // Stops the test here if a zone is not found, before the table and the loop use it.
    ASSERT_TRUE(gmt && paris);
    // The zone pointers are borrowed from gmt and paris, which outlive the table. Fraction digits
    // count from the left, so ".5" is 500000 microseconds and ".000123" is 123. The text must
    // match to its end: a trailing space or a missing seconds field gives no date.
    const struct {
        const char* text;
        BXTimeZone* zone;
        const char* instant;  // the date's description (in GMT), or nullptr for none
        int microsecond;
    } cases[] = {
        {"2026-12-24 16:02:53", gmt, "2026-12-24 16:02:53 +0000", 0},
        {"2026-12-24T16:02:53", gmt, "2026-12-24 16:02:53 +0000", 0},
        {"2026-12-24 16:02:53.5", gmt, "2026-12-24 16:02:53 +0000", 500000},
        {"2026-12-24 16:02:53.000123", gmt, "2026-12-24 16:02:53 +0000", 123},
        {"2024-02-29 23:59:59", gmt, "2024-02-29 23:59:59 +0000", 0},
        {"2026-07-01 12:00:00", paris, "2026-07-01 10:00:00 +0000", 0},  // summer time
        {"2026-01-01 12:00:00", paris, "2026-01-01 11:00:00 +0000", 0},
        {"2025-02-29 00:00:00", gmt, nullptr, 0},   // no such day
        {"2026-12-24 24:00:00", gmt, nullptr, 0},
        {"2026-12-24 16:60:00", gmt, nullptr, 0},
        {"2026-13-01 00:00:00", gmt, nullptr, 0},
        {"2026-12-24 16:02:53.1234567", gmt, nullptr, 0},  // finer than microseconds
        {"2026-12-24 16:02:53.", gmt, nullptr, 0},
        {"2026-12-24 16:02:53 ", gmt, nullptr, 0},
        {"2026-12-24 16:02", gmt, nullptr, 0},
        {"2026/12/24 16:02:53", gmt, nullptr, 0},
        {"2026-12-24 16:0x:53", gmt, nullptr, 0},
    };
    for (const auto& c : cases) {
        Ref<BXDate> date = BXDate::dateWithTimestampString(c.text, c.zone);
        if (!c.instant) {
            EXPECT_FALSE(date) << c.text;
            continue;
        }
        ASSERT_TRUE(date) << c.text;
        EXPECT_EQ(date->description()->utf8(), c.instant) << c.text;
        // The remainder is the fraction of a second only because every accepted row lies after
        // 2001. For a negative count C++ gives a negative remainder.
        long long micro = date->microsecondsSinceReferenceDate() % 1000000;
        EXPECT_EQ(micro, c.microsecond) << c.text;
    }
}

TEST(BXDateTest, OrdersByInstant) {
    // The two dates are one microsecond apart, so an order worked out from whole seconds would
    // call them equal.
    Ref<BXDate> a = BXDate::dateWithMicrosecondsSinceReferenceDate(10);
    Ref<BXDate> b = BXDate::dateWithMicrosecondsSinceReferenceDate(11);
    EXPECT_EQ(a->compare(b), BXOrderedAscending);
    EXPECT_EQ(b->compare(a), BXOrderedDescending);
    EXPECT_TRUE(a->isEqual(BXDate::dateWithMicrosecondsSinceReferenceDate(10)));
    EXPECT_EQ(a->hash(), BXDate::dateWithMicrosecondsSinceReferenceDate(10)->hash());
    // Comparing the pointers shows that the very same object comes back, not an equal copy.
    EXPECT_EQ(a->earlierDate(b).get(), a.get());
    EXPECT_EQ(a->laterDate(b).get(), b.get());
    // The number equals the date's microsecond count but is another type. Equality just answers
    // false, while ordering has no answer and throws.
    EXPECT_FALSE(a->isEqual(BXNumber::numberWithInt(10)));
    EXPECT_THROW(a->compare(BXNumber::numberWithInt(10)), BXException);
    Ref<BXDate> now = BXDate::date();
    EXPECT_EQ(BXDate::distantPast()->compare(now), BXOrderedAscending);
    EXPECT_EQ(BXDate::distantFuture()->compare(now), BXOrderedDescending);
    EXPECT_EQ(BXDate::distantPast()->description()->utf8(), "0001-01-01 00:00:00 +0000");
    EXPECT_EQ(BXDate::distantFuture()->description()->utf8(), "4001-01-01 00:00:00 +0000");
}

}  // namespace

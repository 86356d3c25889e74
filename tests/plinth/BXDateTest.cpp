// BXDateTest.cpp - instants: exact microseconds, intervals, order and description.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

namespace {

TEST(BXDateTest, KeepsMicrosecondsExactlyAndConvertsIntervals) {
    Ref<BXDate> reference = BXDate::dateWithTimeIntervalSince1970(978307200.0);
    EXPECT_EQ(reference->microsecondsSinceReferenceDate(), 0);
    EXPECT_EQ(reference->description()->utf8(), "2001-01-01 00:00:00 +0000");
    // A second and one microsecond survive the trip through a double interval.
    Ref<BXDate> later = BXDate::dateWithTimeIntervalSinceReferenceDate(1.000001);
    EXPECT_EQ(later->microsecondsSinceReferenceDate(), 1000001);
    EXPECT_EQ(BXDate::dateWithTimeIntervalSinceReferenceDate(-0.0005)->microsecondsSinceReferenceDate(), -500);
    EXPECT_DOUBLE_EQ(later->timeIntervalSince1970(), 978307201.000001);
    EXPECT_DOUBLE_EQ(later->timeIntervalSinceDate(reference), 1.000001);
    Ref<BXDate> moved = later->dateByAddingTimeInterval(-2.5);
    EXPECT_EQ(moved->microsecondsSinceReferenceDate(), -1499999);
    EXPECT_EQ(moved->description()->utf8(), "2000-12-31 23:59:58 +0000");
    EXPECT_THROW(later->timeIntervalSinceDate(nullptr), BXException);
}

TEST(BXDateTest, OrdersByInstant) {
    Ref<BXDate> a = BXDate::dateWithMicrosecondsSinceReferenceDate(10);
    Ref<BXDate> b = BXDate::dateWithMicrosecondsSinceReferenceDate(11);
    EXPECT_EQ(a->compare(b), BXOrderedAscending);
    EXPECT_EQ(b->compare(a), BXOrderedDescending);
    EXPECT_TRUE(a->isEqual(BXDate::dateWithMicrosecondsSinceReferenceDate(10)));
    EXPECT_EQ(a->hash(), BXDate::dateWithMicrosecondsSinceReferenceDate(10)->hash());
    EXPECT_EQ(a->earlierDate(b).get(), a.get());
    EXPECT_EQ(a->laterDate(b).get(), b.get());
    EXPECT_FALSE(a->isEqual(BXNumber::numberWithInt(10)));
    EXPECT_THROW(a->compare(BXNumber::numberWithInt(10)), BXException);
    Ref<BXDate> now = BXDate::date();
    EXPECT_EQ(BXDate::distantPast()->compare(now), BXOrderedAscending);
    EXPECT_EQ(BXDate::distantFuture()->compare(now), BXOrderedDescending);
    EXPECT_EQ(BXDate::distantPast()->description()->utf8(), "0001-01-01 00:00:00 +0000");
    EXPECT_EQ(BXDate::distantFuture()->description()->utf8(), "4001-01-01 00:00:00 +0000");
}

}  // namespace

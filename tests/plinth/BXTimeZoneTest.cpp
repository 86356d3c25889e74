// BXTimeZoneTest.cpp - zones from the tz database and fixed offsets, offsets at dates, details.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

namespace {

// Uses EXPECT and not ASSERT, because ASSERT cannot leave a function that returns a value. An
// unknown name is therefore reported but still returns null, and callers that dereference the
// result need a name that exists.
Ref<BXTimeZone> zone(std::string_view name) {
    Ref<BXTimeZone> z = BXTimeZone::timeZoneWithName(name);
    EXPECT_TRUE(z) << name;
    return z;
}

// Noon is the default hour. With the offsets used in this file, from -5:30 to +11 hours, the local
// time then falls on the same calendar day as in UTC.
Ref<BXDate> utc(int year, int month, int day, int hour = 12) {
    return BXCalendarDate::dateWithYear(year, month, day, hour, 0, 0, zone("UTC"));
}

TEST(BXTimeZoneTest, FindsZonesByNameAndNoneForOtherNames) {
    Ref<BXTimeZone> paris = zone("Europe/Paris");
    EXPECT_EQ(paris->name()->utf8(), "Europe/Paris");
    // Compares pointers: asking twice for a name gives the same object, not merely an equal one.
    EXPECT_EQ(paris.get(), zone("Europe/Paris").get());  // shared
    EXPECT_FALSE(paris->isFixedOffset());
    // An older alias keeps the name it was asked for and is not renamed to the zone it stands for.
    EXPECT_EQ(zone("US/Eastern")->name()->utf8(), "US/Eastern");
    // Names must match in case and must not be paths into the file system. Offsets must be well
    // formed: "GMT+0160" has 60 in the place of the minutes.
    for (const char* unknown : {"Mars/Olympus_Mons", "", "europe/paris", "../../etc/passwd", "/etc/localtime", "GMT+25",
                                "GMT+0160", "GMT+1"})
        EXPECT_FALSE(BXTimeZone::timeZoneWithName(unknown)) << unknown;
    // The cast chooses the overload that takes a string object; null finds no zone.
    EXPECT_FALSE(BXTimeZone::timeZoneWithName(static_cast<BXString*>(nullptr)));
}

TEST(BXTimeZoneTest, FixedOffsetsAreNamedSoThatTheirNameFindsThemAgain) {
    struct Case {
        int seconds;
        // Hours and minutes have two digits each, and seconds are added only when there are some:
        // 3661 is 1 hour, 1 minute and 1 second, so "GMT+010101", while -19800 is 5.5 hours
        // behind, so "GMT-0530".
        const char* name;
    } cases[] = {{0, "GMT"}, {3600, "GMT+0100"}, {-19800, "GMT-0530"}, {45900, "GMT+1245"}, {3661, "GMT+010101"}};
    for (const Case& c : cases) {
        Ref<BXTimeZone> fixed = BXTimeZone::timeZoneForSecondsFromGMT(c.seconds);
        EXPECT_EQ(fixed->name()->utf8(), c.name);
        EXPECT_EQ(fixed->secondsFromGMT(), c.seconds);
        // The generated name has to parse back to the same shared object, so a zone can be stored
        // by its name alone.
        EXPECT_EQ(BXTimeZone::timeZoneWithName(fixed->name()).get(), fixed.get()) << c.name;
        EXPECT_TRUE(fixed->hasConstantOffset()) << c.name;
    }
    // Database zones that never change their offset have one too; zones with daylight saving not.
    EXPECT_TRUE(zone("UTC")->hasConstantOffset());
    EXPECT_FALSE(zone("Europe/Berlin")->hasConstantOffset());
    // The form with a colon is accepted as input and leads to the same object as the number of
    // seconds.
    EXPECT_EQ(zone("GMT+01:00").get(), BXTimeZone::timeZoneForSecondsFromGMT(3600).get());
    EXPECT_EQ(BXTimeZone::timeZoneForSecondsFromGMT(-19800)->abbreviation()->utf8(), "GMT-0530");
    // An offset of 19 hours is outside the accepted range and raises instead of answering none.
    EXPECT_THROW(BXTimeZone::timeZoneForSecondsFromGMT(19 * 3600), BXException);
}

TEST(BXTimeZoneTest, AnswersOffsetAbbreviationAndDaylightSavingAtADate) {
    struct Case {
        const char* zone;
        int year, month, day;
        // Seconds ahead of GMT, negative to the west. The Sydney rows have the larger offset in
        // January, because summer there falls at the turn of the year.
        int offset;
        const char* abbreviation;
        bool daylightSaving;
    } cases[] = {
        {"Europe/Paris", 2024, 1, 15, 3600, "CET", false},
        {"Europe/Paris", 2024, 7, 1, 7200, "CEST", true},
        {"America/New_York", 2024, 1, 15, -18000, "EST", false},
        {"America/New_York", 2024, 7, 1, -14400, "EDT", true},
        {"Australia/Sydney", 2024, 1, 15, 39600, "AEDT", true},
        {"Australia/Sydney", 2024, 7, 1, 36000, "AEST", false},
        {"Asia/Kolkata", 2024, 7, 1, 19800, "IST", false},
        {"UTC", 2024, 7, 1, 0, "UTC", false},
        {"Europe/London", 1970, 7, 1, 3600, "BST", false},  // British Standard Time: an hour ahead all year
        {"GMT-0530", 2024, 7, 1, -19800, "GMT-0530", false},
    };
    for (const Case& c : cases) {
        Ref<BXTimeZone> z = zone(c.zone);
        Ref<BXDate> at = utc(c.year, c.month, c.day);
        EXPECT_EQ(z->secondsFromGMTForDate(at), c.offset) << c.zone << " " << c.month;
        EXPECT_EQ(z->abbreviationForDate(at)->utf8(), c.abbreviation) << c.zone << " " << c.month;
        // Cannot be worked out from the offset: London in 1970 is an hour ahead and still not on
        // daylight saving time.
        EXPECT_EQ(z->isDaylightSavingTimeForDate(at), c.daylightSaving) << c.zone << " " << c.month;
        Ref<BXTimeZoneDetail> detail = z->timeZoneDetailForDate(at);
        // The detail is a snapshot for one date, so it must repeat what the zone answered for that
        // date, under both of its offset methods.
        EXPECT_EQ(detail->secondsFromGMT(), c.offset);
        EXPECT_EQ(detail->timeZoneSecondsFromGMT(), c.offset);
        EXPECT_EQ(detail->abbreviation()->utf8(), c.abbreviation);
        EXPECT_EQ(detail->isDaylightSavingTimeZone(), c.daylightSaving);
        EXPECT_EQ(detail->timeZoneName()->utf8(), c.zone);
    }
    EXPECT_EQ(zone("Europe/Paris")->timeZoneDetailForDate(utc(2024, 7, 1))->description()->utf8(),
              "Europe/Paris CEST +0200 daylight saving time");
}

TEST(BXTimeZoneTest, DetailArrayListsEachDistinctDetailOnce) {
    Ref<BXArray> details = zone("Europe/Paris")->timeZoneDetailArray();
    // Builds a fresh detail for each question, so containsObject can find it only by comparing
    // values, not by identity.
    auto has = [&](int offset, const char* abbreviation, bool dst) {
        return details->containsObject(make<BXTimeZoneDetail>(BXStr("Europe/Paris"), offset, BXStr(abbreviation), dst));
    };
    EXPECT_TRUE(has(3600, "CET", false));
    EXPECT_TRUE(has(7200, "CEST", true));
    // Compares each pair once, because the order of the details is not something the test relies
    // on.
    for (size_t i = 0; i < details->count(); ++i)
        for (size_t j = i + 1; j < details->count(); ++j) EXPECT_FALSE(details->objectAtIndex(i)->isEqual(details->objectAtIndex(j)));
    // A fixed offset never changes, so it has a single detail.
    EXPECT_EQ(BXTimeZone::timeZoneForSecondsFromGMT(7200)->timeZoneDetailArray()->count(), 1u);
}

TEST(BXTimeZoneTest, DefaultZoneIsTheLocalOneUntilSet) {
    Ref<BXTimeZone> local = BXTimeZone::localTimeZone();
    ASSERT_TRUE(local);
    EXPECT_EQ(BXTimeZone::timeZoneWithName(local->name()).get(), local.get());
    // The default is shared by the whole process, so it has to be reset below, or later tests
    // would run with Tokyo time.
    BXTimeZone::setDefaultTimeZone(zone("Asia/Tokyo"));
    EXPECT_EQ(BXTimeZone::defaultTimeZone()->name()->utf8(), "Asia/Tokyo");
    // Null does not leave the process without a default; it brings back the local zone.
    BXTimeZone::setDefaultTimeZone(nullptr);
    EXPECT_EQ(BXTimeZone::defaultTimeZone().get(), local.get());
}

TEST(BXTimeZoneTest, ListsKnownNamesAndCommonAbbreviations) {
    Ref<BXArray> names = BXTimeZone::knownTimeZoneNames();
    EXPECT_TRUE(names->containsObject(BXStr("Europe/Paris")));
    EXPECT_TRUE(names->containsObject(BXStr("UTC")));
    EXPECT_FALSE(names->containsObject(BXStr("localtime")));
    // Strictly ascending order also rules out duplicates. Starting at 1 keeps i - 1 valid, and an
    // empty or single-entry list skips the loop.
    for (size_t i = 1; i < names->count(); ++i)
        EXPECT_EQ(names->objectAtIndex(i - 1)->compare(names->objectAtIndex(i)), BXOrderedAscending);
    // Every listed name has to load, so a stray file in the zone database that is no zone would be
    // reported here by name.
    for (const BXObject* name : *names) {
        if (!BXTimeZone::timeZoneWithName(static_cast<const BXString*>(name))) ADD_FAILURE() << name->description()->utf8();
    }

    EXPECT_EQ(BXTimeZone::abbreviationDictionary()->stringForKey("EST")->utf8(), "America/New_York");
    // An abbreviation leads to a full regional zone, not to a fixed offset, and to the same shared
    // object as its name.
    EXPECT_EQ(BXTimeZone::timeZoneWithAbbreviation("CEST").get(), zone("Europe/Paris").get());
    EXPECT_FALSE(BXTimeZone::timeZoneWithAbbreviation("XYZ"));
    EXPECT_TRUE(zone("Europe/Paris")->isEqual(zone("Europe/Paris")));
    // Zones are told apart by more than their present rules: Paris and Berlin now keep the same
    // time but are not equal.
    EXPECT_FALSE(zone("Europe/Paris")->isEqual(zone("Europe/Berlin")));
}

}  // namespace

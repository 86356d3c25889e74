// MWRowValuesTest.cpp - fetched rows keep their values in place and make each object once.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using internal::MWKnownKeyDictionaryInitializer;
using internal::MWMutableKnownKeyDictionary;
using internal::MWRowValues;

// The order of the keys fixes the slot numbers: the first key is slot 0, the next slot 1. The
// setters of MWRowValues below are called with these numbers.
Ref<MWKnownKeyDictionaryInitializer> layoutOf(std::initializer_list<std::string_view> keys) {
    return MWMutableKnownKeyDictionary::initializerFromKeyArray(BXArray::arrayWithStrings(keys));
}

// A missing object becomes "(none)", so a failed lookup shows as a text mismatch and not as a null
// dereference.
std::string text(const BXObject* value) { return value ? value->description()->utf8() : "(none)"; }

TEST(MWRowValuesTest, EachKeptValueBecomesItsObjectOnceAndStaysThatObject) {
    auto layout = layoutOf({"id", "small", "ratio", "salary", "debt", "hired", "name", "photo", "note"});
    auto berlin = BXTimeZone::timeZoneWithName("Europe/Berlin");
    MWRowValues values;
    values.start(9);
    // 4000000000 is larger than a signed 32-bit integer can hold (2147483647), so the check of
    // "id" fails if the value is narrowed on the way.
    values.setInteger(0, 4000000000LL, 'q');
    values.setInteger(1, 7, 'i');
    values.setReal(2, 0.25, 'd');
    // A decimal is given as digits, a power of ten and a sign flag: 5000012 with -2 reads
    // 50000.12, and 15 with -1 and true reads -1.5.
    values.setDecimal(3, 5000012, -2, false);
    values.setDecimal(4, 15, -1, true);
    // One day after the reference date, counted in microseconds. The time zone is handed over with
    // it and must come back as the same object.
    values.setDate(5, 86400LL * BXDate::MicrosecondsPerSecond, berlin);
    // The length counts UTF-8 bytes, not characters: the three characters take 4 bytes because the
    // last one needs two.
    ASSERT_TRUE(values.setString(6, "Zo\xc3\xab", 4));
    // The explicit length matters because the first byte is zero, where a C string would already
    // end.
    values.setData(7, "\x00\x01", 2);
    values.setNull(8);
    auto row = MWMutableKnownKeyDictionary::newWithRowValues(layout, values);

    struct Expected {
        const char* key;
        BXClass* valueClass;
        std::string text;
    };
    // An empty text skips the text comparison in the loop. The date uses this, and its instant and
    // time zone are checked one by one after the loop.
    const Expected expected[] = {
        {"id", BXNumber::staticClass(), "4000000000"},
        {"small", BXNumber::staticClass(), "7"},
        {"ratio", BXNumber::staticClass(), "0.25"},
        {"salary", BXDecimalNumber::staticClass(), "50000.12"},
        {"debt", BXDecimalNumber::staticClass(), "-1.5"},
        {"hired", BXCalendarDate::staticClass(), ""},
        {"name", BXString::staticClass(), "Zo\xc3\xab"},
        {"photo", BXData::staticClass(), "<0001>"},
        {"note", MWNull::staticClass(), "<null>"},
    };
    // The null column is counted too, since its value is the MWNull object.
    EXPECT_EQ(row->count(), 9u);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        BXObject* made = row->objectForKey(e.key);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->classObject(), e.valueClass);
        if (!e.text.empty()) {
            EXPECT_EQ(text(made), e.text);
        }
        EXPECT_EQ(row->objectForKey(e.key), made);                          // asked twice: the same object
        EXPECT_EQ(row->objectAtIndex(layout->indexForKey(e.key)), made);    // by slot too
    }
    // The type code given to setInteger survives into the number, so 'i' must not turn into 'q'.
    EXPECT_EQ(static_cast<BXNumber*>(row->objectForKey("small"))->objCType(), 'i');
    auto hired = static_cast<BXCalendarDate*>(row->objectForKey("hired"));
    EXPECT_EQ(hired->microsecondsSinceReferenceDate(), 86400LL * BXDate::MicrosecondsPerSecond);
    EXPECT_EQ(hired->timeZone(), berlin.get());
}

TEST(MWRowValuesTest, RowOfKeptValuesIsADictionaryLikeAnyOther) {
    auto layout = layoutOf({"id", "name", "unset", "tag"});
    auto tag = BXStr("kept as given");
    MWRowValues values;
    values.start(4);
    values.setInteger(0, 1, 'q');
    ASSERT_TRUE(values.setString(1, "Ada", 3));
    // Unlike setNull, a null object leaves the slot without a value: the key is absent from
    // lookups, and four columns give a count of 3.
    values.setObject(2, nullptr);
    values.setObject(3, tag);
    auto row = MWMutableKnownKeyDictionary::newWithRowValues(layout, values);

    EXPECT_EQ(row->count(), 3u);
    EXPECT_EQ(row->objectForKey("unset"), nullptr);
    EXPECT_EQ(row->objectForKey("tag"), tag.get());  // an object column is that very object
    auto plain = BXDictionary::dictionaryWithPairs({{BXStr("id"), BXNumber::numberWithLongLong(1)},
                                                    {BXStr("name"), BXStr("Ada")},
                                                    {BXStr("tag"), tag}});
    EXPECT_TRUE(row->isEqual(plain));  // walks the row, making what it has not made yet
    std::vector<std::string> keys;
    for (const auto& e : *row) keys.push_back(e.key->description()->utf8());
    // Iteration follows the order of the layout and skips the slot that has no value.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "tag"}));

    // Setting and removing replace the kept value; it never comes back.
    row->setObjectAtIndex(nullptr, 1);
    // Slot 1 is "name". Emptying it lowers the count from 3 to 2, and the lookup must not make
    // "Ada" again from the fetched bytes.
    EXPECT_EQ(row->objectForKey("name"), nullptr);
    EXPECT_EQ(row->count(), 2u);
    row->setObject(BXStr("Grace"), "name");
    EXPECT_EQ(text(row->objectForKey("name")), "Grace");
    row->removeAllObjects();
    EXPECT_EQ(row->count(), 0u);
    EXPECT_EQ(row->objectForKey("id"), nullptr);
}

TEST(MWRowValuesTest, StringsAndDataAtTheEdgesOfTheBuffer) {
    auto layout = layoutOf({"empty", "data", "last", "nothing"});
    MWRowValues values;
    // The second round shows that start() clears the way for a new row, with nothing left over
    // from the first.
    for (int round = 0; round < 2; ++round) {  // the values are reused from row to row
        values.start(4);
        ASSERT_TRUE(values.setString(0, "", 0));
        values.setData(1, "\xff\xfe", 2);
        ASSERT_TRUE(values.setString(2, "\xe2\x82\xac", 3));  // a character of three bytes ends the buffer
        // A null pointer with length zero is accepted and gives an empty data object, which
        // differs from a missing value.
        values.setData(3, nullptr, 0);
        auto row = MWMutableKnownKeyDictionary::newWithRowValues(layout, values);
        EXPECT_EQ(text(row->objectForKey("empty")), "");
        EXPECT_EQ(static_cast<BXData*>(row->objectForKey("data"))->length(), 2u);
        EXPECT_EQ(static_cast<BXString*>(row->objectForKey("last"))->view(), "\xe2\x82\xac");
        EXPECT_EQ(static_cast<BXData*>(row->objectForKey("nothing"))->length(), 0u);
    }
    // Four ways to break UTF-8: a character cut short, a byte that never occurs, a two-byte form
    // of zero, and an encoded surrogate.
    const std::string_view invalid[] = {"\xe2\x82", "a\xff", "\xc0\x80", "\xed\xa0\x80"};
    for (std::string_view bytes : invalid) {
        values.start(1);
        // The message shows the bytes through BXData because they cannot be made into a string.
        EXPECT_FALSE(values.setString(0, bytes.data(), bytes.size())) << text(BXData::dataWithBytes(bytes.data(), bytes.size()));
    }
}

TEST(MWRowValuesTest, SnapshotsShareTheRowsBytesAndKeepTheirValues) {
    auto layout = layoutOf({"id", "name", "city"});
    auto snapshotLayout = layoutOf({"name", "city"});
    // The mapping leads from the three-key layout to the two-key one: "name" goes from slot 1 to
    // slot 0, "city" from slot 2 to slot 1.
    auto mapping = snapshotLayout->subsetMappingForSourceDictionaryInitializer(layout);
    MWRowValues values;
    values.start(3);
    values.setInteger(0, 9, 'q');
    ASSERT_TRUE(values.setString(1, "a name longer than a short string", 33));
    ASSERT_TRUE(values.setString(2, "Geneva", 6));
    auto row = MWMutableKnownKeyDictionary::newWithRowValues(layout, values);
    BXObject* name = row->objectForKey("name");  // made before the snapshot: shared

    // At this point "name" has been made into an object but "city" has not, so the snapshot has to
    // carry over both kinds of slot.
    auto snapshot = MWMutableKnownKeyDictionary::newDictionaryFromDictionary(row, mapping);
    Ref<BXObject> copy = row->mutableCopy();
    // An assertion, because the static_cast further down relies on the copy having this class.
    ASSERT_EQ(copy->classObject(), MWMutableKnownKeyDictionary::staticClass());
    EXPECT_EQ(snapshot->objectForKey("name"), name);
    EXPECT_EQ(snapshot->count(), 2u);

    // The row changes and goes; the snapshot and the copy still read what was fetched.
    row->setObject(BXStr("Dublin"), "city");
    EXPECT_EQ(text(snapshot->objectForKey("city")), "Geneva");
    // From here on the snapshot and the copy must keep the fetched bytes alive themselves. The
    // bare pointer in name is not used again.
    row = nullptr;
    EXPECT_EQ(text(snapshot->objectForKey("city")), "Geneva");
    auto copied = static_cast<MWMutableKnownKeyDictionary*>(copy.get());
    EXPECT_EQ(text(copied->objectForKey("city")), "Geneva");
    // No one asked the row for "id", so the copy makes the number from the kept value 9.
    EXPECT_EQ(text(copied->objectForKey("id")), "9");
    // A snapshot of the snapshot shares the same bytes.
    auto again = MWMutableKnownKeyDictionary::newDictionaryFromDictionary(
        snapshot, snapshotLayout->subsetMappingForSourceDictionaryInitializer(snapshotLayout));
    snapshot = nullptr;
    EXPECT_EQ(text(again->objectForKey("city")), "Geneva");
}

TEST(MWRowValuesTest, ColumnsPlacedInOtherSlots) {
    auto layout = layoutOf({"a", "b", "c"});
    MWRowValues values;
    values.start(2);
    values.setInteger(0, 1, 'q');
    values.setInteger(1, 2, 'q');
    // Entry i names the slot for column i: column 0 (value 1) goes to slot 2, "c", and column 1
    // (value 2) to slot 0, "a". Nothing is placed in "b".
    const size_t slots[] = {2, 0};
    auto row = MWMutableKnownKeyDictionary::newWithRowValues(layout, values, slots);
    EXPECT_EQ(text(row->objectForKey("c")), "1");
    EXPECT_EQ(text(row->objectForKey("a")), "2");
    EXPECT_EQ(row->objectForKey("b"), nullptr);
    EXPECT_EQ(row->count(), 2u);

    values.start(1);
    EXPECT_THROW(MWMutableKnownKeyDictionary::newWithRowValues(layout, values), BXException);  // one value for three keys
    // The slot list still has two entries while the values now have one column, and this call
    // throws as well.
    EXPECT_THROW(MWMutableKnownKeyDictionary::newWithRowValues(layout, values, slots), BXException);
}

}  // namespace

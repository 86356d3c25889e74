// MWMutableKnownKeyDictionaryTest.cpp - rows with a shared key layout behave as dictionaries.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using internal::MWKnownKeyDictionaryInitializer;
using internal::MWKnownKeySubsetMapping;
using internal::MWMutableKnownKeyDictionary;

// Checks dictionaries whose keys come from a shared layout: values sit in slots numbered by the
// layout, and keys outside it are kept as extra entries after the slots. The tests build a layout
// from key names, make rows on it, and compare their entries in iteration order as texts, so order
// is checked along with content. Later tests cover exchange with plain dictionaries, changing a
// row's layout, key reference counts, errors, wide layouts and mappings that copy between layouts.
Ref<MWKnownKeyDictionaryInitializer> layoutOf(std::initializer_list<std::string_view> keys) {
    return MWMutableKnownKeyDictionary::initializerFromKeyArray(BXArray::arrayWithStrings(keys));
}

// The entries in iteration order as "key=value" texts.
std::vector<std::string> entriesOf(const BXDictionary* d) {
    std::vector<std::string> out;
    for (const auto& e : *d) out.push_back(e.key->description()->utf8() + "=" + e.value->description()->utf8());
    return out;
}

using Entries = std::vector<std::string>;

TEST(MWMutableKnownKeyDictionaryTest, RowFromValueArrayAnswersEveryKeyInLayoutOrder) {
    auto layout = layoutOf({"id", "name", "salary"});
    auto id = BXNumber::numberWithInt(7);
    // Values are given by slot, in the order of the layout's keys. MWNull is a real value here, so
    // it is counted and listed, unlike an unset slot.
    Ref<BXObject> values[] = {id, BXStr("Ada"), MWNull::null()};
    auto row = MWMutableKnownKeyDictionary::newWithInitializer(layout, values);

    EXPECT_EQ(row->count(), 3u);
    // Compares pointers: the row hands back the very object it was given.
    EXPECT_EQ(row->objectForKey("id"), id.get());
    EXPECT_EQ(row->objectForKey(layout->keyAtIndex(0)), id.get());  // the layout's own key object
    EXPECT_EQ(row->objectForKey(BXStr("salary").get()), MWNull::null());
    EXPECT_EQ(row->objectForKey("missing"), nullptr);
    // "name" is the second key, so indexForKey gives 1 and the slot read by number must hold the
    // same value.
    EXPECT_EQ(row->objectAtIndex(layout->indexForKey("name"))->description()->utf8(), "Ada");
    EXPECT_EQ(entriesOf(row), (Entries{"id=7", "name=Ada", "salary=<null>"}));
    EXPECT_EQ(row->initializer(), layout.get());
    EXPECT_EQ(row->className(), "_MWMutableKnownKeyDictionary");
}

TEST(MWMutableKnownKeyDictionaryTest, UnsetSlotsAreAbsentEverywhere) {
    auto layout = layoutOf({"a", "b", "c"});
    // A nullptr leaves slot 1 unset. The layout still has three keys, but the row counts two
    // entries.
    Ref<BXObject> values[] = {BXStr("1"), nullptr, BXStr("3")};
    auto row = MWMutableKnownKeyDictionary::newWithInitializer(layout, values);
    EXPECT_EQ(row->count(), 2u);
    EXPECT_EQ(row->objectForKey("b"), nullptr);
    EXPECT_EQ(entriesOf(row), (Entries{"a=1", "c=3"}));
    EXPECT_EQ(row->allKeys()->componentsJoinedByString(",")->utf8(), "a,c");
    // The text must not reveal the unset slot, so it is compared with that of a plain dictionary
    // holding just a and c.
    EXPECT_EQ(row->description()->utf8(), BXDictionary::dictionaryWithPairs({{BXStr("a"), BXStr("1")}, {BXStr("c"), BXStr("3")}})->description()->utf8());

    auto empty = MWMutableKnownKeyDictionary::newWithInitializer(layout);
    EXPECT_TRUE(empty->isEmpty());
    // With three unset slots, begin must already skip to the end instead of stopping at slot 0.
    EXPECT_EQ(empty->begin(), empty->end());
    empty->setObjectAtIndex(BXStr("x"), 2);
    // Writing the same slot twice replaces the value and must not count it twice.
    empty->setObjectAtIndex(BXStr("y"), 2);
    EXPECT_EQ(entriesOf(empty), (Entries{"c=y"}));
    // By index, nullptr empties a slot and lowers the count. By key, setObject refuses nullptr, as
    // RejectsBadLayoutsAndCounts checks.
    empty->setObjectAtIndex(nullptr, 2);
    EXPECT_TRUE(empty->isEmpty());
}

// Setting a key that the layout does not have keeps it as an extra entry: a row must never lose
// a value (an adaptor may build a row for attributes beyond the entity's fetch list).
TEST(MWMutableKnownKeyDictionaryTest, KeysOutsideTheLayoutAreKeptAsExtraEntries) {
    auto layout = layoutOf({"id", "name"});
    auto row = MWMutableKnownKeyDictionary::newWithInitializer(layout);
    row->setObject(BXStr("Ada"), "name");
    row->setObject(BXStr("x1"), "extra1");
    row->setObject(BXStr("x2"), "extra2");
    // Set last but listed first: layout keys iterate in slot order, and extra keys follow in the
    // order they were added.
    row->setObject(BXNumber::numberWithInt(1), "id");
    EXPECT_EQ(row->count(), 4u);
    EXPECT_EQ(entriesOf(row), (Entries{"id=1", "name=Ada", "extra1=x1", "extra2=x2"}));
    EXPECT_EQ(row->objectForKey("extra2")->description()->utf8(), "x2");

    // Removes the earlier of two extra entries, so "extra2" must still be found although the entry
    // before it is gone. Removing "id" next empties a layout slot instead.
    row->removeObjectForKey("extra1");
    row->removeObjectForKey("id");
    EXPECT_EQ(entriesOf(row), (Entries{"name=Ada", "extra2=x2"}));
    EXPECT_EQ(row->count(), 2u);
    EXPECT_EQ(row->objectForKey(BXStr("extra2").get())->description()->utf8(), "x2");  // index still right after removal
    // Copies taken while a removed extra entry leaves a hole hold the same entries.
    for (const Ref<BXObject>& copy : {row->copy(), row->mutableCopy(), Ref<BXObject>(make<MWMutableKnownKeyDictionary>(*row))}) {
        ASSERT_TRUE(BXCast<BXDictionary>(copy));
        EXPECT_EQ(entriesOf(BXCast<BXDictionary>(copy)), (Entries{"name=Ada", "extra2=x2"}));
        // Compares pointers, since copies share the value objects with the row.
        EXPECT_EQ(BXCast<BXDictionary>(copy)->objectForKey("extra2"), row->objectForKey("extra2"));
    }
    EXPECT_EQ(row->initializer()->count(), 2u);  // the layout never grows

    row->removeAllObjects();
    EXPECT_TRUE(row->isEmpty());
    // The layout outlives the removal of the entries, so "name" goes back into its slot.
    row->setObject(BXStr("again"), "name");
    EXPECT_EQ(entriesOf(row), (Entries{"name=again"}));
}

TEST(MWMutableKnownKeyDictionaryTest, WorksWhereverDictionariesDo) {
    auto layout = layoutOf({"id", "name"});
    Ref<BXObject> values[] = {BXNumber::numberWithInt(7), BXStr("Ada")};
    auto row = MWMutableKnownKeyDictionary::newWithInitializer(layout, values);
    // Differs from the row in key order and in number type, 7.0 against 7. Neither may affect
    // equality.
    auto plain = BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Ada")}, {BXStr("id"), BXNumber::numberWithDouble(7.0)}});

    EXPECT_TRUE(row->isEqual(plain));
    // Equality is tested from both sides because each class may answer isEqual with its own code.
    EXPECT_TRUE(plain->isEqual(row));
    // Equal dictionaries must have equal hashes, or they could not stand in for each other as keys
    // of a hash table.
    EXPECT_EQ(row->hash(), plain->hash());

    // An immutable copy is a plain dictionary; a mutable copy keeps the layout and is independent.
    Ref<BXObject> copy = row->copy();
    EXPECT_TRUE(copy->isMemberOfClass(BXDictionary::staticClass()));
    EXPECT_TRUE(copy->isEqual(row));
    Ref<BXObject> mutableObject = row->mutableCopy();
    auto mutableCopy = BXCast<MWMutableKnownKeyDictionary>(mutableObject);
    ASSERT_TRUE(mutableCopy);
    EXPECT_EQ(mutableCopy->initializer(), layout.get());
    // Changes the copy alone; the original must still answer "Ada".
    mutableCopy->setObject(BXStr("Grace"), "name");
    EXPECT_EQ(row->objectForKey("name")->description()->utf8(), "Ada");

    auto merged = BXMutableDictionary::dictionary();
    merged->addEntriesFromDictionary(row);
    EXPECT_TRUE(merged->isEqual(row));
    auto rebuilt = MWMutableKnownKeyDictionary::newWithInitializer(layout);
    // Fills the slots from a plain dictionary, by key, and must arrive at the same row again.
    rebuilt->setDictionary(merged);
    EXPECT_TRUE(rebuilt->isEqual(row));
    EXPECT_EQ(BXDictionary::dictionaryWithDictionary(row)->count(), 2u);
}

TEST(MWMutableKnownKeyDictionaryTest, AllocatedByNameAndGivenALayoutLater) {
    BXClass* cls = BXClassFromString("_MWMutableKnownKeyDictionary");
    ASSERT_EQ(cls, MWMutableKnownKeyDictionary::staticClass());
    auto d = Ref<MWMutableKnownKeyDictionary>(BXCast<MWMutableKnownKeyDictionary>(cls->alloc()));
    ASSERT_TRUE(d);
    // Without a layout there are no slots yet, so both values are held as extra entries.
    d->setObject(BXStr("x"), "extra");
    d->setObject(BXStr("Ada"), "name");
    auto layout = layoutOf({"id", "name"});
    // Giving the layout moves "name" from the extra entries into slot 1 and leaves "extra" behind
    // it. The slot of "id" stays unset, so two entries are listed.
    EXPECT_EQ(d->initWithInitializer(layout), d.get());
    EXPECT_EQ(entriesOf(d), (Entries{"name=Ada", "extra=x"}));
    EXPECT_EQ(d->objectAtIndex(1)->description()->utf8(), "Ada");
}

// Rows share the layout's key objects without counting them; whatever a row goes through, the
// keys' counts must end where they started.
TEST(MWMutableKnownKeyDictionaryTest, RowsLeaveTheCountsOfLayoutKeysAsTheyFoundThem) {
    auto layout = layoutOf({"a", "b"});
    auto other = layoutOf({"b", "c"});
    BXObject* a = layout->keyAtIndex(0);
    BXObject* b = layout->keyAtIndex(1);
    // Taken once both layouts exist, so that whatever they hold themselves is part of the starting
    // count.
    const uint32_t aBefore = a->retainCount();
    const uint32_t bBefore = b->retainCount();
    {
        Ref<BXObject> values[] = {BXStr("1"), BXStr("2")};
        auto row = MWMutableKnownKeyDictionary::newWithInitializer(layout, values);
        row->setObject(BXStr("x"), "extra");
        Ref<BXObject> mutableCopy = row->mutableCopy();
        Ref<BXObject> plainCopy = row->copy();
        Ref<BXObject> entries = row->allKeys();
        // The two layouts share just "b", so this mapping copies one slot, from index 1 to index
        // 0.
        auto mapped = MWMutableKnownKeyDictionary::newDictionaryFromDictionary(row, other->subsetMappingForSourceDictionaryInitializer(layout));
        // The former slot key "a" now comes ahead of the older "extra". As an extra entry it is
        // held differently from a slot key, so this move and the move back must balance its count.
        row->initWithInitializer(other);  // moves "b" into the new layout, keeps "a" as an extra key
        EXPECT_EQ(entriesOf(row), (Entries{"b=2", "a=1", "extra=x"}));
        row->initWithInitializer(layout);
        EXPECT_EQ(entriesOf(row), (Entries{"a=1", "b=2", "extra=x"}));
        // Emptying the row must not affect the copies taken earlier.
        row->removeAllObjects();
        EXPECT_TRUE(BXCast<BXDictionary>(plainCopy)->isEqual(mutableCopy));
    }
    EXPECT_EQ(a->retainCount(), aBefore);
    EXPECT_EQ(b->retainCount(), bBefore);
}

TEST(MWMutableKnownKeyDictionaryTest, RejectsBadLayoutsAndCounts) {
    // Gives true only for a BXException of the expected name. No exception gives false, and an
    // exception of another type escapes and fails the test.
    auto raisesNamed = [](auto&& call, const BXString* name) {
        try {
            call();
        } catch (const BXException& e) {
            return e.hasName(name);
        }
        return false;
    };
    // A key given twice would have two slots, so the layout itself is refused.
    EXPECT_TRUE(raisesNamed([] { layoutOf({"a", "b", "a"}); }, BXInvalidArgumentException));
    auto layout = layoutOf({"a", "b"});
    // One value for two slots: the length must match the layout exactly when values are given.
    Ref<BXObject> one[] = {BXStr("1")};
    EXPECT_TRUE(raisesNamed([&] { MWMutableKnownKeyDictionary::newWithInitializer(layout, one); }, BXInvalidArgumentException));
    EXPECT_TRUE(raisesNamed([] { MWMutableKnownKeyDictionary::newWithInitializer(nullptr); }, BXInvalidArgumentException));
    auto row = MWMutableKnownKeyDictionary::newWithInitializer(layout);
    // Valid slots are 0 and 1, so 2 is the first index out of range, for writing and for reading.
    EXPECT_TRUE(raisesNamed([&] { row->setObjectAtIndex(BXStr("x"), 2); }, BXRangeException));
    EXPECT_TRUE(raisesNamed([&] { row->objectAtIndex(2); }, BXRangeException));
    EXPECT_TRUE(raisesNamed([&] { row->setObject(nullptr, "a"); }, BXInvalidArgumentException));
    // A null key array is no error and gives a layout without keys.
    EXPECT_TRUE(MWMutableKnownKeyDictionary::initializerFromKeyArray(nullptr)->count() == 0);
}

TEST(MWMutableKnownKeyDictionaryTest, LayoutIndexFindsEveryKeyOfAWideLayout) {
    std::vector<std::string> names;
    auto keys = BXMutableArray::array();
    // Makes column0 to column299, enough keys for mistakes in the index that a few keys would not
    // show.
    for (int i = 0; i < 300; ++i) {
        names.push_back("column" + std::to_string(i));
        keys->addObject(BXStr(names.back()));
    }
    auto layout = MWMutableKnownKeyDictionary::initializerFromKeyArray(keys);
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(layout->indexForKey(names[i]), i);
        // Looks up by a newly made string, so the key must be found by its text and not by its
        // address.
        ASSERT_EQ(layout->indexForKey(BXStr(names[i]).get()), i);
        ASSERT_EQ(layout->indexForKey(keys->objectAtIndex(i)), i);
    }
    // The first name past the end, which shares its prefix with the existing keys.
    EXPECT_EQ(layout->indexForKey("column300"), MWKnownKeyDictionaryInitializer::NotFound);
    // A key that is not a string is simply not found; it raises nothing.
    EXPECT_EQ(layout->indexForKey(BXNumber::numberWithInt(1).get()), MWKnownKeyDictionaryInitializer::NotFound);
}

// An entity copies adaptor rows into snapshots through a mapping, and makes a relationship's
// destination key from a source row through a renaming mapping.
TEST(MWMutableKnownKeyDictionaryTest, SubsetMappingsCopyBySlot) {
    auto adaptorRow = layoutOf({"deptID", "id", "name", "salary"});
    auto snapshot = layoutOf({"salary", "name", "id", "bonus"});
    Ref<MWKnownKeySubsetMapping> toSnapshot = snapshot->subsetMappingForSourceDictionaryInitializer(adaptorRow);
    ASSERT_TRUE(toSnapshot);
    // The pairs follow the order of the destination layout. "bonus" has no source key and "deptID"
    // no destination key, so neither appears.
    EXPECT_EQ(toSnapshot->description()->utf8(), "<_MWKnownKeySubsetMapping (salary = salary, name = name, id = id)>");

    // Slots 0 to 3 hold deptID 3, id 7, name Ada and salary 100. The mapping reads slots 3, 2 and
    // 1 to fill salary, name and id.
    Ref<BXObject> values[] = {BXNumber::numberWithInt(3), BXNumber::numberWithInt(7), BXStr("Ada"), BXNumber::numberWithInt(100)};
    auto row = MWMutableKnownKeyDictionary::newWithInitializer(adaptorRow, values);
    auto copied = MWMutableKnownKeyDictionary::newDictionaryFromDictionary(row, toSnapshot);
    EXPECT_EQ(copied->initializer(), snapshot.get());
    EXPECT_EQ(entriesOf(copied), (Entries{"salary=100", "name=Ada", "id=7"}));  // "bonus" stays unset

    // A plain dictionary of the same keys, or a row of another layout, gives the same result,
    // through lookups by name.
    auto plain = BXDictionary::dictionaryWithDictionary(row);
    // Has the same keys in other slots: its slot 3 holds id, where the mapping expects salary.
    // Copying by slot number would give salary=7, so the mapping's slots must not be used for a
    // row of another layout.
    auto otherRow = MWMutableKnownKeyDictionary::newWithInitializer(layoutOf({"salary", "name", "deptID", "id"}));
    otherRow->addEntriesFromDictionary(row);
    for (Ref<BXDictionary> source : {plain, Ref<BXDictionary>(otherRow)})
        EXPECT_EQ(entriesOf(MWMutableKnownKeyDictionary::newDictionaryFromDictionary(source, toSnapshot)), entriesOf(copied));

    auto primaryKey = layoutOf({"id"});
    // Takes the value of "deptID" and stores it under "id". The source row has an "id" of its own
    // with value 7, so a result of id=3 proves that the renaming was followed.
    auto foreignKey = primaryKey->subsetMappingForSourceDictionaryInitializer(adaptorRow, BXArray::arrayWithStrings({"deptID"}),
                                                                              BXArray::arrayWithStrings({"id"}));
    ASSERT_TRUE(foreignKey);
    EXPECT_EQ(entriesOf(MWMutableKnownKeyDictionary::newDictionaryFromDictionary(row, foreignKey)), (Entries{"id=3"}));
}

TEST(MWMutableKnownKeyDictionaryTest, RenamingMappingIsNoneWhenKeysDoNotLineUp) {
    auto source = layoutOf({"a", "b"});
    auto destination = layoutOf({"x", "y"});
    struct Case {
        std::initializer_list<std::string_view> sourceKeys;
        std::initializer_list<std::string_view> destinationKeys;
        bool made;
    };
    // Key lists are paired by position, so the first case copies a to y and b to x. A mapping may
    // leave destination keys out, but a pair that cannot be placed makes the whole mapping null.
    const Case cases[] = {
        {{"a", "b"}, {"y", "x"}, true},
        {{"a"}, {"x"}, true},             // "y" stays unset
        {{"a", "b"}, {"x"}, false},       // lengths differ
        {{"c"}, {"x"}, false},            // source key not in the source layout
        {{"a"}, {"z"}, false},            // destination key not in this layout
        {{"a", "b"}, {"x", "x"}, false},  // one destination key twice
    };
    for (const auto& c : cases) {
        auto mapping = destination->subsetMappingForSourceDictionaryInitializer(source, BXArray::arrayWithStrings(c.sourceKeys),
                                                                                BXArray::arrayWithStrings(c.destinationKeys));
        // A mapping that cannot be made is reported by null and not by an exception, so the test
        // compares against nullptr and prints the source keys to identify the failing case.
        EXPECT_EQ(mapping != nullptr, c.made) << BXArray::arrayWithStrings(c.sourceKeys)->description()->utf8();
    }
    // A missing source layout likewise gives no mapping.
    EXPECT_FALSE(destination->subsetMappingForSourceDictionaryInitializer(nullptr));
}

}  // namespace

// MWGenericRecordTest.cpp - generic records: values by property key, change announcements, fault hook.
#include "MWTestDescriptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts how often key-value access asks it to load itself.
class CountingRecord : public MWGenericRecord {
    BX_CLASS(CountingRecord, MWGenericRecord)
    int reads = 0;
    // The override just counts and loads nothing, so the tests can compare reads with the number
    // of accesses they made.
    void willRead() override { ++reads; }
};
BX_DEFINE_CLASS(CountingRecord, MWGenericRecord)

// Remembers, when told of a change, the value that "name" had then.
class NameWatcher : public BXObject {
    BX_CLASS(NameWatcher, BXObject)
    std::vector<Ref<BXObject>> seen;
    // Reads the key back from the changing object while the announcement is still running. As the
    // new value is stored afterwards, the read gives the old one; an announcement sent after the
    // store would make the watcher record the new value instead.
    void objectWillChange(BXObject* object) {
        Ref<BXObject> name = valueForKey(object, "name");
        // None is kept as MWNull, so each announcement adds one entry to seen and an unset name
        // can still be told from a missed announcement.
        seen.push_back(name ? name : Ref<BXObject>(MWNull::null()));
    }
};
BX_DEFINE_CLASS(NameWatcher, BXObject)

Ref<MWTableDescription> employeeDescription() {
    // The three lists are told apart by the tests below: awaking gives "projects", from the last
    // list, an empty array, while "department", from the middle list, stays none.
    return make<MWTableDescription>("Employee", std::initializer_list<std::string_view>{"name", "age"},
                                    std::initializer_list<std::string_view>{"department"},
                                    std::initializer_list<std::string_view>{"projects"});
}

TEST(MWGenericRecordTest, KeepsValuesForPropertyKeysOnly) {
    auto description = employeeDescription();
    Ref<MWGenericRecord> r = description->newRecord();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->classDescription(), description.get());
    EXPECT_EQ(classDescription(r), description.get());
    EXPECT_EQ(valueForKey(r, "name"), nullptr);

    takeValue(r, BXStr("Ada").get(), "name");
    takeStoredValue(r, BXNumber::numberWithInt(36).get(), "age");
    takeValue(r, BXArray::array().get(), "projects");
    EXPECT_TRUE(BXEqualObjects(valueForKey(r, "name"), BXStr("Ada")));
    EXPECT_TRUE(BXEqualObjects(storedValueForKey(r, "age"), BXNumber::numberWithInt(36)));
    // "department" was never set. The dictionary of values reports it as MWNull, although
    // valueForKey gives a null pointer for a property without a value.
    EXPECT_TRUE(BXEqualObjects(valuesForKeys(r, BXArray::arrayWithStrings({"name", "department"})),
                               BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Ada")},
                                                                  {BXStr("department"), MWNull::null()}})));
    takeValue(r, MWNull::null(), "name");  // stored as none
    EXPECT_EQ(valueForKey(r, "name"), nullptr);
    takeValue(r, nullptr, "age");          // record values are objects: none is fine
    EXPECT_EQ(valueForKey(r, "age"), nullptr);

    try {
        // The misspelt key is neither a property nor an accessor, so the write must raise instead
        // of adding a value. FAIL on the next line leaves the test at once if it does not.
        takeValue(r, BXStr("x").get(), "salry");
        FAIL() << "no exception";
    } catch (const BXException& e) {
        EXPECT_EQ(e.reason()->utf8(), "class \"MWGenericRecord\" has no key named \"salry\"");
    }
    // Keys that are not properties reach the class's accessors.
    EXPECT_TRUE(BXEqualObjects(valueForKey(r, "classDescription"), description));
    EXPECT_TRUE(r->description()->hasSuffix(" Employee>")) << r->description()->utf8();
}

TEST(MWGenericRecordTest, IsMadeInTwoStepsAndNeedsADescription) {
    BXClass* cls = BXClassFromString("MWGenericRecord");
    ASSERT_EQ(cls, MWGenericRecord::staticClass());
    // The first step allocates through the class object, as code that knows the class only by name
    // would. The record has no description yet, and the second step refuses to go on without one.
    Ref<BXObject> made = cls->alloc();
    auto record = BXCast<MWGenericRecord>(made);
    ASSERT_TRUE(record);
    EXPECT_THROW(record->initWithEditingContext(nullptr, nullptr, nullptr), BXException);
}

TEST(MWGenericRecordTest, AnnouncesEachChangeBeforeMakingIt) {
    static bool registered = false;
    // The class table outlives a single run of the test, so the flag keeps a repeated run in the
    // same process from adding the method again.
    if (!registered) {
        registered = true;
        NameWatcher::staticClass()->addMethod("objectWillChange:", BXMethod(&NameWatcher::objectWillChange));
    }
    auto description = employeeDescription();
    Ref<MWGenericRecord> r = description->newRecord();
    auto watcher = make<NameWatcher>();
    MWObserverCenter::addObserver(watcher, r);
    takeValue(r, BXStr("Ada").get(), "name");
    // The first write changes none to "Ada" and records MWNull; this one changes "Ada" to "Grace"
    // and records "Ada".
    takeStoredValue(r, BXStr("Grace").get(), "name");
    {
        // The inner block limits the suppression to this one write, since the guard ends with its
        // scope.
        MWObserverSuppressionGuard filling;
        takeStoredValue(r, BXStr("Hidden").get(), "name");
    }
    MWObserverCenter::removeObserver(watcher, r);
    // The assertion stops the test here on a wrong size, which keeps the two index accesses below
    // within the vector.
    ASSERT_EQ(watcher->seen.size(), 2u);  // nothing while suppressed
    EXPECT_EQ(watcher->seen[0], MWNull::null());
    EXPECT_TRUE(BXEqualObjects(watcher->seen[1], BXStr("Ada")));
}

TEST(MWGenericRecordTest, EveryPropertyAccessAsksTheObjectToLoadFirst) {
    auto description = employeeDescription();
    auto r = make<CountingRecord>();
    r->initWithEditingContext(nullptr, description, nullptr);
    valueForKey(r, "name");
    takeValue(r, BXStr("Ada").get(), "name");
    storedValueForKey(r, "name");
    takeStoredValue(r, BXStr("Ada").get(), "name");
    valueForKey(r, "classDescription");  // through the accessor search
    // Four accesses to "name" and one to "classDescription" make 5. An access that asked twice, or
    // a stored access that did not ask, would change the sum.
    EXPECT_EQ(r->reads, 5);
}

TEST(MWGenericRecordTest, AwakingAnInsertedObjectGivesToManyKeysEmptyArrays) {
    auto description = employeeDescription();
    Ref<MWGenericRecord> fresh = description->newRecord();
    Ref<MWGenericRecord> filled = description->newRecord();
    auto projects = BXArray::arrayWithStrings({"p"});
    takeValue(filled, projects.get(), "projects");
    description->awakeObject(fresh, nullptr);
    description->awakeObject(filled, nullptr);
    auto empty = BXCast<BXMutableArray>(valueForKey(fresh, "projects"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    // Compares pointers: awaking must leave an array that is already there in place, not swap it
    // for an equal or empty one.
    EXPECT_EQ(valueForKey(filled, "projects"), projects.get());
    EXPECT_EQ(valueForKey(fresh, "department"), nullptr);
}

}  // namespace

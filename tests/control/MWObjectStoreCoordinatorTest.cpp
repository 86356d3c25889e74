// MWObjectStoreCoordinatorTest.cpp - routing to cooperating stores, asking for a missing one,
// reposting their notifications, forwarding during a save, and the order of the save steps.
#include "MWMemoryStore.h"
#include "MWTestDescriptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Keys = std::initializer_list<std::string_view>;

// Each call makes its identifier afresh, so the tests rely on identifiers with the same entity and
// key being equal: a row filed under one is found with another.
Ref<MWGlobalID> gid(std::string_view entity, int key) { return keyGlobalID(entity, key); }

// Builds a store that knows a single entity with the one attribute "name" and holds one row, under
// key 1. The name comes from the entity, so storeOf("Place") holds "Place one", which the tests
// read back to see which store answered.
Ref<MWMemoryStore> storeOf(std::string_view entity) {
    auto store = make<MWMemoryStore>();
    store->addEntity(make<MWTableDescription>(entity, Keys{"name"}, Keys{}, Keys{}));
    auto row = make<BXMutableDictionary>();
    row->setObject(BXStr(std::string(entity) + " one"), "name");
    store->addRow(gid(entity, 1), row);
    return store;
}

TEST(MWObjectStoreCoordinatorTest, RoutesByIdentifierObjectAndFetchSpecificationAndAsksForAMissingStore) {
    auto coordinator = make<MWObjectStoreCoordinator>();
    Ref<MWMemoryStore> people = storeOf("Person"), places = storeOf("Place");
    coordinator->addCooperatingObjectStore(people);
    coordinator->addCooperatingObjectStore(people);  // kept once
    EXPECT_EQ(coordinator->cooperatingObjectStores()->count(), 1u);

    // The store for places is added by whoever answers the notification.
    std::vector<std::string> asked;
    // The observer runs while the coordinator is still looking, so a store it adds can answer the
    // very lookup that asked for it. It captures locals by reference and must be removed before
    // they go out of scope.
    Ref<BXObject> token = BXNotificationCenter::defaultCenter()->addObserverForName(
        MWCooperatingObjectStoreNeeded, coordinator, [&](BXNotification* n) {
            // The keys of the user info say what the lookup was made by; for an identifier that is
            // the one key "globalID".
            for (const BXDictionary::Entry& entry : *n->userInfo()) asked.push_back(BXCast<BXString>(entry.key.get())->utf8());
            coordinator->addCooperatingObjectStore(places);
        });
    EXPECT_EQ(coordinator->objectStoreForGlobalID(gid("Person", 1)), people.get());
    // A store that is already registered answers without any notification.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(coordinator->objectStoreForGlobalID(gid("Place", 1)), places.get());
    EXPECT_EQ(asked, std::vector<std::string>{"globalID"});
    // No store owns this entity even after the observer has had its chance, so the lookup ends in
    // null and does not raise.
    EXPECT_FALSE(coordinator->objectStoreForGlobalID(gid("Planet", 1)));
    EXPECT_EQ(coordinator->objectStoreForFetchSpecification(MWFetchSpecification::fetchSpecificationWithEntityName("Place")),
              places.get());
    BXNotificationCenter::defaultCenter()->removeObserver(token);

    auto context = make<MWEditingContext>();
    context->initWithParentObjectStore(coordinator);
    Ref<BXObject> place = context->faultForGlobalID(gid("Place", 1));
    EXPECT_EQ(coordinator->objectStoreForObject(place), places.get());
    EXPECT_EQ(valueForKey(place, "name")->description()->utf8(), "Place one");
    // The coordinator answers null for an unowned identifier, but making a fault for one needs a
    // store and raises.
    EXPECT_THROW(context->faultForGlobalID(gid("Planet", 1)), BXException);

    // The observer is gone by now, so nothing puts the store back and the lookup finds no owner.
    coordinator->removeCooperatingObjectStore(places);
    EXPECT_FALSE(coordinator->objectStoreForGlobalID(gid("Place", 1)));
}

TEST(MWObjectStoreCoordinatorTest, RepostsTheChangesItsStoresAnnounceAsItsOwn) {
    auto coordinator = make<MWObjectStoreCoordinator>();
    Ref<MWMemoryStore> people = storeOf("Person");
    coordinator->addCooperatingObjectStore(people);
    std::vector<std::string> heard;
    BXNotificationCenter* center = BXNotificationCenter::defaultCenter();
    // With no name and the coordinator as the object, this hears whatever the coordinator posts,
    // under any name, but not what the store posts itself. An entry in the list therefore proves a
    // repost.
    Ref<BXObject> token = center->addObserverForName(nullptr, coordinator, [&](BXNotification* n) {
        heard.push_back(n->name()->utf8() + (n->userInfo() ? " with user info" : ""));
    });
    // The user info has to travel with the repost, since it tells listeners which objects changed.
    center->postNotificationName(MWObjectsChangedInStoreNotification, people,
                                 BXDictionary::dictionaryWithPairs({{MWUpdatedKey, BXArray::arrayWithObject(gid("Person", 1))}}));
    center->postNotificationName(MWInvalidatedAllObjectsInStoreNotification, people);
    // Once removed, the store is no longer listened to: the third post leaves the list at two
    // entries.
    coordinator->removeCooperatingObjectStore(people);
    center->postNotificationName(MWInvalidatedAllObjectsInStoreNotification, people);
    center->removeObserver(token);
    EXPECT_EQ(heard, (std::vector<std::string>{"MWObjectsChangedInStoreNotification with user info",
                                               "MWInvalidatedAllObjectsInStoreNotification"}));
}

// Records the save steps it is driven through, and optionally raises in one of them.
class StepStore : public MWCooperatingObjectStore {
    BX_CLASS(StepStore, MWCooperatingObjectStore)
    StepStore(std::string name, std::vector<std::string>& log, std::string failIn = {})
        : _name(std::move(name)), _log(log), _failIn(std::move(failIn)) {}
    void prepareForSaveWithCoordinator(MWObjectStoreCoordinator*, MWEditingContext*) override { step("prepare"); }
    void recordChangesInEditingContext() override { step("record"); }
    void performChanges() override { step("perform"); }
    void commitChanges() override { step("commit"); }
    void rollbackChanges() override { step("rollback"); }

private:
    // The step is logged before it can fail, so the failing step shows in the log too: with
    // "record" as the failing step, store b logs "b record" and then raises. An empty failing step
    // matches no step name.
    void step(const std::string& what) {
        _log.push_back(_name + " " + what);
        if (what == _failIn) BXException::raise(BXGenericException, "store \"%s\" failed to %s", _name, what);
    }
    std::string _name;
    // Shared by the stores of one coordinator, so that a single list shows the order across them.
    // It is a reference, and the list must outlive the store.
    std::vector<std::string>& _log;
    std::string _failIn;
};
BX_DEFINE_CLASS(StepStore, MWCooperatingObjectStore)

TEST(MWObjectStoreCoordinatorTest, SavesInStepsOverEveryStoreAndAFailureInAnyStepRollsBackEveryStore) {
    struct Case {
        const char* failIn;  // in the second store
        std::vector<std::string> steps;
    };
    // Each step runs over both stores before the next step starts. A failure before the commits
    // rolls back both stores, even when b failed in its first step. When b fails to commit, a has
    // already committed and is not rolled back, so only "b rollback" follows.
    const std::vector<Case> cases = {
        {"", {"a prepare", "b prepare", "a record", "b record", "a perform", "b perform", "a commit", "b commit"}},
        {"prepare", {"a prepare", "b prepare", "a rollback", "b rollback"}},
        {"record", {"a prepare", "b prepare", "a record", "b record", "a rollback", "b rollback"}},
        {"perform",
         {"a prepare", "b prepare", "a record", "b record", "a perform", "b perform", "a rollback", "b rollback"}},
        {"commit",
         {"a prepare", "b prepare", "a record", "b record", "a perform", "b perform", "a commit", "b commit", "b rollback"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failIn);
        // Declared before the coordinator and its stores, which write to it, so that it is
        // destroyed after them.
        std::vector<std::string> log;
        auto coordinator = make<MWObjectStoreCoordinator>();
        // The order of adding is the order in which the steps visit the stores, which is why a
        // comes before b in each expected list.
        coordinator->addCooperatingObjectStore(make<StepStore>("a", log));
        coordinator->addCooperatingObjectStore(make<StepStore>("b", log, c.failIn));
        auto context = make<MWEditingContext>();
        context->initWithParentObjectStore(coordinator);
        // An empty name marks the case in which the save has to go through without an exception.
        if (*c.failIn) EXPECT_THROW(coordinator->saveChangesInEditingContext(context), BXException);
        else coordinator->saveChangesInEditingContext(context);
        EXPECT_EQ(log, c.steps);
    }
}

TEST(MWObjectStoreCoordinatorTest, ForwardsUpdatesAndValueRequestsToTheOwnerOfTheObject) {
    auto coordinator = make<MWObjectStoreCoordinator>();
    Ref<MWMemoryStore> people = storeOf("Person"), places = storeOf("Place");
    coordinator->addCooperatingObjectStore(people);
    coordinator->addCooperatingObjectStore(places);
    auto context = make<MWEditingContext>();
    context->initWithParentObjectStore(coordinator);
    Ref<BXObject> place = context->faultForGlobalID(gid("Place", 1));
    Ref<BXDictionary> values = coordinator->valuesForKeys(BXArray::arrayWithStrings({"name"}), place);
    EXPECT_EQ(values->objectForKey("name")->description()->utf8(), "Place one");
    EXPECT_TRUE(MWFault::isFault(place));  // answered from the store, not the object

    // During a save, an update another store forwards reaches the row of the owner.
    places->prepareForSaveWithCoordinator(coordinator, context);
    // The update arrives between the prepare and perform steps, as it would in a real save, and
    // the coordinator finds the store to pass it to from the object alone.
    coordinator->forwardUpdateForObject(place, BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Place two")}}));
    places->performChanges();
    places->commitChanges();
    // The row is read from the store itself, not through the object, so this shows that the
    // forwarded value was written.
    EXPECT_EQ(places->row(gid("Place", 1))->objectForKey("name")->description()->utf8(), "Place two");
    // An update without an owner raises, so a change cannot get lost silently.
    EXPECT_THROW(coordinator->forwardUpdateForObject(BXStr("not an object of any store"), BXDictionary::dictionary()),
                 BXException);
}

TEST(MWObjectStoreCoordinatorTest, AbstractStoresNameTheOperationTheirSubclassLacks) {
    // Overrides nothing, so each call below reaches the base class.
    class Bare : public MWCooperatingObjectStore {};
    auto bare = make<Bare>();
    // Caught by hand because the text of the reason matters: it has to contain the name of the
    // operation.
    try {
        bare->performChanges();
        ADD_FAILURE() << "performChanges did not raise";
    } catch (const BXException& e) {
        EXPECT_NE(e.reason()->utf8().find("performChanges"), std::string::npos);
    }
    // Ownership has a usable default, which is to own nothing; making a fault has none and raises.
    EXPECT_FALSE(bare->ownsGlobalID(gid("Person", 1)));
    EXPECT_THROW(bare->faultForGlobalID(gid("Person", 1), nullptr), BXException);
}

}  // namespace

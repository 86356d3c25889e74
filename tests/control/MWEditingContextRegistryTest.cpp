// MWEditingContextRegistryTest.cpp - an editing context's identity registry: growth and removal
// in its table, partners of an entry, renamed identifiers, what going away clears.
#include "MWMemoryStore.h"
#include "MWTestDescriptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Keys = std::initializer_list<std::string_view>;

// An identifier whose hash is chosen by the test, so that identifiers collide, or take the last
// slots of a table, at will. Equal when the keys are.
class ChosenHashGlobalID : public MWGlobalID {
    BX_CLASS(ChosenHashGlobalID, MWGlobalID)
    ChosenHashGlobalID(int key, size_t hash) : key(key) { _hash = hash; }
    bool isEqual(const BXObject* other) const override {
        auto id = BXCast<const ChosenHashGlobalID>(other);
        return id && id->key == key;
    }
    const int key;
};
BX_DEFINE_CLASS(ChosenHashGlobalID, MWGlobalID)

Ref<MWEditingContext> newContext() {
    auto context = make<MWEditingContext>();
    context->initWithParentObjectStore(make<MWObjectStoreCoordinator>());
    return context;
}

struct HashPattern {
    const char* name;
    int count;
    std::function<size_t(int)> hash;
};

TEST(MWEditingContextRegistryTest, EveryObjectIsFoundThroughGrowthAndRemovalsWhateverTheHashes) {
    const HashPattern patterns[] = {
        // Ten identifiers of one hash fill the last slots of the first table of sixteen and wrap
        // around to its first slots; then one whose own slot is among those.
        {"one hash wrapping around", 11, [](int key) { return key < 10 ? size_t{14} : size_t{0}; }},
        {"consecutive", 3000, [](int key) { return static_cast<size_t>(key); }},
        {"a stride of 2^20", 3000, [](int key) { return static_cast<size_t>(key) << 20; }},
        {"seven hashes", 700, [](int key) { return static_cast<size_t>(key % 7) * 0x9e3779b97f4a7c15ULL; }},
        {"mixed", 3000, [](int key) { return static_cast<size_t>(key) * 0x9e3779b97f4a7c15ULL; }},
    };
    Ref<MWTableDescription> lamp = make<MWTableDescription>("Lamp", Keys{"name"}, Keys{}, Keys{});
    for (const HashPattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        Ref<MWEditingContext> context = newContext();
        std::vector<Ref<MWGenericRecord>> objects;
        auto globalID = [&](int key) { return make<ChosenHashGlobalID>(key, pattern.hash(key)); };
        for (int key = 0; key < pattern.count; ++key) {
            objects.push_back(lamp->newRecord());
            context->recordObject(objects.back(), globalID(key));
        }
        // Removals from the front, the middle and the end of runs of colliding entries.
        auto forgotten = [](int key) { return key % 3 == 0 || key == 1; };
        for (int key = 0; key < pattern.count; ++key)
            if (forgotten(key)) context->forgetObject(objects[key]);
        auto expectRegistered = [&](int key, bool registered) {
            // Always looked up with an identifier equal to the registered one, never the same.
            BXObject* found = context->objectForGlobalID(globalID(key));
            EXPECT_EQ(found, registered ? objects[key].get() : nullptr) << "key " << key;
            MWGlobalID* back = context->globalIDForObject(objects[key]);
            EXPECT_EQ(back && back->isEqual(globalID(key)), registered) << "key " << key;
            EXPECT_EQ(objects[key]->editingContext(), registered ? context.get() : nullptr) << "key " << key;
        };
        for (int key = 0; key < pattern.count; ++key) expectRegistered(key, !forgotten(key));
        for (int key = 0; key < pattern.count; ++key)
            if (forgotten(key)) context->recordObject(objects[key], globalID(key));
        for (int key = 0; key < pattern.count; ++key) expectRegistered(key, true);
        EXPECT_EQ(context->registeredObjects()->count(), static_cast<size_t>(pattern.count));
    }
}

TEST(MWEditingContextRegistryTest, AnIdentifierAndAnObjectArePartnersOfOneEntryOnly) {
    Ref<MWTableDescription> lamp = make<MWTableDescription>("Lamp", Keys{"name"}, Keys{}, Keys{});
    Ref<MWEditingContext> context = newContext();
    Ref<MWGenericRecord> first = lamp->newRecord();
    Ref<MWGenericRecord> second = lamp->newRecord();
    context->recordObject(first, keyGlobalID("Lamp", 1));
    context->recordObject(first, keyGlobalID("Lamp", 1));  // again, under an equal identifier: nothing
    EXPECT_EQ(context->registeredObjects()->count(), 1u);
    EXPECT_THROW(context->recordObject(second, keyGlobalID("Lamp", 1)), BXException);
    EXPECT_THROW(context->recordObject(first, keyGlobalID("Lamp", 2)), BXException);
    EXPECT_EQ(context->objectForGlobalID(keyGlobalID("Lamp", 1)), first.get());
    EXPECT_FALSE(context->objectForGlobalID(keyGlobalID("Lamp", 2)));
    EXPECT_FALSE(context->globalIDForObject(second));
    EXPECT_FALSE(second->editingContext());

    Ref<MWEditingContext> other = newContext();
    EXPECT_THROW(other->recordObject(first, keyGlobalID("Lamp", 3)), BXException);
    EXPECT_FALSE(other->objectForGlobalID(keyGlobalID("Lamp", 3)));
    EXPECT_FALSE(other->globalIDForObject(first));  // it answers for its own objects only

    // Objects that are not enterprise objects, between enterprise objects.
    Ref<BXMutableDictionary> plain = make<BXMutableDictionary>();
    context->recordObject(plain, keyGlobalID("Lamp", 4));
    context->recordObject(second, keyGlobalID("Lamp", 5));
    EXPECT_THROW(context->recordObject(plain, keyGlobalID("Lamp", 6)), BXException);
    EXPECT_EQ(context->objectForGlobalID(keyGlobalID("Lamp", 4)), plain.get());
    EXPECT_TRUE(context->globalIDForObject(plain)->isEqual(keyGlobalID("Lamp", 4)));
    EXPECT_TRUE(context->globalIDForObject(second)->isEqual(keyGlobalID("Lamp", 5)));
    context->forgetObject(plain);
    EXPECT_FALSE(context->globalIDForObject(plain));
    EXPECT_FALSE(context->objectForGlobalID(keyGlobalID("Lamp", 4)));
    EXPECT_TRUE(context->globalIDForObject(first)->isEqual(keyGlobalID("Lamp", 1)));
}

TEST(MWEditingContextRegistryTest, ARenamedIdentifierFindsTheObjectUnderItsNewNameOnly) {
    Ref<MWTableDescription> lamp = make<MWTableDescription>("Lamp", Keys{"name"}, Keys{}, Keys{});
    Ref<MWEditingContext> context = newContext();
    Ref<MWGenericRecord> inserted = lamp->newRecord();
    Ref<BXMutableDictionary> plain = make<BXMutableDictionary>();
    Ref<MWGenericRecord> bystander = lamp->newRecord();
    context->insertObject(inserted);
    Ref<MWGlobalID> temporary(context->globalIDForObject(inserted));
    ASSERT_TRUE(temporary && temporary->isTemporary());
    context->recordObject(plain, keyGlobalID("Lamp", 8));
    context->recordObject(bystander, keyGlobalID("Lamp", 9));
    // As a store announces a save: the temporary identifier becomes the new row's.
    auto renames = make<BXMutableDictionary>();
    renames->setObject(keyGlobalID("Lamp", 1), temporary);
    renames->setObject(keyGlobalID("Lamp", 2), keyGlobalID("Lamp", 8));
    renames->setObject(keyGlobalID("Lamp", 3), keyGlobalID("Lamp", 9));  // taken already: not renamed
    context->recordObject(make<BXMutableDictionary>(), keyGlobalID("Lamp", 3));
    BXNotificationCenter::defaultCenter()->postNotificationName(MWGlobalIDChangedNotification, nullptr, renames);

    EXPECT_FALSE(context->objectForGlobalID(temporary));
    EXPECT_EQ(context->objectForGlobalID(keyGlobalID("Lamp", 1)), inserted.get());
    EXPECT_TRUE(context->globalIDForObject(inserted)->isEqual(keyGlobalID("Lamp", 1)));
    EXPECT_FALSE(context->objectForGlobalID(keyGlobalID("Lamp", 8)));
    EXPECT_EQ(context->objectForGlobalID(keyGlobalID("Lamp", 2)), plain.get());
    EXPECT_TRUE(context->globalIDForObject(plain)->isEqual(keyGlobalID("Lamp", 2)));
    EXPECT_EQ(context->objectForGlobalID(keyGlobalID("Lamp", 9)), bystander.get());
    EXPECT_TRUE(context->insertedObjects()->containsObjectIdenticalTo(inserted));
    // An identifier equal to the temporary one is only ever itself.
    EXPECT_FALSE(context->objectForGlobalID(MWTemporaryGlobalID::temporaryGlobalID()));
}

TEST(MWEditingContextRegistryTest, GoingAwayClearsTheRelationshipsOfObjectsThatHaveSomeAndLeavesTheRest) {
    Ref<MWTableDescription> room = make<MWTableDescription>("Room", Keys{"name"}, Keys{"house"}, Keys{"lamps"});
    Ref<MWTableDescription> lamp = make<MWTableDescription>("Lamp", Keys{"name"}, Keys{}, Keys{});
    // In slot order: lamps and rooms in turn, then a run of lamps before a room, so that objects
    // with relationships follow objects without and the reverse.
    const char* order = "LRLRLLLRRL";
    std::vector<Ref<MWGenericRecord>> objects;
    Ref<MWGenericRecord> house = room->newRecord();
    Ref<MWEditingContext> context = newContext();
    for (int slot = 0; order[slot]; ++slot) {
        bool isRoom = order[slot] == 'R';
        objects.push_back((isRoom ? room : lamp)->newRecord());
        takeStoredValue(objects.back(), BXStr(std::string(1, order[slot])), "name");
        if (isRoom) {
            takeStoredValue(objects.back(), house, "house");
            takeStoredValue(objects.back(), BXArray::arrayWithObject(objects.front()), "lamps");
        }
        context->recordObject(objects.back(), make<ChosenHashGlobalID>(slot, static_cast<size_t>(slot)));
    }
    context = nullptr;
    for (size_t slot = 0; order[slot]; ++slot) {
        SCOPED_TRACE(slot);
        MWGenericRecord* object = objects[slot];
        EXPECT_FALSE(object->editingContext());
        EXPECT_EQ(BXCast<BXString>(valueForKey(object, "name"))->utf8(), std::string(1, order[slot]));
        if (order[slot] == 'R') {
            EXPECT_FALSE(valueForKey(object, "house"));
            EXPECT_FALSE(valueForKey(object, "lamps"));
        }
    }
}

}  // namespace

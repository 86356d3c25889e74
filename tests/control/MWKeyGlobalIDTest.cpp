// MWKeyGlobalIDTest.cpp - key identifiers: equality, hashing, and one identity per inheritance tree.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Builds an identifier from boxed values. The factory takes an array of plain pointers, so they
// are collected from the references in keys, which keep the objects alive until the call returns.
// A null reference is passed on as a null pointer and stands for none.
Ref<MWKeyGlobalID> keyID(std::string_view entity, std::vector<Ref<BXObject>> keys) {
    std::vector<BXObject*> pointers;
    for (const auto& k : keys) pointers.push_back(k.get());
    return MWKeyGlobalID::globalIDWithEntityName(BXStr(entity), pointers.data(), pointers.size());
}

// Here sub and best may be null, meaning that this name is not known. Callers may pass temporary
// strings, because those live until the whole calling expression has ended.
Ref<MWKeySubclassGlobalID> subclassID(std::string_view root, BXString* sub, BXString* best, std::vector<Ref<BXObject>> keys) {
    std::vector<BXObject*> pointers;
    for (const auto& k : keys) pointers.push_back(k.get());
    return MWKeySubclassGlobalID::globalIDWithEntityName(BXStr(root), sub, best, pointers.data(), pointers.size());
}

Ref<BXObject> n(int v) { return BXNumber::numberWithInt(v); }

// A key value whose instances all hash alike, so identifiers of different ones collide.
class CollidingKey : public BXObject {
public:
    explicit CollidingKey(int value) : value(value) {}
    // The cast gives null for a null argument and for an object of another type, so both compare
    // unequal without a separate check.
    bool isEqual(const BXObject* other) const override {
        auto key = dynamic_cast<const CollidingKey*>(other);
        return key && key->value == value;
    }
    // A constant keeps the rule that equal objects have equal hashes, yet makes the hash useless
    // for telling two keys apart. Equality then has to be settled by isEqual.
    size_t hash() const override { return 0; }
    int value;
};

TEST(MWKeyGlobalIDTest, EqualExactlyWhenEntityAndKeysAreEqual) {
    struct Case {
        const char* what;
        Ref<MWKeyGlobalID> a;
        Ref<MWKeyGlobalID> b;
        bool equal;
    };
    // The first four rows are equal pairs and the other five differ in one respect each. Entity
    // name, key values, their order and their number all count, while the type of a number does
    // not: integer 1 equals double 1.0.
    const Case cases[] = {
        {"same entity and keys", keyID("Employee", {n(7), BXStr("x")}), keyID("Employee", {n(7), BXStr("x")}), true},
        {"numbers compare by value", keyID("Employee", {n(1)}), keyID("Employee", {BXNumber::numberWithDouble(1.0)}), true},
        {"none is MWNull", keyID("Employee", {nullptr}), keyID("Employee", {MWNull::null()}), true},
        {"no keys", keyID("Employee", {}), keyID("Employee", {}), true},
        {"other key value", keyID("Employee", {n(7)}), keyID("Employee", {n(8)}), false},
        {"other key value of the same hash", keyID("Employee", {make<CollidingKey>(1)}),
         keyID("Employee", {make<CollidingKey>(2)}), false},
        {"keys in another order", keyID("Employee", {n(1), n(2)}), keyID("Employee", {n(2), n(1)}), false},
        {"a key fewer", keyID("Employee", {n(1), n(2)}), keyID("Employee", {n(1)}), false},
        {"other entity", keyID("Employee", {n(7)}), keyID("Department", {n(7)}), false},
    };
    for (const auto& c : cases) {
        // Both directions are checked because equality must be symmetric. A comparison that looked
        // just at the keys of its left side could accept "a key fewer" one way round and refuse it
        // the other.
        EXPECT_EQ(c.a->isEqual(c.b), c.equal) << c.what;
        EXPECT_EQ(c.b->isEqual(c.a), c.equal) << c.what;
        // Hashes are compared for equal pairs only. Unequal identifiers may share a hash, as the
        // CollidingKey row is meant to show.
        if (c.equal) {
            EXPECT_EQ(c.a->hash(), c.b->hash()) << c.what;
        }
    }
    // A string with the same text as the entity name is still a different kind of object, so the
    // comparison must answer false for it.
    EXPECT_FALSE(keyID("Employee", {n(7)})->isEqual(BXStr("Employee")));
}

TEST(MWKeyGlobalIDTest, ServesAsDictionaryAndContainerKey) {
    auto dictionary = BXMutableDictionary::dictionary();
    // Each call builds a new identifier object, so these entries are found by value and not by
    // address. Keys 7, 7 and 8 leave two entries, and the later value for 7 wins.
    dictionary->setObject(BXStr("first"), keyID("Employee", {n(7)}));
    dictionary->setObject(BXStr("second"), keyID("Employee", {n(7)}));  // replaces: the same key
    dictionary->setObject(BXStr("other"), keyID("Employee", {n(8)}));
    EXPECT_EQ(dictionary->count(), 2u);
    EXPECT_EQ(dictionary->objectForKey(keyID("Employee", {n(7)}).get())->description()->utf8(), "second");

    std::unordered_map<Ref<MWGlobalID>, int, BXObjectHash, BXObjectEqual> registered;
    registered[keyID("Employee", {n(7), n(1)})] = 1;
    // Finds the entry made by the line before and raises it from 1 to 2. An identifier that hashed
    // by address would start a second entry at 0, and the map would hold three.
    registered[keyID("Employee", {n(7), n(1)})] += 1;
    registered[keyID("Department", {n(7), n(1)})] = 5;
    EXPECT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered.at(keyID("Employee", {n(7), n(1)})), 2);
}

TEST(MWKeyGlobalIDTest, KeepsItsOwnCopiesOfNameAndKeys) {
    auto name = make<BXMutableString>("Employee");
    auto key = make<BXMutableString>("A-1");
    BXObject* keys[] = {key.get()};
    auto gid = MWKeyGlobalID::globalIDWithEntityName(name, keys, 1);
    // Taken before the sources are changed. A hash that moved afterwards would lose the identifier
    // inside any hash table that holds it.
    size_t hash = gid->hash();
    name->setString("Department");
    key->setString("B-2");
    EXPECT_EQ(gid->entityName()->utf8(), "Employee");
    EXPECT_EQ(gid->keyValues()[0]->description()->utf8(), "A-1");
    EXPECT_EQ(gid->hash(), hash);
    EXPECT_TRUE(gid->isEqual(keyID("Employee", {BXStr("A-1")})));

    auto immutableName = BXStr("Employee");
    // An immutable name cannot change under the identifier, so the test expects the very same
    // string object back and no copy. With a count of 0 the key array may be null.
    EXPECT_EQ(MWKeyGlobalID::globalIDWithEntityName(immutableName, nullptr, 0)->entityName(), immutableName.get());
}

TEST(MWKeyGlobalIDTest, AnyNumberOfKeys) {
    std::vector<Ref<BXObject>> keys;
    // Fills in the keys 0 to 149, so the last one sits at index 149. The number is large enough to
    // show up a fixed limit on keys.
    for (int i = 0; i < 150; ++i) keys.push_back(n(i));
    auto gid = keyID("Wide", keys);
    EXPECT_EQ(gid->keyCount(), 150u);
    EXPECT_EQ(gid->keyValues()[149]->description()->utf8(), "149");
    EXPECT_EQ(gid->keyValuesArray()->count(), 150u);
    // Changes nothing but the last of the 150 keys, so a comparison that stopped early would
    // wrongly report the two identifiers as equal.
    keys.back() = n(-1);
    EXPECT_FALSE(gid->isEqual(keyID("Wide", keys)));
}

TEST(MWKeyGlobalIDTest, PlainIdentifierAnswers) {
    auto gid = keyID("Employee", {n(7), nullptr});
    EXPECT_FALSE(gid->isTemporary());
    EXPECT_TRUE(gid->isFinal());
    EXPECT_EQ(gid->keyValuesArray()->objectAtIndex(1), MWNull::null());
    EXPECT_EQ(gid->description()->utf8(), "<MWKeyGlobalID Employee (7, <null>)>");
    // Copying answers the same object, which works because the identifier keeps its own copies of
    // changeable strings and does not follow later changes to them.
    EXPECT_EQ(gid->copy().get(), gid.get());
    EXPECT_EQ(gid->performSelector(BXSelectorFromString("entityName"))->description()->utf8(), "Employee");
    try {
        MWKeyGlobalID::globalIDWithEntityName(nullptr, nullptr, 0);
        ADD_FAILURE() << "no exception for a missing entity name";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXInvalidArgumentException));
    }
}

// A row of an inheritance tree has one identity at every level: the fault made from a foreign
// key (best entity known, not final), the fetched row (final) and a plain identifier of the root
// are the same object's identifier.
TEST(MWKeyGlobalIDTest, SubclassIdentifiersShareTheRootsIdentity) {
    // No sub entity is given, just a best guess. That makes the identifier not final, and
    // entityName answers the guess "Employee" while rootEntityName stays "Person".
    auto fromForeignKey = subclassID("Person", nullptr, BXStr("Employee"), {n(7)});
    auto fetched = subclassID("Person", BXStr("Manager"), BXStr("Manager"), {n(7)});
    auto plainRoot = keyID("Person", {n(7)});

    EXPECT_FALSE(fromForeignKey->isFinal());
    EXPECT_EQ(fromForeignKey->entityName()->utf8(), "Employee");
    EXPECT_EQ(fromForeignKey->rootEntityName()->utf8(), "Person");
    EXPECT_EQ(fromForeignKey->subEntityName(), nullptr);
    EXPECT_TRUE(fetched->isFinal());
    EXPECT_EQ(fetched->entityName()->utf8(), "Manager");

    // Compares all nine ordered pairs, each identifier with itself included. The casts bring the
    // two subclass identifiers to the base pointer type, as the elements of the braced list must
    // share one type.
    for (const MWKeyGlobalID* a : {static_cast<MWKeyGlobalID*>(fromForeignKey), static_cast<MWKeyGlobalID*>(fetched), plainRoot.get()})
        for (const MWKeyGlobalID* b : {static_cast<MWKeyGlobalID*>(fromForeignKey), static_cast<MWKeyGlobalID*>(fetched), plainRoot.get()}) {
            EXPECT_TRUE(a->isEqual(b)) << a->description()->utf8() << " vs " << b->description()->utf8();
            EXPECT_EQ(a->hash(), b->hash());
        }
    EXPECT_FALSE(fetched->isEqual(subclassID("Person", BXStr("Manager"), nullptr, {n(8)})));
    EXPECT_FALSE(fetched->isEqual(keyID("Manager", {n(7)})));  // another root: another identity

    // With no best name given, the sub entity serves as the best one. With neither given, as on
    // the next line, entityName falls back to the root "Person".
    EXPECT_EQ(subclassID("Person", BXStr("Manager"), nullptr, {n(7)})->bestEntityName()->utf8(), "Manager");
    EXPECT_EQ(subclassID("Person", nullptr, nullptr, {n(7)})->entityName()->utf8(), "Person");
    // The description names the root first, then the keys. It ends in "entity" for a final
    // identifier and in "best entity" for one that is still a guess.
    EXPECT_EQ(fetched->description()->utf8(), "<MWKeySubclassGlobalID Person (7) entity Manager>");
    EXPECT_EQ(fromForeignKey->description()->utf8(), "<MWKeySubclassGlobalID Person (7) best entity Employee>");
}

}  // namespace

// BXCollectionTest.cpp - arrays, dictionaries and sets: order, index upkeep, keys, none, copies.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Drives arrays, dictionaries and sets through changes, copies and failing calls, and compares
// their contents in order after the steps. texts turns an array into the descriptions of its
// elements, so one vector comparison checks both content and order; dictionaries and sets pass
// through it by way of allKeys, allValues or allObjects. expectRaises runs a call that must fail
// and checks the name of the exception. Several tests hand a collection to its own methods, or
// remove an object by a pointer the collection itself owns, where the order of reading and
// releasing matters.
std::vector<std::string> texts(const BXArray* array) {
    std::vector<std::string> out;
    for (const auto& o : *array) out.push_back(o->description()->utf8());
    return out;
}

// Only a BXException is caught here; an exception of another type leaves this helper and fails the
// whole test. The label tells apart the rows of a table that share one call site.
void expectRaises(const BXConstant& name, const std::function<void()>& f, const char* what) {
    try {
        f();
        ADD_FAILURE() << what << ": no exception";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(name)) << what << ": " << e.name()->utf8() << " " << e.what();
    }
}

// ---------------------------------------------------------------------------------------------
// Arrays

TEST(BXCollectionTest, ArrayIndexErrorsAndNone) {
    // With three elements, index 3 is the first one out of range for reading, replacing and
    // removing, while insertion accepts 3 and refuses 4.
    auto a = make<BXMutableArray>(std::initializer_list<BXObject*>{BXStr("a"), BXStr("b"), BXStr("c")});
    auto x = BXStr("x");
    // The range (2, 2) would end at 4, one past the count of 3. The wrapping row starts at
    // NotFound, where a check that merely adds start and length could overflow and accept the
    // range.
    const std::pair<const char*, std::function<void()>> rangeErrors[] = {
        {"objectAtIndex", [&] { a->objectAtIndex(3); }},
        {"insertObject", [&] { a->insertObject(x, 4); }},
        {"replaceObjectAtIndex", [&] { a->replaceObjectAtIndex(3, x); }},
        {"removeObjectAtIndex", [&] { a->removeObjectAtIndex(3); }},
        {"subarrayWithRange", [&] { a->subarrayWithRange(2, 2); }},
        {"subarrayWithRange wrapping", [&] { a->subarrayWithRange(BXArray::NotFound, 2); }},
        {"removeLastObject on empty", [&] { BXMutableArray::array()->removeLastObject(); }},
    };
    for (const auto& [what, f] : rangeErrors) expectRaises(BXRangeException, f, what);
    // The last row puts a valid object before the null one: a single null among the arguments is
    // enough to raise.
    const std::pair<const char*, std::function<void()>> noneErrors[] = {
        {"addObject", [&] { a->addObject(nullptr); }},
        {"insertObject", [&] { a->insertObject(nullptr, 0); }},
        {"replaceObjectAtIndex", [&] { a->replaceObjectAtIndex(0, nullptr); }},
        {"arrayByAddingObject", [&] { a->arrayByAddingObject(nullptr); }},
        {"arrayWithObjects", [&] { BXArray::arrayWithObjects({x, nullptr}); }},
    };
    for (const auto& [what, f] : noneErrors) expectRaises(BXInvalidArgumentException, f, what);
    // The failed calls above must not have changed the array, not even in part.
    EXPECT_EQ(texts(a), (std::vector<std::string>{"a", "b", "c"}));
    a->insertObject(x, 3);  // at the end is allowed
    EXPECT_EQ(a->subarrayWithRange(3, 1)->firstObject(), x.get());
    // Searching for none is an ordinary miss, unlike adding it, which raises.
    EXPECT_EQ(a->indexOfObject(nullptr), BXArray::NotFound);
}

TEST(BXCollectionTest, ArrayRemovesAndAppendsItsOwnObjects) {
    // The array holds the only count of "a"; removing it by a borrowed pointer must not compare
    // against a freed object while it removes the other equal ones.
    auto a = make<BXMutableArray>();
    a->addObject(make<BXString>("a"));
    a->addObject(BXStr("b"));
    a->addObject(BXStr("a"));
    a->addObject(BXStr("c"));
    // The array is a, b, a, c. Removal goes by equality, so the separate "a" at index 2 goes as
    // well as the one pointed to.
    a->removeObject(a->objectAtIndex(0));
    EXPECT_EQ(texts(a), (std::vector<std::string>{"b", "c"}));
    // The argument is the array being extended, so the append has to stop after the two original
    // elements instead of following its own growth.
    a->addObjectsFromArray(a);
    EXPECT_EQ(texts(a), (std::vector<std::string>{"b", "c", "b", "c"}));
    // Appending the array to itself stored the same "c" object at 1 and 3, so removal by identity
    // takes both.
    a->removeObjectIdenticalTo(a->objectAtIndex(1));  // both places hold the same "c"
    EXPECT_EQ(texts(a), (std::vector<std::string>{"b", "b"}));
    // Emptying the receiver before reading the argument would lose everything here, as they are
    // one array.
    a->setArray(a);
    EXPECT_EQ(a->count(), 2u);
}

TEST(BXCollectionTest, ArrayEqualityCopiesAndSorting) {
    // Numbers compare by value across their types: int 1 equals double 1.0, and double 2.0 equals
    // long long 2.
    auto numbers = BXArray::arrayWithObjects({BXNumber::numberWithInt(1), BXNumber::numberWithDouble(2.0)});
    EXPECT_TRUE(numbers->isEqual(BXArray::arrayWithObjects({BXNumber::numberWithDouble(1.0), BXNumber::numberWithLongLong(2)})));
    EXPECT_FALSE(numbers->isEqual(BXArray::arrayWithObjects({BXNumber::numberWithInt(1)})));
    // Copying an immutable array answers the same object, not a second one.
    EXPECT_EQ(numbers->copy().get(), numbers.get());

    Ref<BXMutableArray> m = BXCast<BXMutableArray>(numbers->mutableCopy());
    ASSERT_TRUE(m);
    m->addObject(BXStr("3"));
    EXPECT_EQ(numbers->count(), 2u);
    // The copy of a mutable array is an immutable snapshot: it keeps its three elements after the
    // source is emptied.
    Ref<BXObject> frozen = m->copy();
    EXPECT_FALSE(frozen->isKindOfClass(BXMutableArray::staticClass()));
    m->removeAllObjects();
    EXPECT_EQ(BXCast<BXArray>(frozen)->count(), 3u);

    auto words = BXArray::arrayWithStrings({"beta", "Alpha", "alpha", "Gamma"});
    EXPECT_EQ(texts(words->sortedArrayUsingSelector(BXSelectorFromString("caseInsensitiveCompare:"))),
              (std::vector<std::string>{"Alpha", "alpha", "beta", "Gamma"}));  // stable for equal keys
    // Capitals sort before small letters here, so "Gamma" comes ahead of "alpha"; the
    // case-insensitive order above puts it last.
    EXPECT_EQ(texts(words->sortedArrayUsingSelector(BXSelectorFromString("compare:"))),
              (std::vector<std::string>{"Alpha", "Gamma", "alpha", "beta"}));
    EXPECT_EQ(words->componentsJoinedByString(", ")->utf8(), "beta, Alpha, alpha, Gamma");
}

// ---------------------------------------------------------------------------------------------
// Dictionaries

TEST(BXCollectionTest, DictionaryKeepsInsertionOrderAndItsIndexThroughRemovals) {
    auto d = make<BXMutableDictionary>();
    for (const char* k : {"a", "b", "c", "d"}) d->setObject(BXStr(std::string("v") + k), k);
    d->setObject(BXStr("new b"), "b");  // replacing keeps the position
    EXPECT_EQ(texts(d->allKeys()), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(texts(d->allValues()), (std::vector<std::string>{"va", "new b", "vc", "vd"}));
    // Keys may be given as C strings or as string objects, and removing an absent key changes
    // nothing.
    d->removeObjectForKey("b");
    d->removeObjectForKey(BXStr("a"));
    d->removeObjectForKey("absent");
    d->setObject(BXStr("ve"), "e");
    EXPECT_EQ(texts(d->allKeys()), (std::vector<std::string>{"c", "d", "e"}));
    // Looks up each survivor and compares its value, since after removals an index could still
    // find an entry but the wrong one.
    for (const char* k : {"c", "d", "e"}) {
        ASSERT_TRUE(d->objectForKey(k)) << k;
        EXPECT_EQ(d->stringForKey(k)->utf8(), std::string("v") + k);
    }
    EXPECT_FALSE(d->objectForKey("b"));
    // Removing by the dictionary's own key object, which only the dictionary holds.
    BXObject* ownKey = d->begin()->key.get();
    d->removeObjectForKey(ownKey);
    EXPECT_EQ(texts(d->allKeys()), (std::vector<std::string>{"d", "e"}));
    EXPECT_EQ(d->stringForKey("e")->utf8(), "ve");
}

// Keys whose hashes collide in runs: removals in the middle of a run of probes must leave every
// other key of the run reachable.
TEST(BXCollectionTest, DictionaryFindsEveryKeyThroughRemovalsAmongCollidingHashes) {
    // The hash is the value modulo buckets while equality uses the value alone. With 1 bucket all
    // sixty keys share hash 0, with 3 they fall into groups of twenty, and with 64 no two hashes
    // are equal.
    class Key : public BXObject {
    public:
        Key(int value, int buckets) : value(value), buckets(buckets) {}
        bool isEqual(const BXObject* other) const override {
            // The cast gives null for a null pointer or an object of another class, so both
            // compare as unequal.
            auto k = dynamic_cast<const Key*>(other);
            return k && k->value == value;
        }
        size_t hash() const override { return static_cast<size_t>(value % buckets); }
        const int value, buckets;
    };
    for (int buckets : {1, 3, 64}) {
        auto d = make<BXMutableDictionary>();
        std::vector<Ref<Key>> keys;
        for (int i = 0; i < 60; ++i) {
            keys.push_back(make<Key>(i, buckets));
            d->setObject(BXNumber::numberWithInt(i), keys.back());
        }
        // Takes out the 30 even keys, then from the top 59, 55 and so on down to 3, another 15.
        // The 15 left are 1, 5, 9 up to 57.
        for (int i = 0; i < 60; i += 2) d->removeObjectForKey(keys[static_cast<size_t>(i)]);
        for (int i = 59; i >= 0; i -= 4) d->removeObjectForKey(keys[static_cast<size_t>(i)]);
        for (int i = 0; i < 60; ++i) {
            // Mirrors the two removal loops and must change with them. Key 57 is odd and 59 - 57 =
            // 2, so it stays; for key 55 the difference is 4, so it is gone.
            bool kept = i % 2 == 1 && (59 - i) % 4 != 0;
            BXObject* value = d->objectForKey(keys[static_cast<size_t>(i)]);
            EXPECT_EQ(value != nullptr, kept) << buckets << " buckets, key " << i;
            if (value) {
                EXPECT_EQ(static_cast<BXNumber*>(value)->intValue(), i);
            }
        }
        EXPECT_EQ(d->count(), 15u) << buckets << " buckets";
    }
}

TEST(BXCollectionTest, DictionaryAndSetKeepOrderAndIndexThroughManyRemovals) {
    // Removals leave holes that later additions squeeze out; a plain list of the keys in order
    // is the reference after every step, for the collections and for copies made with holes.
    auto d = make<BXMutableDictionary>();
    auto s = make<BXMutableSet>();
    std::vector<std::string> expected;
    // Compares both collections and their copies with the reference list, then looks up each key,
    // because the order could be right while the index is not. A failed ASSERT leaves only this
    // lambda, and the test goes on with its next step.
    auto check = [&](const char* step) {
        EXPECT_EQ(d->count(), expected.size()) << step;
        EXPECT_EQ(texts(d->allKeys()), expected) << step;
        EXPECT_EQ(texts(s->allObjects()), expected) << step;
        for (const Ref<BXObject>& copy : {d->copy(), d->mutableCopy()}) {
            ASSERT_TRUE(BXCast<BXDictionary>(copy)) << step;
            EXPECT_EQ(texts(BXCast<BXDictionary>(copy)->allKeys()), expected) << step << ", copied";
        }
        Ref<BXObject> setCopy = s->copy();
        ASSERT_TRUE(BXCast<BXSet>(setCopy)) << step;
        EXPECT_EQ(texts(BXCast<BXSet>(setCopy)->allObjects()), expected) << step << ", copied";
        for (const std::string& k : expected) {
            ASSERT_TRUE(d->stringForKey(k)) << step << ": " << k;
            EXPECT_EQ(d->stringForKey(k)->utf8(), "v" + k) << step;
            EXPECT_TRUE(s->containsObject(BXStr(k))) << step << ": " << k;
        }
    };
    // Makes the same change to the dictionary, the set and the reference list; a step that changed
    // only one of them would make every later check fail.
    auto add = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            std::string k = std::to_string(i);
            d->setObject(BXStr("v" + k), k);
            s->addObject(BXStr(k));
            expected.push_back(k);
        }
    };
    auto remove = [&](int from, int to, int step) {
        for (int i = from; i < to; i += step) {
            std::string k = std::to_string(i);
            d->removeObjectForKey(k);
            s->removeObject(BXStr(k));
            // Erasing by value keeps the order of the rest, which is what the collections must do
            // too.
            std::erase(expected, k);
        }
    };
    // Of the 40 keys, the first removal takes 14 (0, 3 up to 39) and the second 13 (1, 4 up to
    // 37). That leaves 13 keys, 2, 5 up to 38, against 27 removed.
    add(0, 40);
    remove(0, 40, 3);
    check("a third removed");
    remove(1, 40, 3);
    check("two thirds removed");
    add(40, 45);  // more holes than entries: squeezed before the first of these
    check("added after the squeeze");
    remove(40, 45, 1);
    remove(2, 40, 3);
    check("all removed");
    // An emptied set must answer none here, whatever its removals left behind.
    EXPECT_FALSE(s->anyObject());
    add(45, 50);
    check("added to an emptied collection");

    // Removing every entry while iterating visits each once, in order.
    std::vector<std::string> visited;
    for (const auto& e : *d) {
        // The text is taken before the removal, which may release the key that e refers to.
        visited.push_back(e.key->description()->utf8());
        d->removeObjectForKey(e.key.get());
    }
    for (const auto& o : *s) s->removeObject(o.get());
    // The loops did not touch expected, so it still lists 45 to 49, the keys present when the
    // iteration began.
    EXPECT_EQ(visited, expected);
    EXPECT_TRUE(d->isEmpty());
    EXPECT_EQ(s->count(), 0u);
}

TEST(BXCollectionTest, DictionaryKeysAreCopiedAndFoundByValue) {
    auto d = make<BXMutableDictionary>();
    auto key = make<BXMutableString>("k");
    d->setObject(BXStr("v"), key);
    // Changes the caller's key after it was stored. Had the dictionary kept that very object, its
    // text would no longer fit the hash it was filed under.
    key->appendString("2");
    EXPECT_TRUE(d->objectForKey("k"));
    EXPECT_FALSE(d->objectForKey("k2"));
    EXPECT_FALSE(d->begin()->key->isKindOfClass(BXMutableString::staticClass()));

    d->setObject(BXStr("one"), BXNumber::numberWithInt(1));
    // Int 1 and double 1.0 are equal, so they must also hash alike for this lookup to succeed.
    EXPECT_TRUE(d->objectForKey(BXNumber::numberWithDouble(1.0)));
    EXPECT_FALSE(d->objectForKey("1"));  // a string is not the number
    // Compares pointers: both forms of the key lead to the same stored object.
    EXPECT_EQ(d->stringForKey("k"), d->objectForKey(BXStr("k")));
    EXPECT_FALSE(d->arrayForKey("k"));  // of another class
    EXPECT_FALSE(d->objectForKey(static_cast<const BXObject*>(nullptr)));

    expectRaises(BXInvalidArgumentException, [&] { d->setObject(nullptr, "k"); }, "none value");
    expectRaises(BXInvalidArgumentException, [&] { d->setObject(BXStr("v"), static_cast<BXObject*>(nullptr)); }, "none key");
    // One value is given with no key array at all, which is refused as a difference in counts.
    expectRaises(BXInvalidArgumentException, [&] { BXDictionary::dictionaryWithObjects(BXArray::arrayWithStrings({"v"}), nullptr); },
                 "counts differ");
}

TEST(BXCollectionTest, DictionaryEqualityAndCopies) {
    auto a = BXDictionary::dictionaryWithPairs({{BXStr("x"), BXNumber::numberWithInt(1)}, {BXStr("y"), BXStr("2")}});
    auto b = BXDictionary::dictionaryWithPairs({{BXStr("y"), BXStr("2")}, {BXStr("x"), BXNumber::numberWithDouble(1.0)}});
    auto c = BXDictionary::dictionaryWithPairs({{BXStr("x"), BXNumber::numberWithInt(1)}, {BXStr("y"), BXStr("3")}});
    EXPECT_TRUE(a->isEqual(b));  // order does not matter for equality
    // Equal dictionaries need equal hashes, so the hash may depend neither on insertion order nor
    // on whether the 1 is an int or a double.
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(c));
    EXPECT_FALSE(a->isEqual(BXDictionary::dictionary()));

    Ref<BXMutableDictionary> m = BXCast<BXMutableDictionary>(a->mutableCopy());
    ASSERT_TRUE(m);
    m->setObject(BXStr("z"), "z");
    EXPECT_EQ(a->count(), 2u);
    Ref<BXObject> frozen = m->copy();
    EXPECT_FALSE(frozen->isKindOfClass(BXMutableDictionary::staticClass()));
    m->removeAllObjects();
    EXPECT_EQ(BXCast<BXDictionary>(frozen)->count(), 3u);
    EXPECT_TRUE(BXCast<BXDictionary>(frozen)->objectForKey("z"));
    m->setDictionary(BXCast<BXDictionary>(frozen));
    // Adding a dictionary to itself sets each key to the value it already has, so the entries and
    // their order stay as they were.
    m->addEntriesFromDictionary(m);
    EXPECT_EQ(texts(m->allKeys()), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(texts(m->allKeysForObject(BXStr("2"))), (std::vector<std::string>{"y"}));
}

// ---------------------------------------------------------------------------------------------
// Sets

TEST(BXCollectionTest, SetKeepsInsertionOrderAndMembershipThroughRemovals) {
    auto s = make<BXMutableSet>();
    // The second "b" is ignored and the first keeps its place, so four members remain.
    for (const char* t : {"a", "b", "c", "b", "d"}) s->addObject(BXStr(t));
    EXPECT_EQ(texts(s->allObjects()), (std::vector<std::string>{"a", "b", "c", "d"}));
    s->removeObject(BXStr("b"));
    // With "b" gone, anyObject answers "a", the first member left. Adding 1 to the remaining c and
    // d gives the list below.
    s->removeObject(s->anyObject());  // by a pointer only the set holds
    s->addObject(BXNumber::numberWithInt(1));
    s->addObject(BXNumber::numberWithDouble(1.0));  // equal to 1: not added
    EXPECT_EQ(texts(s->allObjects()), (std::vector<std::string>{"c", "d", "1"}));
    for (const char* t : {"c", "d"}) EXPECT_TRUE(s->containsObject(BXStr(t))) << t;
    EXPECT_FALSE(s->containsObject(BXStr("a")));
    EXPECT_TRUE(s->member(BXNumber::numberWithLongLong(1)));
    // Asking for none answers false, while adding it raises.
    EXPECT_FALSE(s->containsObject(nullptr));
    expectRaises(BXInvalidArgumentException, [&] { s->addObject(nullptr); }, "none member");
}

TEST(BXCollectionTest, SetAlgebraEqualityAndCopies) {
    auto abc = BXSet::setWithArray(BXArray::arrayWithStrings({"a", "b", "c"}));
    auto cba = BXSet::setWithArray(BXArray::arrayWithStrings({"c", "b", "a"}));
    auto ab = BXSet::setWithArray(BXArray::arrayWithStrings({"a", "b"}));
    EXPECT_TRUE(abc->isEqual(cba));
    EXPECT_FALSE(abc->isEqual(ab));
    EXPECT_TRUE(ab->isSubsetOfSet(abc));
    EXPECT_FALSE(abc->isSubsetOfSet(ab));
    EXPECT_TRUE(ab->intersectsSet(abc));
    EXPECT_FALSE(ab->intersectsSet(BXSet::setWithArray(BXArray::arrayWithStrings({"z"}))));

    Ref<BXMutableSet> m = BXCast<BXMutableSet>(abc->mutableCopy());
    ASSERT_TRUE(m);
    // From a, b, c this leaves c. The union then appends only what is missing, in the argument's
    // order: b, then a.
    m->minusSet(ab);
    EXPECT_EQ(texts(m->allObjects()), (std::vector<std::string>{"c"}));
    m->unionSet(cba);
    EXPECT_EQ(texts(m->allObjects()), (std::vector<std::string>{"c", "b", "a"}));
    // The intersection keeps the receiver's order, b before a, although ab lists them the other
    // way round.
    m->intersectSet(ab);
    EXPECT_EQ(texts(m->allObjects()), (std::vector<std::string>{"b", "a"}));
    // Union and intersection with itself must leave the two members in place, even though the
    // argument is the set being changed.
    m->unionSet(m);
    m->intersectSet(m);
    EXPECT_EQ(m->count(), 2u);
    Ref<BXObject> frozen = m->copy();
    // Here the argument shrinks along with the receiver, and the set must still end up empty. The
    // frozen copy was taken before and keeps both members.
    m->minusSet(m);
    EXPECT_EQ(m->count(), 0u);
    EXPECT_TRUE(frozen->isEqual(ab));
    EXPECT_FALSE(frozen->isKindOfClass(BXMutableSet::staticClass()));
    EXPECT_EQ(abc->count(), 3u);
}

TEST(BXArrayRangeTest, NoneIteratesNothingAndEachAnswersTypedElements) {
    // An empty handle and a null pointer each behave as an array without elements, so callers can
    // loop without a check first.
    Ref<BXArray> none;
    BXMutableArray* noPointer = nullptr;
    int visited = 0;
    for ([[maybe_unused]] const Ref<BXObject>& element : none) ++visited;
    for ([[maybe_unused]] const Ref<BXObject>& element : noPointer) ++visited;
    for ([[maybe_unused]] BXString* element : BXEach<BXString>(none)) ++visited;
    EXPECT_EQ(visited, 0);

    // A temporary array stays alive for the whole loop; handles and pointers iterate in order.
    std::string joined;
    for (BXString* text : BXEach<BXString>(BXArray::arrayWithStrings({"a", "b", "c"}))) joined += text->utf8();
    Ref<BXMutableArray> mutableArray = BXMutableArray::array();
    mutableArray->addObject(BXStr("d"));
    for (const Ref<BXObject>& element : mutableArray) joined += static_cast<BXString*>(element.get())->utf8();
    for (const Ref<BXObject>& element : static_cast<BXArray*>(mutableArray.get()))
        joined += static_cast<BXString*>(element.get())->utf8();
    // Without a type argument the elements come as BXObject pointers. The single "d" adds an "s",
    // after "abc" from the temporary and one "d" from each of the two loops above.
    for (BXObject* element : BXEach(mutableArray.get())) joined += element->className() == "BXString" ? "s" : "?";
    EXPECT_EQ(joined, "abcdds");
}

}  // namespace

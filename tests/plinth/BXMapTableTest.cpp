// BXMapTableTest.cpp - keys by address, insertion order, ownership and removal that reenters.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs a function when it goes away.
class Sentinel : public BXObject {
public:
    explicit Sentinel(std::function<void()> onDestroy = {}) : onDestroy(std::move(onDestroy)) {}
    ~Sentinel() override {
        // Calling an empty std::function throws, which in a destructor would end the program, so a
        // Sentinel made without a function must skip the call.
        if (onDestroy) onDestroy();
    }
    std::function<void()> onDestroy;
};

TEST(BXMapTableTest, ComparesKeysByAddressAndKeepsInsertionOrder) {
    auto table = BXMapTable::mapTable();
    auto a1 = BXStr("a"), a2 = BXStr("a"), b = BXStr("b");
    table->setObject(BXStr("first"), a1);
    table->setObject(BXStr("second"), a2);  // equal, but another key
    table->setObject(BXStr("third"), b);
    table->setObject(BXStr("FIRST"), a1);   // replaces, keeps its place
    EXPECT_EQ(table->count(), 3u);
    EXPECT_EQ(table->objectForKey(a2)->description()->utf8(), "second");
    // The fresh "a" is equal to a1 and a2 but has its own address, so nothing is found.
    EXPECT_EQ(table->objectForKey(BXStr("a")), nullptr);
    EXPECT_EQ(table->allValues()->componentsJoinedByString(",")->utf8(), "FIRST,second,third");
    table->removeObjectForKey(a1);
    // Removing an absent key changes nothing: two entries remain after both calls.
    table->removeObjectForKey(a1);
    EXPECT_EQ(table->allKeys()->count(), 2u);
    EXPECT_EQ(table->allKeys()->objectAtIndex(0), a2.get());
    size_t visited = 0;
    for (const auto& entry : *table) visited += entry.key.get() == a2.get() || entry.key.get() == b.get();
    EXPECT_EQ(visited, 2u);
    // The object comes first and the key second, so this line tests a null object and the next a
    // null key.
    EXPECT_THROW(table->setObject(nullptr, b), BXException);
    EXPECT_THROW(table->setObject(b, nullptr), BXException);
}

TEST(BXMapTableTest, RetainsKeysAndValuesOnlyWhenAsked) {
    using enum BXTableOwnership;
    struct {
        BXTableOwnership keys, values;
    } cases[] = {{Retain, Retain}, {Retain, Borrow}, {Borrow, Retain}, {Borrow, Borrow}};
    for (const auto& c : cases) {
        auto key = make<Sentinel>(), value = make<Sentinel>(), other = make<Sentinel>();
        {
            auto table = BXMapTable::mapTable(c.keys, c.values);
            table->setObject(value, key);
            // The local Ref accounts for one count, and a table that retains adds the second.
            EXPECT_EQ(key->retainCount(), c.keys == Retain ? 2u : 1u);
            EXPECT_EQ(value->retainCount(), c.values == Retain ? 2u : 1u);
            table->setObject(other, key);  // the replaced value is let go
            EXPECT_EQ(value->retainCount(), 1u);
            EXPECT_EQ(other->retainCount(), c.values == Retain ? 2u : 1u);
        }
        // The table is gone here. A count of 1 shows that it gave back what it retained and
        // released nothing that it had merely borrowed.
        EXPECT_EQ(key->retainCount(), 1u);
        EXPECT_EQ(other->retainCount(), 1u);
    }
}

TEST(BXMapTableTest, RemovalThatReentersTheTableIsSafe) {
    auto table = BXMapTable::mapTable();
    auto k1 = BXStr("k1"), k2 = BXStr("k2"), k3 = BXStr("k3");
    // Letting go of the first value removes the second entry and adds a third.
    table->setObject(make<Sentinel>([&] {
        table->removeObjectForKey(k2);
        table->setObject(BXStr("late"), k3);
    }), k1);
    table->setObject(BXStr("v2"), k2);
    // Drops the Sentinel while the table is being changed. Its function removes k2 and stores
    // "late" under k3, so of the entries k1 and k2 none is left and the count is 1.
    table->removeObjectForKey(k1);
    EXPECT_EQ(table->count(), 1u);
    EXPECT_EQ(table->objectForKey(k3)->description()->utf8(), "late");
    table->setObject(make<Sentinel>([&] { table->removeObjectForKey(k3); }), k1);
    // The table holds k3 and then k1. Letting go of the k1 value asks for k3 to be removed in the
    // middle of the clearing, and the table must still end empty.
    table->removeAllObjects();
    EXPECT_EQ(table->count(), 0u);
}

}  // namespace

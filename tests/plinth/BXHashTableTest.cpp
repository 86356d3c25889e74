// BXHashTableTest.cpp - membership by address, insertion order and ownership.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

namespace {

// Checks that a hash table tells members apart by address, keeps them in insertion order and holds
// counts on them only if asked. Strings with equal text serve as distinct members, and retain
// counts show who owns what.
TEST(BXHashTableTest, HoldsMembersByAddressInInsertionOrder) {
    auto table = BXHashTable::hashTable();
    auto a1 = BXStr("a"), a2 = BXStr("a"), b = BXStr("b");
    table->addObject(b);
    table->addObject(a1);
    table->addObject(a2);
    table->addObject(b);  // already a member
    EXPECT_EQ(table->count(), 3u);
    EXPECT_TRUE(table->containsObject(a2));
    EXPECT_FALSE(table->containsObject(BXStr("a")));
    EXPECT_EQ(table->description()->utf8(), "(b, a, a)");
    table->removeObject(a1);
    std::vector<BXObject*> members(table->begin(), table->end());
    EXPECT_EQ(members, (std::vector<BXObject*>{b.get(), a2.get()}));
    EXPECT_THROW(table->addObject(nullptr), BXException);
}

TEST(BXHashTableTest, RetainsMembersOnlyWhenAsked) {
    for (BXTableOwnership ownership : {BXTableOwnership::Retain, BXTableOwnership::Borrow}) {
        auto member = BXStr("member");
        auto table = BXHashTable::hashTable(ownership);
        table->addObject(member);
        // The test's own Ref is one count; a retaining table adds a second, a borrowing one none.
        EXPECT_EQ(member->retainCount(), ownership == BXTableOwnership::Retain ? 2u : 1u);
        table->removeAllObjects();
        EXPECT_EQ(member->retainCount(), 1u);
        table->addObject(member);
        // Dropping the table while it still has a member must give back the same count as
        // removeAllObjects.
        table = nullptr;
        EXPECT_EQ(member->retainCount(), 1u);
    }
}

}  // namespace

// BXDictionaryLookupTest.cpp - lookups never change the counts of the key they are given.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

namespace {

TEST(BXDictionaryLookupTest, LookupWithAnUnownedKeyLeavesItAlive) {
    auto d = make<BXMutableDictionary>();
    d->setObject(BXStr("v"), "k");
    BXString* unowned = new BXString("k");  // nobody holds a count yet
    EXPECT_TRUE(d->objectForKey(unowned));
    d->removeObjectForKey(unowned);
    EXPECT_EQ(unowned->retainCount(), 0u);
    EXPECT_EQ(d->count(), 0u);
    Ref<BXString> owner(unowned);  // frees it at the end of the scope
}

}  // namespace

// MWCheapCopyArrayTest.cpp - copies of relationship arrays are shared until the contents change.
#include "control/MWControl.h"

#include <gtest/gtest.h>

namespace {

TEST(MWCheapCopyArrayTest, CopyIsSharedUntilTheArrayChanges) {
    auto a = BXStr("a");
    auto b = BXStr("b");
    auto array = make<MWCheapCopyMutableArray>(std::initializer_list<BXObject*>{a, b});
    Ref<BXArray> first = array->shallowCopy();
    EXPECT_TRUE(first->isKindOfClass(MWCheapCopyArray::staticClass()));
    EXPECT_EQ(array->shallowCopy().get(), first.get());
    EXPECT_EQ(array->copy().get(), first.get());

    array->addObject(BXStr("c"));
    Ref<BXArray> second = array->shallowCopy();
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(first->count(), 2u);  // the earlier copy is a snapshot
    EXPECT_EQ(second->count(), 3u);

    // Replacing an element by an equal but distinct object is a change too.
    array->replaceObjectAtIndex(0, BXStr("a"));
    EXPECT_NE(array->shallowCopy().get(), second.get());
    array->mutableStorage().pop_back();  // edits in place are noticed as well
    EXPECT_EQ(array->shallowCopy()->count(), 2u);
}

TEST(MWCheapCopyArrayTest, SnapshotsTurnBackIntoArraysWithoutCopying) {
    auto lazy = make<MWCheapCopyArray>();
    auto array = make<MWCheapCopyMutableArray>();
    array->_setCopy(lazy);
    lazy->initWithArray(array);  // both empty: the handed copy is answered
    EXPECT_EQ(array->shallowCopy().get(), lazy.get());

    auto x = BXStr("x");
    auto snapshot = make<MWCheapCopyArray>(std::initializer_list<BXObject*>{x});
    EXPECT_EQ(snapshot->shallowCopy().get(), snapshot.get());
    Ref<MWCheapCopyMutableArray> reverted = snapshot->_mutableCopyFromSnapshot();
    EXPECT_EQ(reverted->objectAtIndex(0), x.get());
    EXPECT_EQ(reverted->shallowCopy().get(), snapshot.get());
    Ref<BXObject> viaName = snapshot->performSelector(BXSelectorFromString("_mutableCopyFromSnapshot"));
    EXPECT_TRUE(viaName->isKindOfClass(MWCheapCopyMutableArray::staticClass()));
}

}  // namespace

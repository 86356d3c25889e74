// MWNullTest.cpp - the shared null value.
#include "control/MWControl.h"

#include <gtest/gtest.h>

namespace {

TEST(MWNullTest, OneSharedInstanceThatSurvivesEveryCount) {
    MWNull* n = MWNull::null();
    {
        Ref<BXObject> a = n;
        Ref<BXObject> b = n;
    }
    EXPECT_EQ(MWNull::null(), n);
    EXPECT_TRUE(n->isEqual(MWNull::null()));
    EXPECT_FALSE(n->isEqual(BXStr("")));
    EXPECT_TRUE(MWIsNull(nullptr));
    EXPECT_TRUE(MWIsNull(n));
    EXPECT_EQ(BXClassFromString("MWNull"), MWNull::staticClass());
    EXPECT_FALSE(MWNull::staticClass()->canAlloc());
    auto d = make<BXMutableDictionary>();
    d->setObject(n, "k");
    EXPECT_EQ(d->objectForKey("k"), n);
}

}  // namespace

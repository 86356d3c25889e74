// MWNullTest.cpp - the shared null value.
#include "control/MWControl.h"

#include <gtest/gtest.h>

namespace {

// Checks that the null value is one object that outlives the references taken to it and cannot be
// allocated anew, and that collections hold it like an ordinary value and print it without quotes.
TEST(MWNullTest, OneSharedInstanceThatSurvivesEveryCount) {
    MWNull* n = MWNull::null();
    {
        Ref<BXObject> a = n;
        Ref<BXObject> b = n;
    }
    EXPECT_EQ(MWNull::null(), n);
    EXPECT_TRUE(n->isEqual(MWNull::null()));
    EXPECT_FALSE(n->isEqual(BXStr("")));
    // A null pointer and the null object both count as null here, while the empty string above is
    // not equal to it.
    EXPECT_TRUE(MWIsNull(nullptr));
    EXPECT_TRUE(MWIsNull(n));
    EXPECT_EQ(BXClassFromString("MWNull"), MWNull::staticClass());
    EXPECT_FALSE(MWNull::staticClass()->canAlloc());
    auto d = make<BXMutableDictionary>();
    d->setObject(n, "k");
    EXPECT_EQ(d->objectForKey("k"), n);
}

TEST(MWNullTest, ShowsUnquotedInCollectionDescriptions) {
    // Apart from the string "<null>", which stays quoted; a file keeps it quoted so that it reads back.
    MWNull* n = MWNull::null();
    Ref<BXArray> list = BXArray::arrayWithObjects({n, BXStr("<null>")});
    auto row = BXMutableDictionary::dictionary();
    row->setObject(n, "manager");
    row->setObject(list, "list");
    EXPECT_EQ(list->description()->utf8(), "(<null>, \"<null>\")");
    EXPECT_EQ(row->description()->utf8(), "{\n    manager = <null>;\n    list = (<null>, \"<null>\");\n}");
    EXPECT_EQ(BXSet::setWithObjects({n})->description()->utf8(), "(<null>)");
    // The property list text writes both elements alike, whereas the description keeps them apart.
    EXPECT_EQ(BXPropertyListText(list), "(\"<null>\", \"<null>\")");
}

}  // namespace

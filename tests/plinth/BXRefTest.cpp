// BXRefTest.cpp - the owning handle: counts through copies, moves, assignment, adopt and leak.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

namespace {

class Tracked : public BXObject {
    BX_CLASS(Tracked, BXObject)
    explicit Tracked(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~Tracked() override {
        if (destroyed) ++*destroyed;
    }
    int* destroyed;
};
BX_DEFINE_CLASS(Tracked, BXObject)

TEST(BXRefTest, CountsFollowCopiesMovesAndAssignments) {
    int destroyed = 0;
    {
        Ref<Tracked> a = make<Tracked>(&destroyed);
        Tracked* raw = a.get();
        Ref<BXObject> b(a);  // converting copy
        EXPECT_EQ(raw->retainCount(), 2u);
        Ref<BXObject> c(std::move(b));  // move: no count change, source empty
        EXPECT_EQ(raw->retainCount(), 2u);
        EXPECT_FALSE(b);
        c = nullptr;
        EXPECT_EQ(raw->retainCount(), 1u);

        Ref<Tracked>& alias = a;
        a = alias;  // self-assignment keeps the object
        a = a.get();
        a = std::move(alias);
        ASSERT_EQ(a.get(), raw);
        EXPECT_EQ(raw->retainCount(), 1u);

        Ref<BXObject> d = a;
        d = make<Tracked>(&destroyed);  // replacing releases the old object (still owned by a)
        EXPECT_EQ(raw->retainCount(), 1u);
        Ref<BXObject>& sameHandle = d;
        d = sameHandle;
        EXPECT_EQ(destroyed, 0);
        d = nullptr;
        EXPECT_EQ(destroyed, 1);

        Ref<Tracked> e;
        e.swap(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(e.get(), raw);
        EXPECT_TRUE(e == raw);  // compares as the pointer
    }
    EXPECT_EQ(destroyed, 2);
}

// Registers itself in a holder while it is being made, as an object handing itself out would.
class SelfRegistering : public Tracked {
    BX_CLASS(SelfRegistering, Tracked)
    SelfRegistering(BXMutableArray* holder, int* destroyed) : Tracked(destroyed) { holder->addObject(this); }
};
BX_DEFINE_CLASS(SelfRegistering, Tracked)

TEST(BXRefTest, MakeStoresTheFirstCountAndKeepsCountsTheConstructorTook) {
    int destroyed = 0;
    Ref<Tracked> made = make<Tracked>(&destroyed);
    EXPECT_EQ(made->retainCount(), 1u);
    made = nullptr;
    EXPECT_EQ(destroyed, 1);

    auto holder = make<BXMutableArray>();
    Ref<SelfRegistering> registered = make<SelfRegistering>(holder.get(), &destroyed);
    EXPECT_EQ(registered->retainCount(), 2u);
    registered = nullptr;
    EXPECT_EQ(destroyed, 1);  // the holder still owns it
    holder->removeAllObjects();
    EXPECT_EQ(destroyed, 2);
}

TEST(BXRefTest, LeakAndAdoptHandOverTheCount) {
    int destroyed = 0;
    Tracked* raw = make<Tracked>(&destroyed).leak();
    EXPECT_EQ(raw->retainCount(), 1u);
    {
        Ref<Tracked> owner = Ref<Tracked>::adopt(raw);
        EXPECT_EQ(raw->retainCount(), 1u);
    }
    EXPECT_EQ(destroyed, 1);
    // The last owner may be the object's own field: releasing it must not touch the handle again.
    auto holder = make<BXMutableArray>();
    holder->addObject(make<Tracked>(&destroyed));
    Ref<BXObject> last = holder;
    holder = nullptr;
    last = nullptr;
    EXPECT_EQ(destroyed, 2);
}

TEST(BXRefTest, CastsAnswerNoneForOtherClasses) {
    Ref<BXObject> s = BXStr("x");
    EXPECT_TRUE(BXCast<BXString>(s));
    EXPECT_FALSE(BXCast<BXNumber>(s));
    EXPECT_FALSE(BXCast<BXString>(static_cast<BXObject*>(nullptr)));
    EXPECT_TRUE(BXEqualObjects(nullptr, nullptr));
    EXPECT_FALSE(BXEqualObjects(s, nullptr));
    EXPECT_TRUE(BXEqualObjects(s, BXStr("x")));
}

}  // namespace

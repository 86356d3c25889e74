// BXWeakTest.cpp - weak references: loads while the target is owned, none once it goes, never
// a revival from inside the target's destruction.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

namespace {

class Target : public BXObject {
    BX_CLASS(Target, BXObject)
    Target() = default;
    // What a load of `watch` answered while this object was being destroyed.
    ~Target() override {
        if (watch) revivedInDestructor = static_cast<bool>(watch->load());
    }
    BXWeak<Target>* watch = nullptr;
    static inline bool revivedInDestructor = false;
};
BX_DEFINE_CLASS(Target, BXObject)

TEST(BXWeakTest, LoadsWhileOwnedAndAnswersNoneOnceTheLastCountGoes) {
    Ref<Target> target = make<Target>();
    BXWeak<Target> weak(target);
    BXWeak<Target> copy = weak;
    BXWeak<BXObject> other(target.get());  // a second weak reference shares the entry
    EXPECT_EQ(target->retainCount(), 1u);  // weak references take no count

    Ref<Target> loaded = weak.load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded.get(), target.get());
    EXPECT_EQ(target->retainCount(), 2u);
    EXPECT_TRUE(other.refersTo(target));
    EXPECT_FALSE(other.refersTo(loaded->description()));

    target = nullptr;  // the loaded Ref still owns it
    EXPECT_FALSE(weak.isCleared());
    loaded = nullptr;
    for (const BXWeak<Target>* w : {&weak, &copy}) {
        EXPECT_TRUE(w->isCleared());
        EXPECT_FALSE(w->load());
    }
    EXPECT_FALSE(other.load());

    BXWeak<Target> moved = std::move(copy);
    EXPECT_FALSE(moved.load());
    BXWeak<Target> none;
    EXPECT_TRUE(none.isCleared());
    EXPECT_FALSE(none.load());
    EXPECT_FALSE(none.refersTo(nullptr));
}

TEST(BXWeakTest, ObjectBeingDestroyedIsNeverRevived) {
    Target::revivedInDestructor = true;
    Ref<Target> target = make<Target>();
    BXWeak<Target> weak(target);
    target->watch = &weak;
    target = nullptr;
    EXPECT_FALSE(Target::revivedInDestructor);
    EXPECT_FALSE(weak.load());
}

TEST(BXWeakTest, ReassigningAndDroppingWeakReferencesKeepsTargetsIndependent) {
    Ref<Target> first = make<Target>();
    Ref<Target> second = make<Target>();
    BXWeak<Target> weak(first);
    {
        BXWeak<Target> transient(second);
    }  // the last weak reference to `second` is gone: its entry is dropped
    weak = second;
    EXPECT_TRUE(weak.refersTo(second));
    first = nullptr;
    ASSERT_TRUE(weak.load());
    EXPECT_EQ(weak.load().get(), second.get());
    weak = nullptr;
    EXPECT_FALSE(weak.load());
    EXPECT_EQ(second->retainCount(), 1u);
}

}  // namespace

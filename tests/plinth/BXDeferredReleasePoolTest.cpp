// BXDeferredReleasePoolTest.cpp - deferred objects live until the innermost pool ends.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

// Counts its destruction; defers the release of its child when it goes.
class Tracked : public BXObject {
public:
    explicit Tracked(int* destroyed, Ref<BXObject> child = nullptr) : destroyed(destroyed), child(std::move(child)) {}
    ~Tracked() override {
        ++*destroyed;
        BXDeferRelease(child.get());
    }
    int* destroyed;
    Ref<BXObject> child;
};

TEST(BXDeferredReleasePoolTest, KeepsObjectsUntilTheInnermostPoolEnds) {
    int destroyed = 0;
    BXDeferredReleasePool outer;
    {
        BXDeferredReleasePool inner;
        EXPECT_EQ(BXDeferredReleasePool::currentPool(), &inner);
        Ref<Tracked> held = make<Tracked>(&destroyed);
        Tracked* borrowed = BXDeferRelease(held.get());
        held = nullptr;  // the last owner lets go; the pool keeps it alive
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(borrowed->retainCount(), 1u);
        EXPECT_EQ(inner.count(), 1u);
        EXPECT_EQ(outer.count(), 0u);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(BXDeferredReleasePool::currentPool(), &outer);
}

TEST(BXDeferredReleasePoolTest, APoolEndedOutOfOrderLeavesTheOthersChained) {
    int destroyed = 0;
    BXDeferredReleasePool outer;
    auto middle = std::make_unique<BXDeferredReleasePool>();
    {
        BXDeferredReleasePool inner;
        middle.reset();  // ends while a pool it encloses is still open
        EXPECT_EQ(BXDeferredReleasePool::currentPool(), &inner);
        BXDeferRelease(make<Tracked>(&destroyed).get());
        EXPECT_EQ(inner.count(), 1u);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(BXDeferredReleasePool::currentPool(), &outer);
}

TEST(BXDeferredReleasePoolTest, ReleasesObjectsDeferredWhileItDrains) {
    int destroyed = 0;
    {
        BXDeferredReleasePool pool;
        // The parent defers its child as it goes, so the child outlives it within the pool.
        BXDeferRelease(make<Tracked>(&destroyed, make<Tracked>(&destroyed)).get());
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(BXDeferredReleasePoolTest, OutsideEveryPoolObjectsLiveUntilTheirThreadEnds) {
    int destroyed = 0;
    std::thread worker([&] {
        EXPECT_EQ(BXDeferredReleasePool::currentPool(), nullptr);
        // The child is deferred only as the thread ends and its parent goes; it goes too.
        BXDeferRelease(make<Tracked>(&destroyed, make<Tracked>(&destroyed)).get());
        EXPECT_EQ(destroyed, 0);
    });
    worker.join();
    EXPECT_EQ(destroyed, 2);
}

}  // namespace

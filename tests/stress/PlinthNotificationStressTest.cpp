// PlinthNotificationStressTest.cpp - notifications posted on one thread while other threads add,
// remove and destroy their observers.
#include "StressThreads.h"

#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> liveListeners{0};

// Counts what it hears; removes itself from its center as it goes away, the usual pattern.
class Listener : public BXObject {
    BX_CLASS(Listener, BXObject)
    Listener() = default;
    explicit Listener(BXNotificationCenter* center) : center(center) { liveListeners.fetch_add(1); }
    ~Listener() override {
        if (center) center->removeObserver(this);
        alive = false;
        liveListeners.fetch_sub(1);
    }
    void heard(BXNotification*) {
        EXPECT_TRUE(alive);  // never called once its destruction has begun
        ++count;
    }
    BXNotificationCenter* center = nullptr;
    bool alive = true;
    int count = 0;
};
BX_DEFINE_CLASS(Listener, BXObject)

TEST(PlinthNotificationStressTest, PostsWhileOtherThreadsRemoveAndDestroyTheirObservers) {
    static const bool registered = [] {
        Listener::staticClass()->addMethod("heard:", BXMethod(&Listener::heard));
        return true;
    }();
    ASSERT_TRUE(registered);
    auto center = make<BXNotificationCenter>();
    auto name = BXStr("StressEvent");
    BXSelector heard = BXSelectorFromString("heard:");
    constexpr int Rounds = 400;
    auto churn = [&](int c) {
        for (int i = 0; i < Rounds; ++i) {
            auto listener = make<Listener>(center.get());
            center->addObserver(listener, heard, (i % 2) ? name.get() : nullptr, nullptr);
            // Alternately removed before the release, and removed by the destructor.
            if ((i + c) % 2) center->removeObserver(listener);
            listener = nullptr;
        }
    };
    EXPECT_GT(runAlongside(3, churn, [&] { center->postNotificationName(name, nullptr); }), 0);
    EXPECT_EQ(liveListeners.load(), 0);
}

}  // namespace

// ControlObserverLifetimeStressTest.cpp - change announcements on one thread while other threads
// register observers and destroy them, and observed objects that go away.
#include "StressThreads.h"

#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> liveWatchers{0};

// Removes itself from what it watches as it goes away.
class Watcher : public BXObject {
    BX_CLASS(Watcher, BXObject)
    Watcher() = default;
    explicit Watcher(BXObject* watched) : watched(watched) { liveWatchers.fetch_add(1); }
    ~Watcher() override {
        if (watched) MWObserverCenter::removeObserver(this, watched);
        alive = false;
        liveWatchers.fetch_sub(1);
    }
    void objectWillChange(BXObject*) {
        EXPECT_TRUE(alive);  // never told once its destruction has begun
        ++heard;
    }
    BXObject* watched = nullptr;
    bool alive = true;
    int heard = 0;
};
BX_DEFINE_CLASS(Watcher, BXObject)

TEST(ControlObserverLifetimeStressTest, AnnouncesWhileOtherThreadsDestroyObserversAndObservedObjects) {
    static const bool registered = [] {
        Watcher::staticClass()->addMethod("objectWillChange:", BXMethod(&Watcher::objectWillChange));
        return true;
    }();
    ASSERT_TRUE(registered);
    auto subject = make<BXObject>();
    constexpr int Rounds = 400;
    auto churn = [&](int) {
        for (int i = 0; i < Rounds; ++i) {
            auto watcher = make<Watcher>(subject.get());
            MWObserverCenter::addObserver(watcher, subject);
            // An observed object that goes away without its observers removing themselves.
            auto transient = make<BXObject>();
            MWObserverCenter::addObserver(watcher, transient);
            transient = nullptr;
            watcher = nullptr;
        }
    };
    EXPECT_GT(runAlongside(3, churn, [&] { willChange(subject); }), 0);
    EXPECT_EQ(liveWatchers.load(), 0);
    EXPECT_TRUE(MWObserverCenter::observersForObject(subject)->isEmpty());
}

}  // namespace

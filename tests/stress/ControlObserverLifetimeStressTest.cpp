// ControlObserverLifetimeStressTest.cpp - change announcements on one thread while other threads
// register observers and destroy them, and observed objects that go away.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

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
    constexpr int Churners = 3;
    constexpr int Rounds = 400;
    std::atomic<int> churning{Churners};
    std::latch start(Churners + 1);
    std::vector<std::thread> churners;
    for (int c = 0; c < Churners; ++c)
        churners.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < Rounds; ++i) {
                auto watcher = make<Watcher>(subject.get());
                MWObserverCenter::addObserver(watcher, subject);
                // An observed object that goes away without its observers removing themselves.
                auto transient = make<BXObject>();
                MWObserverCenter::addObserver(watcher, transient);
                transient = nullptr;
                watcher = nullptr;
            }
            churning.fetch_sub(1, std::memory_order_release);
        });
    start.arrive_and_wait();
    long announcements = 0;
    do {
        willChange(subject);
        ++announcements;
    } while (churning.load(std::memory_order_acquire) > 0);
    for (auto& t : churners) t.join();
    EXPECT_GT(announcements, 0);
    EXPECT_EQ(liveWatchers.load(), 0);
    EXPECT_TRUE(MWObserverCenter::observersForObject(subject)->isEmpty());
}

}  // namespace

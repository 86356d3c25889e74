// PlinthNotificationStressTest.cpp - notifications posted on one thread while other threads add,
// remove and destroy their observers.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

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
    constexpr int Churners = 3;
    constexpr int Rounds = 400;
    std::atomic<int> churning{Churners};
    std::latch start(Churners + 1);
    std::vector<std::thread> churners;
    for (int c = 0; c < Churners; ++c)
        churners.emplace_back([&, c] {
            start.arrive_and_wait();
            for (int i = 0; i < Rounds; ++i) {
                auto listener = make<Listener>(center.get());
                center->addObserver(listener, heard, (i % 2) ? name.get() : nullptr, nullptr);
                // Alternately removed before the release, and removed by the destructor.
                if ((i + c) % 2) center->removeObserver(listener);
                listener = nullptr;
            }
            churning.fetch_sub(1, std::memory_order_release);
        });
    start.arrive_and_wait();
    long posts = 0;
    do {
        center->postNotificationName(name, nullptr);
        ++posts;
    } while (churning.load(std::memory_order_acquire) > 0);
    for (auto& t : churners) t.join();
    EXPECT_GT(posts, 0);
    EXPECT_EQ(liveListeners.load(), 0);
}

}  // namespace

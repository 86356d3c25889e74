// ControlObserverSuppressionStressTest.cpp - suppression of observer notification is per thread.
//
// A thread that builds objects suppresses notification for its own changes only: while it holds
// a suppression guard, another thread's announcements still reach their observers.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

namespace {

// Counts what it is told; safe to tell from several threads.
class CountingObserver : public BXObject {
    BX_CLASS(CountingObserver, BXObject)
    std::atomic<int> heard{0};
    void objectWillChange(BXObject*) { heard.fetch_add(1, std::memory_order_relaxed); }
    static void registerOperations() {
        static std::once_flag once;
        std::call_once(once, [] {
            staticClass()->addMethod("objectWillChange:", BXMethod(&CountingObserver::objectWillChange));
        });
    }
};
BX_DEFINE_CLASS(CountingObserver, BXObject)

constexpr int rounds = 2000;

TEST(ControlObserverSuppressionStressTest, ASuppressedThreadDoesNotSilenceAnother) {
    CountingObserver::registerOperations();
    auto quietObserver = make<CountingObserver>(), loudObserver = make<CountingObserver>();
    auto quiet = make<BXObject>(), loud = make<BXObject>();
    MWObserverCenter::addObserver(quietObserver, quiet);
    MWObserverCenter::addObserver(loudObserver, loud);

    // The suppressed thread keeps its guard until the other thread has announced every change.
    std::latch suppressed(1), announced(1);
    std::thread builder([&] {
        MWObserverSuppressionGuard guard;
        suppressed.count_down();
        for (int i = 0; i < rounds; ++i) willChange(quiet);
        announced.wait();
        EXPECT_EQ(MWObserverCenter::observerNotificationSuppressCount(), 1u);
    });
    std::thread editor([&] {
        suppressed.wait();
        EXPECT_EQ(MWObserverCenter::observerNotificationSuppressCount(), 0u);
        for (int i = 0; i < rounds; ++i) willChange(loud);
        announced.count_down();
    });
    builder.join();
    editor.join();

    EXPECT_EQ(quietObserver->heard.load(), 0);
    EXPECT_EQ(loudObserver->heard.load(), rounds);
    EXPECT_EQ(MWObserverCenter::observerNotificationSuppressCount(), 0u);
    MWObserverCenter::removeObserver(quietObserver, quiet);
    MWObserverCenter::removeObserver(loudObserver, loud);
}

}  // namespace

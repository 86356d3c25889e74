// ControlDelayedObserverQueueStressTest.cpp - one delayed-observer queue used from several threads.
//
// Threads queue their observers and ask the shared queue to notify, while the calling thread
// queues observers that it drops at once, so that the queue meets observers going away while
// others tell theirs (the thread sanitizer build sees any race or use after the end). Every
// observer is told at least once and never more often than it was queued.
#include "StressThreads.h"

#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

namespace {

class CountingDelayedObserver : public MWDelayedObserver {
    BX_CLASS(CountingDelayedObserver, MWDelayedObserver)
    MWDelayedObserverQueue* queue = nullptr;
    MWObserverPriority rank = MWObserverPriorityThird;
    std::atomic<int> told{0};
    MWObserverPriority priority() const override { return rank; }
    MWDelayedObserverQueue* observerQueue() const override { return queue; }
    void subjectChanged() override { told.fetch_add(1, std::memory_order_relaxed); }
};
BX_DEFINE_CLASS(CountingDelayedObserver, MWDelayedObserver)

constexpr int threads = 4;
constexpr int rounds = 2000;

TEST(ControlDelayedObserverQueueStressTest, ThreadsQueueAndNotifyOnOneQueue) {
    auto queue = make<MWDelayedObserverQueue>();
    std::array<Ref<CountingDelayedObserver>, threads> observers;
    for (int i = 0; i < threads; ++i) {
        observers[i] = make<CountingDelayedObserver>();
        observers[i]->queue = queue;
        observers[i]->rank = static_cast<MWObserverPriority>(MWObserverPriorityFirst + i);
    }
    runAlongside(
        threads,
        [&](int i) {
            for (int r = 0; r < rounds; ++r) {
                observers[i]->objectWillChange(nullptr);
                queue->notifyObserversUpToPriority(r % 2 ? MWObserverPriorityLater : MWObserverPriorityFirst);
            }
        },
        [&] {
            auto dropped = make<CountingDelayedObserver>();
            dropped->queue = queue;
            queue->enqueueObserver(dropped);
        });
    queue->notifyObserversUpToPriority(MWObserverPriorityLater);
    for (const auto& o : observers) {
        EXPECT_GE(o->told.load(), 1);
        EXPECT_LE(o->told.load(), rounds);
    }
}

}  // namespace

// PlinthObservedCountStressTest.cpp - observed counts changed from many threads at once.
#include "plinth/Plinth.h"

#include "StressThreads.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

constexpr int Threads = 4;
constexpr int Rounds = 20000;

// Holds something exactly while the watched object's count is above 1, as the Java bridge holds a
// Java object: set under a lock from the count read there.
std::mutex heldLock;
const BXObject* watched = nullptr;
bool held = false;
void watch(const BXObject* object) noexcept {
    std::lock_guard guard(heldLock);
    if (object == watched) held = object->retainCount() > 1;
}

// Threads take and give back counts, by copying and by weak loads, crossing between 1 and 2 all
// the time, while the calling thread may keep one more: however the observer's calls interleave,
// what it holds at the end matches the count, and the object dies once, observed to the last.
TEST(PlinthObservedCountStressTest, TheObserverEndsAgreeingWithTheCount) {
    internal::BXSetCountObserver(watch);
    for (bool keptAtEnd : {false, true}) {
        Ref<BXObject> object = make<BXObject>();
        BXWeak<BXObject> weak(object);
        {
            std::lock_guard guard(heldLock);
            watched = object;
            held = false;
        }
        internal::BXObserveCount(object, true);
        Ref<BXObject> kept;
        runAlongside(
            Threads,
            [&](int index) {
                for (int round = 0; round < Rounds; ++round) {
                    if (index % 2) {
                        Ref<BXObject> taken(object.get());
                        Ref<BXObject> again = taken;
                    } else {
                        Ref<BXObject> loaded = weak.load();
                        EXPECT_TRUE(loaded);
                    }
                }
            },
            [&] {
                if (keptAtEnd && !kept) kept = object;
            });
        {
            std::lock_guard guard(heldLock);
            EXPECT_EQ(held, keptAtEnd);
        }
        EXPECT_EQ(object->retainCount(), keptAtEnd ? 2u : 1u);
        kept = nullptr;
        object = nullptr;
        EXPECT_FALSE(weak.load());
    }
    internal::BXSetCountObserver(nullptr);
}

}  // namespace

// PlinthWeakStressTest.cpp - weak loads racing the final release of their target.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

namespace {

class Mortal : public BXObject {
    BX_CLASS(Mortal, BXObject)
    Mortal() = default;
    explicit Mortal(std::atomic<int>* destroyed) : destroyed(destroyed) {}
    ~Mortal() override { destroyed->fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int>* destroyed = nullptr;
};
BX_DEFINE_CLASS(Mortal, BXObject)

TEST(PlinthWeakStressTest, LoadsRaceTheFinalRelease) {
    constexpr int Rounds = 2000;
    std::atomic<int> destroyed{0};
    Ref<Mortal> owner;
    BXWeak<Mortal> weak;
    std::barrier sync(2);
    int loadedAfterDestruction = 0;
    std::thread loader([&] {
        for (int i = 0; i < Rounds; ++i) {
            sync.arrive_and_wait();  // the round's object and weak reference are set up
            bool seenNone = false;
            for (int k = 0; k < 8; ++k) {
                int before = destroyed.load(std::memory_order_acquire);
                Ref<Mortal> loaded = weak.load();
                if (!loaded) {
                    seenNone = true;
                    continue;
                }
                // Alive while loaded: it cannot have been destroyed before the load took its count.
                if (seenNone || before > i) ++loadedAfterDestruction;
                EXPECT_EQ(loaded->destroyed, &destroyed);
            }
            sync.arrive_and_wait();  // both are done with this round
        }
    });
    for (int i = 0; i < Rounds; ++i) {
        owner = make<Mortal>(&destroyed);
        weak = owner;
        sync.arrive_and_wait();
        owner = nullptr;  // races the loads: the final release is here or in the loader
        sync.arrive_and_wait();
        EXPECT_FALSE(weak.load());
        weak = nullptr;
    }
    loader.join();
    EXPECT_EQ(destroyed.load(), Rounds);
    EXPECT_EQ(loadedAfterDestruction, 0);
}

}  // namespace

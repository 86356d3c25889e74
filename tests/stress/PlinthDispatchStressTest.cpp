// PlinthDispatchStressTest.cpp - calls by name while other threads register operations, classes
// and selectors.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

class Dispatched : public BXObject {
    BX_CLASS(Dispatched, BXObject)
};
BX_DEFINE_CLASS(Dispatched, BXObject)

class DispatchedChild : public Dispatched {
    BX_CLASS(DispatchedChild, Dispatched)
};
BX_DEFINE_CLASS(DispatchedChild, Dispatched)

constexpr int Registrations = 300;
constexpr int Readers = 4;

TEST(PlinthDispatchStressTest, LookupsAndCallsRunWhileOperationsAreAdded) {
    static std::atomic<int> run{0};
    const int round = ++run;  // fresh selectors on each repetition
    auto name = [round](int i) { return "stress" + std::to_string(round) + "_" + std::to_string(i); };
    BXClass* cls = Dispatched::staticClass();
    BXSelector answer = BXSelectorFromString("stressAnswer" + std::to_string(round));
    cls->addMethod(answer, BXFunction([](Dispatched*) { return 1; }));
    const BXInvoker* first = cls->methodForSelector(answer);
    ASSERT_TRUE(first);

    std::atomic<bool> done{false};
    std::latch start(Readers + 1);
    std::vector<std::thread> readers;
    std::atomic<long> calls{0};
    for (int r = 0; r < Readers; ++r)
        readers.emplace_back([&] {
            auto object = make<DispatchedChild>();
            start.arrive_and_wait();
            do {
                // An operation added on the superclass while this runs, and one being replaced.
                for (int i = 0; i < Registrations; i += 37) {
                    if (object->respondsToSelector(BXSelectorFromString(name(i)))) {
                        EXPECT_TRUE(object->performSelector(BXSelectorFromString(name(i))));
                    }
                }
                Ref<BXObject> result = object->performSelector(answer);
                EXPECT_TRUE(BXCast<BXNumber>(result));
                // An invoker once answered stays callable after it has been replaced.
                BXObject* self = object.get();
                EXPECT_TRUE((*first)(self, {}));
                calls.fetch_add(1, std::memory_order_relaxed);
            } while (!done.load(std::memory_order_acquire));
        });
    uint64_t generation = BXClass::methodTableGeneration();
    start.arrive_and_wait();
    for (int i = 0; i < Registrations; ++i) {
        cls->addMethod(name(i), BXFunction([i](Dispatched*) { return i + 1; }));
        if (i % 10 == 0) cls->addMethod(answer, BXFunction([i](Dispatched*) { return i + 1; }));
    }
    done.store(true, std::memory_order_release);
    for (auto& t : readers) t.join();

    EXPECT_GE(BXClass::methodTableGeneration(), generation + Registrations);
    EXPECT_GE(calls.load(), Readers);
    auto object = make<DispatchedChild>();
    for (int i = 0; i < Registrations; ++i) {
        Ref<BXObject> result = object->performSelector(BXSelectorFromString(name(i)));
        auto number = BXCast<BXNumber>(result);
        ASSERT_TRUE(number) << name(i);
        EXPECT_EQ(number->intValue(), i + 1);
    }
}

TEST(PlinthDispatchStressTest, ClassesAndSelectorsAreRegisteredWhileOthersLookThemUp) {
    static std::atomic<int> run{0};
    const std::string prefix = "PlinthStressClass" + std::to_string(++run) + "_";
    constexpr int Classes = 200;
    std::atomic<bool> done{false};
    std::latch start(Readers + 1);
    std::vector<std::thread> readers;
    for (int r = 0; r < Readers; ++r)
        readers.emplace_back([&, r] {
            start.arrive_and_wait();
            do {
                for (int i = r; i < Classes; i += Readers) {
                    if (BXClass* found = BXClassFromString(prefix + std::to_string(i))) {
                        EXPECT_EQ(found->name(), prefix + std::to_string(i));
                        EXPECT_TRUE(found->isSubclassOfClass(BXObject::staticClass()));
                        EXPECT_FALSE(found->instancesRespondToSelector(BXSelectorFromString("noSuchOperation")));
                    }
                    BXSelector s = BXSelectorFromString(prefix + "selector" + std::to_string(i) + ":");
                    EXPECT_EQ(s.argumentCount(), 1u);
                }
            } while (!done.load(std::memory_order_acquire));
        });
    start.arrive_and_wait();
    for (int i = 0; i < Classes; ++i) {
        BXClass* cls = BXClass::define(prefix + std::to_string(i), BXObject::staticClass(), sizeof(BXObject), nullptr);
        cls->setBundle(nullptr);
        EXPECT_EQ(BXSelectorFromString(prefix + "selector" + std::to_string(i) + ":"),
                  BXSelectorFromString(prefix + "selector" + std::to_string(i) + ":"));
    }
    done.store(true, std::memory_order_release);
    for (auto& t : readers) t.join();
    for (int i = 0; i < Classes; ++i) EXPECT_TRUE(BXClassFromString(prefix + std::to_string(i)));
}

}  // namespace

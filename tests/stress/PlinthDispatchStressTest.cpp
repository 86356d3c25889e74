// PlinthDispatchStressTest.cpp - calls by name while other threads register operations, classes
// and selectors.
#include "StressThreads.h"

#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Runs lookups by name against a class table and a selector table that another thread is still
// extending. The first test adds and replaces operations on the superclass while readers call them
// through instances of the subclass; the second defines whole classes while readers look them up.
// Readers accept a name that is not there yet, but whatever they find must be right, and after the
// writing a final pass requires every name to be present.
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
    // Operations added in an earlier repetition stay on the class, so reused names would be found
    // before this run adds them.
    const int round = ++run;  // fresh selectors on each repetition
    auto name = [round](int i) { return "stress" + std::to_string(round) + "_" + std::to_string(i); };
    BXClass* cls = Dispatched::staticClass();
    BXSelector answer = BXSelectorFromString("stressAnswer" + std::to_string(round));
    cls->addMethod(answer, BXFunction([](Dispatched*) { return 1; }));
    // Taken before any replacement, so the readers can keep calling it after the table holds a
    // newer invoker.
    const BXInvoker* first = cls->methodForSelector(answer);
    ASSERT_TRUE(first);

    // Each reader calls on an object of its own.
    std::vector<Ref<DispatchedChild>> objects;
    for (int r = 0; r < Readers; ++r) objects.push_back(make<DispatchedChild>());
    auto read = [&](int r) {
        DispatchedChild* object = objects[r].get();
        // Operations added on the superclass while this runs: one found is its own, never that of
        // another selector registered meanwhile.
        for (int i = 0; i < Registrations; ++i) {
            // Null only means the writer has not reached this name; a found invoker must give its
            // own number, so name(7) must answer 8.
            if (const BXInvoker* invoker = object->classObject()->methodForSelector(BXSelectorFromString(name(i)))) {
                BXObject* self = object;
                Ref<BXObject> result = (*invoker)(self, {});
                auto number = BXCast<BXNumber>(result);
                ASSERT_TRUE(number) << name(i);
                EXPECT_EQ(number->intValue(), i + 1) << name(i);
            }
        }
        // Only the type is checked, since the answer may be the initial 1 or that of any
        // replacement so far, such as 11 after i = 10.
        Ref<BXObject> result = object->performSelector(answer);
        EXPECT_TRUE(BXCast<BXNumber>(result));
        // An invoker once answered stays callable after it has been replaced.
        BXObject* self = object;
        EXPECT_TRUE((*first)(self, {}));
    };
    uint64_t generation = BXClass::methodTableGeneration();
    long calls = readWhileWriting(Readers, read, [&] {
        for (int i = 0; i < Registrations; ++i) {
            cls->addMethod(name(i), BXFunction([i](Dispatched*) { return i + 1; }));
            // Replaces the same selector 30 times, at i = 0, 10, ... 290, while readers are
            // calling it.
            if (i % 10 == 0) cls->addMethod(answer, BXFunction([i](Dispatched*) { return i + 1; }));
        }
    });

    // A lower bound, because the 30 replacements may raise the generation beyond the 300 new
    // names.
    EXPECT_GE(BXClass::methodTableGeneration(), generation + Registrations);
    EXPECT_GE(calls, Readers);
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
    auto read = [&](int r) {
        // Readers take interleaved shares: reader 1 looks up 1, 5, 9 and so on, 50 names each.
        for (int i = r; i < Classes; i += Readers) {
            if (BXClass* found = BXClassFromString(prefix + std::to_string(i))) {
                EXPECT_EQ(found->name(), prefix + std::to_string(i));
                EXPECT_TRUE(found->isSubclassOfClass(BXObject::staticClass()));
                EXPECT_FALSE(found->instancesRespondToSelector(BXSelectorFromString("noSuchOperation")));
            }
            // The reader may ask for this selector before or after the writer does; the single
            // trailing colon must give one argument either way.
            BXSelector s = BXSelectorFromString(prefix + "selector" + std::to_string(i) + ":");
            EXPECT_EQ(s.argumentCount(), 1u);
        }
    };
    readWhileWriting(Readers, read, [&] {
        for (int i = 0; i < Classes; ++i) {
            BXClass* cls = BXClass::define(prefix + std::to_string(i), BXObject::staticClass(), sizeof(BXObject), nullptr);
            cls->setBundle(nullptr);
            // Two lookups of the same text must agree even when a reader asks for it at the same
            // moment.
            EXPECT_EQ(BXSelectorFromString(prefix + "selector" + std::to_string(i) + ":"),
                      BXSelectorFromString(prefix + "selector" + std::to_string(i) + ":"));
        }
    });
    for (int i = 0; i < Classes; ++i) EXPECT_TRUE(BXClassFromString(prefix + std::to_string(i)));
}

}  // namespace

// ControlKeyValueStressTest.cpp - key-value access from several threads while operations are
// registered.
//
// Readers read and write keys of a class and its subclass (whose accessor overrides one of the
// class's) and of dictionaries, while another thread registers operations on that very class,
// which empties every thread's accessor cache again and again. A key that the readers found
// unbound before, and keep reading while it gains an accessor, is found once it has one.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class KVStressPerson : public BXObject {
    BX_CLASS(KVStressPerson, BXObject)
    Ref<BXString> name() const { return BXStr("person"); }
    int age() const { return _age; }
    void setAge(int age) { _age = age; }
    int _age = 0;
};
BX_DEFINE_CLASS(KVStressPerson, BXObject)

class KVStressEmployee : public KVStressPerson {
    BX_CLASS(KVStressEmployee, KVStressPerson)
    Ref<BXString> employeeName() const { return BXStr("employee"); }
};
BX_DEFINE_CLASS(KVStressEmployee, KVStressPerson)

// Gains an accessor while the readers run; unbound keys answer none.
class KVStressLate : public BXObject {
    BX_CLASS(KVStressLate, BXObject)
};
BX_DEFINE_CLASS(KVStressLate, BXObject)

void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        BXClass* person = KVStressPerson::staticClass();
        person->addMethod("name", BXMethod(&KVStressPerson::name));
        person->addMethod("age", BXMethod(&KVStressPerson::age));
        person->addMethod("setAge:", MWSetter(&KVStressPerson::setAge));
        KVStressEmployee::staticClass()->addMethod("name", BXMethod(&KVStressEmployee::employeeName));
        KVStressLate::staticClass()->addMethod("handleQueryWithUnboundKey:",
                                               BXFunction([](KVStressLate*, BXString*) { return Ref<BXObject>(); }));
    });
}

constexpr int readers = 4;
constexpr int minimumRounds = 200;
constexpr int registrations = 300;

TEST(ControlKeyValueStressTest, ReadersFindAccessorsWhileOperationsAreRegistered) {
    registerClasses();
    // A key that no repetition has registered yet.
    static int repetition = 0;
    const std::string lateKey = "stressLate" + std::to_string(repetition++);
    auto late = make<KVStressLate>();
    auto row = BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("row")}});

    std::latch primed(readers), registered(1);
    std::atomic<int> faults{0};
    auto expect = [&](bool holds) {
        if (!holds) faults.fetch_add(1, std::memory_order_relaxed);
    };

    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r)
        threads.emplace_back([&, r] {
            auto person = make<KVStressPerson>();
            auto employee = make<KVStressEmployee>();
            expect(valueForKey(late, lateKey) == nullptr);
            primed.count_down();
            for (int round = 0; round < minimumRounds || !registered.try_wait(); ++round) {
                Ref<BXObject> lateValue = valueForKey(late, lateKey);
                expect(!lateValue || BXEqualObjects(lateValue, BXStr("late")));
                takeValue(person, BXNumber::numberWithInt(r * 1000 + round).get(), "age");
                expect(BXEqualObjects(valueForKey(person, "age"), BXNumber::numberWithInt(r * 1000 + round)));
                expect(BXEqualObjects(valueForKey(person, "name"), BXStr("person")));
                expect(BXEqualObjects(storedValueForKey(employee, "name"), BXStr("employee")));
                takeStoredValue(employee, BXNumber::numberWithInt(round).get(), "age");
                expect(employee->age() == round);
                expect(BXEqualObjects(valueForKey(row, "name"), BXStr("row")));
            }
            expect(BXEqualObjects(valueForKey(late, lateKey), BXStr("late")));
        });
    threads.emplace_back([&] {
        primed.wait();
        BXClass* person = KVStressPerson::staticClass();
        for (int i = 0; i < registrations; ++i) {
            person->addMethod("operation" + std::to_string(i), BXFunction([](KVStressPerson*) {}));
            if (i == registrations / 2)
                KVStressLate::staticClass()->addMethod(lateKey, BXFunction([](KVStressLate*) { return BXStr("late"); }));
        }
        registered.count_down();
    });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(faults.load(), 0);
}

}  // namespace

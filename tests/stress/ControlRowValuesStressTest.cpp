// ControlRowValuesStressTest.cpp - threads reading one fetched row, and rows freed on another thread.
#include "control/MWControl.h"

#include "StressThreads.h"

#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <thread>
#include <vector>

namespace {

using internal::MWMutableKnownKeyDictionary;
using internal::MWRowValues;

// Checks that fetched rows can be shared and handed between threads. One test releases all readers
// onto the same fresh row through a barrier and compares the object pointers they got; the other
// builds rows on the main thread, moves them into one list per worker, and lets the workers read
// and release them. Both take their rows from fetchedRow, over a layout made once per test.
constexpr int Readers = 4;

Ref<internal::MWKnownKeyDictionaryInitializer> rowLayout() {
    return MWMutableKnownKeyDictionary::initializerFromKeyArray(BXArray::arrayWithStrings({"id", "name", "hired"}));
}

// Columns are filled by position, so indexes 0 to 2 must follow the key order in rowLayout; 36 is
// the string's length in bytes.
Ref<MWMutableKnownKeyDictionary> fetchedRow(internal::MWKnownKeyDictionaryInitializer* layout, MWRowValues& values, long id) {
    values.start(3);
    values.setInteger(0, id, 'q');
    values.setString(1, "a name too long to be a short string", 36);
    values.setDate(2, id * BXDate::MicrosecondsPerSecond, BXTimeZone::timeZoneWithName("GMT"));
    return MWMutableKnownKeyDictionary::newWithRowValues(layout, values);
}

// Every thread asks a fresh shared row for the same values at once: all get one object each.
TEST(ControlRowValuesStressTest, ThreadsAskingAtOnceGetOneObject) {
    constexpr int Rounds = 300;
    auto layout = rowLayout();
    MWRowValues values;
    // The extra party is the main thread: 4 readers + 1 = 5 arrivals open the barrier.
    std::barrier sync(Readers + 1);
    Ref<MWMutableKnownKeyDictionary> row;
    std::array<std::array<BXObject*, 3>, Readers> seen{};
    int disagreements = 0;
    std::vector<std::thread> readers;
    for (int r = 0; r < Readers; ++r)
        readers.emplace_back([&, r] {
            for (int round = 0; round < Rounds; ++round) {
                sync.arrive_and_wait();  // the round's row is made
                seen[static_cast<size_t>(r)] = {row->objectForKey("hired"), row->objectForKey("name"), row->objectAtIndex(0)};
                for (const auto& entry : *row) (void)entry.value->hash();
                sync.arrive_and_wait();  // all have read
            }
        });
    for (int round = 0; round < Rounds; ++round) {
        // Replacing the row is safe here because the readers touch it only between the two waits
        // of a round.
        row = fetchedRow(layout, values, round);
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        // Comparing pointers, not values, catches two threads that each made an equal object.
        for (const auto& s : seen)
            if (s != seen[0] || s[0] != row->objectForKey("hired")) ++disagreements;
    }
    for (auto& t : readers) t.join();
    EXPECT_EQ(disagreements, 0);
}

// Rows made on one thread, with some values made, are read and released on others.
TEST(ControlRowValuesStressTest, RowsFreedOnOtherThreads) {
    constexpr long RowsPerThread = 2000;
    auto layout = rowLayout();
    std::array<std::vector<Ref<MWMutableKnownKeyDictionary>>, Readers> handed;
    MWRowValues values;
    for (long i = 0; i < Readers * RowsPerThread; ++i) {
        auto row = fetchedRow(layout, values, i);
        if (i % 2) row->objectForKey("name");
        // Even i goes to workers 0 and 2, odd i to 1 and 3, so only the latter get rows whose name
        // was already asked for.
        handed[static_cast<size_t>(i % Readers)].push_back(std::move(row));
    }
    std::atomic<long> sum{0};
    runAlongside(
        Readers,
        [&](int r) {
            long mine = 0;
            for (auto& row : handed[static_cast<size_t>(r)]) {
                mine += static_cast<BXNumber*>(row->objectForKey("id"))->longLongValue();
                row = nullptr;
            }
            sum.fetch_add(mine);
        },
        [] {});
    // The ids run from 0 to 7999, so the sum is 8000 * 7999 / 2 = 31996000.
    long expected = Readers * RowsPerThread * (Readers * RowsPerThread - 1) / 2;
    EXPECT_EQ(sum.load(), expected);
}

}  // namespace

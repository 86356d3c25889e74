// PlinthImmortalStressTest.cpp - objects kept for the process, counted from many threads at once.
#include "control/MWControl.h"

#include "StressThreads.h"

#include <gtest/gtest.h>

namespace {

constexpr int Threads = 4;
constexpr int Rounds = 20000;

// The null value, a shared number, a time zone and a row layout are taken and given back from
// several threads while one more object becomes immortal under them: none is destroyed and
// every count stays immortal.
TEST(PlinthImmortalStressTest, CountsFromManyThreadsLeaveImmortalObjectsAlone) {
    static BXString* const late = [] {
        Ref<BXString> s = BXString::stringWithFormat("%s", "made immortal while counted");
        return s.leak();  // its first count, never given back: reachable from this static
    }();
    auto layout = internal::MWMutableKnownKeyDictionary::initializerFromKeyArray(BXArray::arrayWithStrings({"id", "name"}));
    Ref<BXNumber> yes = BXNumber::numberWithBool(true);
    Ref<BXTimeZone> gmt = BXTimeZone::timeZoneWithName("GMT");
    BXObject* shared[] = {MWNull::null(), yes, gmt, layout, late};
    runAlongside(
        Threads,
        [&](int) {
            for (int round = 0; round < Rounds; ++round)
                for (BXObject* object : shared) {
                    Ref<BXObject> taken(object);
                    Ref<BXObject> again = taken;
                }
        },
        [&] { late->makeImmortal(); });
    for (BXObject* object : shared) EXPECT_TRUE(object->isImmortal());
    EXPECT_EQ(late->view(), "made immortal while counted");
}

}  // namespace

// ModelDefaultGroupStressTest.cpp - replacing the default model group while other threads read it.
//
// One thread keeps replacing the default group with new groups (each releasing the one before at
// once, in its own deferred-release pool), while readers take the default group and build an
// entity of it. A group a reader holds stays valid until the reader lets it go.
#include "StressThreads.h"

#include "../model/MWModelFixtures.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr int readers = 4;
constexpr int replacements = 100;
constexpr int minimumRounds = 50;

Ref<MWModelGroup> peopleGroup() {
    auto group = make<MWModelGroup>();
    group->addModel(readFixture("People.mwmodeld"));
    return group;
}

TEST(ModelDefaultGroupStressTest, ReadersKeepTheGroupTheyWereGivenWhileItIsReplaced) {
    BXDeferredReleasePool pool;
    MWModelGroup::setDefaultGroup(peopleGroup());
    std::atomic<int> faults{0};
    auto read = [&](int) {
        Ref<MWModelGroup> group = MWModelGroup::defaultGroup();
        MWEntity* person = group ? group->entityNamed("Person") : nullptr;
        if (!person || !person->attributes() || !person->name()->isEqualToString("Person"))
            faults.fetch_add(1, std::memory_order_relaxed);
    };
    readWhileWriting(readers, read, [] {
        for (int i = 0; i < replacements; ++i) {
            BXDeferredReleasePool pool;
            MWModelGroup::setDefaultGroup(peopleGroup());
        }
    }, minimumRounds);
    EXPECT_EQ(faults.load(), 0);
    MWModelGroup::setDefaultGroup(nullptr);
}

}  // namespace

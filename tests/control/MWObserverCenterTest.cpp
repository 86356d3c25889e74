// MWObserverCenterTest.cpp - change announcements, observers and suppression.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records every object it is told about; an optional reaction runs while it is being told.
class Recorder : public BXObject {
    BX_CLASS(Recorder, BXObject)
    std::vector<BXObject*> heard;
    // Runs after the object has been recorded, so a reaction that changes registrations does not
    // affect the entry for the current call. Empty means no reaction.
    std::function<void(BXObject*)> reaction;
    void objectWillChange(BXObject* object) {
        heard.push_back(object);
        if (reaction) reaction(object);
    }
    // Makes the method reachable by its selector, which the center requires of an observer when it
    // is added. This has to happen before the first registration; the flag keeps it to once per
    // process although the fixture calls it for each test.
    static void registerOperations() {
        static bool done = false;
        if (done) return;
        done = true;
        staticClass()->addMethod("objectWillChange:", BXMethod(&Recorder::objectWillChange));
    }
};
BX_DEFINE_CLASS(Recorder, BXObject)

class MWObserverCenterTest : public ::testing::Test {
protected:
    void SetUp() override { Recorder::registerOperations(); }
    // Registrations live in the center, not in the fixture, so each recorder is removed from both
    // objects and from the omniscient list. Removing one that was not registered does no harm, and
    // tests need not track what they added.
    void TearDown() override {
        for (Recorder* r : {a.get(), b.get(), all.get()}) {
            MWObserverCenter::removeObserver(r, subject);
            MWObserverCenter::removeObserver(r, other);
            MWObserverCenter::removeOmniscientObserver(r);
        }
        // A count left above zero would silence the announcements of the tests that follow.
        EXPECT_EQ(MWObserverCenter::observerNotificationSuppressCount(), 0u);
    }
    Ref<Recorder> a = make<Recorder>(), b = make<Recorder>(), all = make<Recorder>();
    Ref<BXObject> subject = make<BXObject>(), other = make<BXObject>();
};

TEST_F(MWObserverCenterTest, ObserversOfTheObjectAndOmniscientObserversHear) {
    MWObserverCenter::addObserver(a, subject);
    MWObserverCenter::addObserver(a, subject);  // once only
    MWObserverCenter::addObserver(b, subject);
    MWObserverCenter::addObserver(b, other);
    MWObserverCenter::addOmniscientObserver(all);
    // Observers are listed in the order they were added, and a appears once despite being added
    // twice.
    EXPECT_TRUE(BXEqualObjects(MWObserverCenter::observersForObject(subject), BXArray::arrayWithObjects({a, b})));

    willChange(subject);
    willChange(other);
    MWObserverCenter::notifyObserversObjectWillChange(nullptr);  // omniscient observers only
    EXPECT_EQ(a->heard, (std::vector<BXObject*>{subject}));
    EXPECT_EQ(b->heard, (std::vector<BXObject*>{subject, other}));
    // The announcement without an object reaches the omniscient observer as a null entry, while
    // the lists of a and b stay as they were.
    EXPECT_EQ(all->heard, (std::vector<BXObject*>{subject, other, nullptr}));

    MWObserverCenter::removeObserver(a, subject);
    willChange(subject);
    EXPECT_EQ(a->heard.size(), 1u);
    // Subject, other and subject again make three for b; a was removed before the last change and
    // stays at one.
    EXPECT_EQ(b->heard.size(), 3u);
    EXPECT_TRUE(MWObserverCenter::observersForObject(make<BXObject>())->isEmpty());
}

TEST_F(MWObserverCenterTest, ObserversThatGoAwayWithoutRemovingThemselvesAreNotTold) {
    auto gone = make<Recorder>(), omniscientGone = make<Recorder>();
    MWObserverCenter::addObserver(gone, subject);
    MWObserverCenter::addObserver(a, subject);
    MWObserverCenter::addOmniscientObserver(omniscientGone);
    // Drops the last reference. The center does not keep its observers alive, so the recorder is
    // destroyed while still registered.
    gone = nullptr;
    omniscientGone = nullptr;
    willChange(subject);
    EXPECT_EQ(a->heard.size(), 1u);
    Ref<BXArray> listed = MWObserverCenter::observersForObject(subject);
    ASSERT_EQ(listed->count(), 1u);
    EXPECT_EQ(listed->objectAtIndex(0), a.get());

    // The observers of an object that went away are forgotten with it.
    auto transient = make<BXObject>();
    MWObserverCenter::addObserver(b, transient);
    transient = nullptr;
    // The new object may get the address the old one had, and must not inherit its observers.
    auto fresh = make<BXObject>();
    EXPECT_TRUE(MWObserverCenter::observersForObject(fresh)->isEmpty());
    willChange(fresh);
    EXPECT_TRUE(b->heard.empty());
}

TEST_F(MWObserverCenterTest, ObserversMayChangeTheRegistrationsWhileBeingTold) {
    // a removes itself and registers b; the pass under way still ends with the observers it began with.
    MWObserverCenter::addObserver(a, subject);
    a->reaction = [&](BXObject* object) {
        MWObserverCenter::removeObserver(a, object);
        MWObserverCenter::addObserver(b, object);
    };
    // In this pass a hears the change and swaps itself for b, which hears nothing yet; the next
    // change goes to b alone.
    willChange(subject);
    EXPECT_EQ(a->heard.size(), 1u);
    EXPECT_TRUE(b->heard.empty());
    willChange(subject);
    EXPECT_EQ(a->heard.size(), 1u);
    EXPECT_EQ(b->heard.size(), 1u);
}

TEST_F(MWObserverCenterTest, SuppressionNestsAndTheGuardRestoresItPastExceptions) {
    MWObserverCenter::addObserver(a, subject);
    MWObserverCenter::suppressObserverNotification();
    // The count is now 2, so the first enable below brings it to 1 and announcements stay off
    // until the second.
    MWObserverCenter::suppressObserverNotification();
    willChange(subject);
    MWObserverCenter::enableObserverNotification();
    willChange(subject);
    EXPECT_TRUE(a->heard.empty());
    MWObserverCenter::enableObserverNotification();
    willChange(subject);
    // Changes made during suppression are dropped, not saved up: of the three so far, a hears just
    // the last.
    EXPECT_EQ(a->heard.size(), 1u);
    // An enable without a matching suppress raises and leaves the count at 0.
    EXPECT_THROW(MWObserverCenter::enableObserverNotification(), BXException);
    EXPECT_EQ(MWObserverCenter::observerNotificationSuppressCount(), 0u);

    try {
        MWObserverSuppressionGuard outer;
        {
            MWObserverSuppressionGuard inner;
            EXPECT_EQ(MWObserverCenter::observerNotificationSuppressCount(), 2u);
        }
        // The inner guard has put the count back from 2 to 1, so the outer one still suppresses
        // this change.
        willChange(subject);
        BXException::raise(BXGenericException, "%s", "building failed");
    } catch (const BXException&) {
    }
    EXPECT_EQ(MWObserverCenter::observerNotificationSuppressCount(), 0u);
    EXPECT_EQ(a->heard.size(), 1u);
    willChange(subject);
    EXPECT_EQ(a->heard.size(), 2u);

    // Unbalanced calls inside a guard's scope: a suppress that an exception skipped the enable
    // of, and an extra enable, leave the count as the guard found it.
    try {
        MWObserverSuppressionGuard guard;
        // Raises the count to 2. Stepping down by one on exit would leave 1, so the guard has to
        // restore the 0 it found.
        MWObserverCenter::suppressObserverNotification();
        BXException::raise(BXGenericException, "%s", "filling failed");
    } catch (const BXException&) {
    }
    EXPECT_EQ(MWObserverCenter::observerNotificationSuppressCount(), 0u);
    {
        MWObserverSuppressionGuard guard;
        // Brings the count to 0 ahead of the guard, which must then not lower it again.
        MWObserverCenter::enableObserverNotification();
    }
    EXPECT_EQ(MWObserverCenter::observerNotificationSuppressCount(), 0u);
    willChange(subject);
    EXPECT_EQ(a->heard.size(), 3u);
}

TEST_F(MWObserverCenterTest, RefusesObserversThatCannotBeTold) {
    try {
        MWObserverCenter::addObserver(make<BXObject>(), subject);
        FAIL() << "no exception";
    } catch (const BXException& e) {
        // The refusal comes at registration, not at the first change, and names both the class and
        // the missing selector.
        EXPECT_EQ(e.reason()->utf8(),
                  "observer of class \"BXObject\" does not answer \"objectWillChange:\"");
    }
    // This observer is able to answer, so it is the missing object that is refused.
    EXPECT_THROW(MWObserverCenter::addObserver(a, nullptr), BXException);
    EXPECT_THROW(MWObserverCenter::addOmniscientObserver(nullptr), BXException);
}

}  // namespace

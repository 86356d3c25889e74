// MWDelayedObserverTest.cpp - delayed observers, their queue's priorities, and observer proxies.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Writes its name to a shared log when told; an optional reaction runs then. Queues on the
// queue it is given, so that tests do not share the default queue.
class Watcher : public MWDelayedObserver {
    BX_CLASS(Watcher, MWDelayedObserver)
    std::string name;
    MWObserverPriority rank = MWObserverPriorityThird;
    // The queue and the log are borrowed from the fixture. A watcher told of a change without a
    // log would fail, so make them through watcher().
    MWDelayedObserverQueue* queue = nullptr;
    std::vector<std::string>* log = nullptr;
    std::function<void()> reaction;

    MWObserverPriority priority() const override { return rank; }
    MWDelayedObserverQueue* observerQueue() const override { return queue; }
    void subjectChanged() override {
        // The name is written before the reaction runs, so the log shows an observer ahead of
        // those its reaction causes to be told.
        log->push_back(name);
        if (reaction) reaction();
    }
};
BX_DEFINE_CLASS(Watcher, MWDelayedObserver)

// The target of proxies: counts the calls and keeps the argument.
class Screen : public BXObject {
    BX_CLASS(Screen, BXObject)
    int refreshed = 0;
    // Kept only to compare addresses; it does not hold the proxy alive.
    BXObject* from = nullptr;
    void changed(BXObject* proxy) {
        ++refreshed;
        from = proxy;
    }
    void refresh() { ++refreshed; }
    static void registerOperations() {
        // The class object is shared by the whole process, so the flag keeps a second call from
        // adding the methods again.
        static bool done = false;
        if (done) return;
        done = true;
        // One action takes the proxy as its argument and the other takes none, so both forms of
        // action a proxy can send are covered.
        staticClass()->addMethod("changed:", BXMethod(&Screen::changed));
        staticClass()->addMethod("refresh", BXMethod(&Screen::refresh));
    }
};
BX_DEFINE_CLASS(Screen, BXObject)

class MWDelayedObserverTest : public ::testing::Test {
protected:
    Ref<Watcher> watcher(std::string name, MWObserverPriority rank) {
        auto w = make<Watcher>();
        w->name = std::move(name);
        w->rank = rank;
        // Every watcher gets the fixture's queue, so what one test leaves queued cannot show up in
        // another.
        w->queue = queue;
        w->log = &log;
        return w;
    }
    Ref<MWDelayedObserverQueue> queue = make<MWDelayedObserverQueue>();
    std::vector<std::string> log;
};

TEST_F(MWDelayedObserverTest, ManyChangesAreAnnouncedOnceWhenTheQueueNotifies) {
    auto subject = make<BXObject>();
    auto w = watcher("w", MWObserverPriorityThird);
    MWObserverCenter::addObserver(w, subject);
    willChange(subject);
    willChange(subject);
    EXPECT_TRUE(log.empty());  // not before the queue is asked
    queue->notifyObserversUpToPriority(MWObserverPrioritySixth);
    // The second call finds nothing left: the two changes made one entry, and the first call used
    // it up.
    queue->notifyObserversUpToPriority(MWObserverPrioritySixth);
    EXPECT_EQ(log, (std::vector<std::string>{"w"}));

    willChange(subject);
    w->discardPendingNotification();
    // The bound is the widest used here, so the unchanged log shows that the entry was discarded
    // and not merely held back by its priority.
    queue->notifyObserversUpToPriority(MWObserverPriorityLater);
    EXPECT_EQ(log.size(), 1u);
    MWObserverCenter::removeObserver(w, subject);
}

TEST_F(MWDelayedObserverTest, ObserversAreToldByPriorityUpToTheBoundAndImmediateOnesAtOnce) {
    auto fifth = watcher("fifth", MWObserverPriorityFifth), first = watcher("first", MWObserverPriorityFirst);
    auto thirdA = watcher("thirdA", MWObserverPriorityThird), thirdB = watcher("thirdB", MWObserverPriorityThird);
    auto later = watcher("later", MWObserverPriorityLater), now = watcher("now", MWObserverPriorityImmediate);
    // Queued out of order on purpose. thirdA goes in before thirdB, which lets the log show that
    // equal priorities keep their order of arrival.
    for (MWDelayedObserver* w : {later.get(), fifth.get(), thirdA.get(), first.get(), thirdB.get()}) queue->enqueueObserver(w);
    // An immediate observer is told inside this call, while the five queued before it go on
    // waiting.
    queue->enqueueObserver(now);
    EXPECT_EQ(log, (std::vector<std::string>{"now"}));

    // The bound includes its own priority: both thirds are told, and fifth and later stay queued.
    queue->notifyObserversUpToPriority(MWObserverPriorityThird);
    EXPECT_EQ(log, (std::vector<std::string>{"now", "first", "thirdA", "thirdB"}));
    // Reaches fifth but not later, which lies beyond the sixth priority and needs a bound of its
    // own.
    queue->notifyObserversUpToPriority(MWObserverPrioritySixth);
    EXPECT_EQ(log.back(), "fifth");
    queue->notifyObserversUpToPriority(MWObserverPriorityLater);
    EXPECT_EQ(log, (std::vector<std::string>{"now", "first", "thirdA", "thirdB", "fifth", "later"}));
}

TEST_F(MWDelayedObserverTest, ObserversQueuedWhileOthersAreToldGoInPriorityOrderAndGoneOnesAreDropped) {
    auto fourth = watcher("fourth", MWObserverPriorityFourth), fifth = watcher("fifth", MWObserverPriorityFifth);
    auto first = watcher("first", MWObserverPriorityFirst);
    fourth->reaction = [&] { queue->enqueueObserver(first); };
    auto gone = watcher("gone", MWObserverPriorityFirst);
    for (MWDelayedObserver* w : {gone.get(), fifth.get(), fourth.get()}) queue->enqueueObserver(w);
    // Drops the only reference while the observer is queued. The queue must not keep it alive, nor
    // touch it when its turn would have come.
    gone = nullptr;
    queue->notifyObserversUpToPriority(MWObserverPrioritySixth);
    // gone was dropped, so fourth is told first and its reaction queues first. That one has the
    // higher priority and goes ahead of fifth, which was already waiting, so the queue must look
    // for the best priority again after each observer.
    EXPECT_EQ(log, (std::vector<std::string>{"fourth", "first", "fifth"}));
    EXPECT_THROW(queue->enqueueObserver(nullptr), BXException);
}

TEST_F(MWDelayedObserverTest, TheBaseObserverRequiresSubjectChangedAndUsesTheDefaultQueue) {
    auto base = make<MWDelayedObserver>();
    // The default queue is shared by the whole process, which is why the watchers above override
    // observerQueue.
    EXPECT_EQ(base->observerQueue(), MWDelayedObserverQueue::defaultObserverQueue());
    const BXInvoker* byName = MWDelayedObserverQueue::staticClass()->classMethodForSelector(BXSelectorFromString("defaultObserverQueue"));
    ASSERT_TRUE(byName);
    // A class method has no instance to work on, so it is called with a null receiver and no
    // arguments.
    EXPECT_EQ((*byName)(nullptr, {}), MWDelayedObserverQueue::defaultObserverQueue());
    EXPECT_EQ(base->priority(), MWObserverPriorityThird);
    EXPECT_THROW(base->subjectChanged(), BXException);
}

TEST_F(MWDelayedObserverTest, AProxySendsItsActionToATargetItDoesNotOwn) {
    Screen::registerOperations();
    auto screen = make<Screen>();
    auto subject = make<BXObject>();
    auto withArgument = make<MWObserverProxy>();
    (void)withArgument->performSelector(BXSelectorFromString("initWithTarget:action:priority:"),
                                        {screen.get(), BXStr("changed:").get(), BXNumber::numberWithInt(MWObserverPriorityImmediate).get()});
    auto without = make<MWObserverProxy>();
    without->initWithTarget(screen, BXSelectorFromString("refresh"), MWObserverPriorityImmediate);
    EXPECT_EQ(withArgument->priority(), MWObserverPriorityImmediate);

    MWObserverCenter::addObserver(withArgument, subject);
    MWObserverCenter::addObserver(without, subject);
    willChange(subject);
    // One call from each proxy: 1 for changed: and 1 for refresh.
    EXPECT_EQ(screen->refreshed, 2);
    // The argument is the proxy that sends the action, not the subject that changed.
    EXPECT_EQ(screen->from, withArgument.get());

    // This was the only reference to the target, so it goes away although both proxies still point
    // to it and still observe the subject.
    screen = nullptr;
    willChange(subject);  // the target went away: nothing is sent
    MWObserverCenter::removeObserver(withArgument, subject);
    MWObserverCenter::removeObserver(without, subject);

    auto refused = make<MWObserverProxy>();
    auto other = make<Screen>();
    // The action is checked when the proxy is set up, so a wrong selector raises here and not at
    // some later change.
    EXPECT_THROW(refused->initWithTarget(other, BXSelectorFromString("noSuchAction:"), MWObserverPriorityFirst), BXException);
    EXPECT_THROW(refused->initWithTarget(other, BXSelectorFromString("changed:and:"), MWObserverPriorityFirst), BXException);
    EXPECT_THROW(refused->initWithTarget(nullptr, BXSelectorFromString("refresh"), MWObserverPriorityFirst), BXException);
}

}  // namespace

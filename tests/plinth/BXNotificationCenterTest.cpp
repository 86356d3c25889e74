// BXNotificationCenterTest.cpp - matching, order, removal and changes made during a post.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each notification it is given as "tag:name"; can run one action while it is called.
class Recorder : public BXObject {
    BX_CLASS(Recorder, BXObject)
    Recorder() = default;
    // The log is borrowed: the vector must outlive each Recorder that writes to it. In these tests
    // it belongs to the fixture.
    Recorder(std::vector<std::string>* log, std::string tag) : log(log), tag(std::move(tag)) {}
    void noticed(BXNotification* n) {
        // Written before the action runs, so the entry is there even if the action raises or
        // removes this observer.
        log->push_back(tag + ":" + n->name()->utf8());
        if (action) action(n);
    }
    // noticed writes through this pointer without a test, so a Recorder must be given a log before
    // it is notified.
    std::vector<std::string>* log = nullptr;
    std::string tag;
    std::function<void(BXNotification*)> action;
};
BX_DEFINE_CLASS(Recorder, BXObject)

class BXNotificationCenterTest : public testing::Test {
protected:
    // The center calls observers by selector, so "noticed:" must be registered on the class before
    // a test adds a Recorder.
    void SetUp() override { Recorder::staticClass()->addMethod("noticed:", BXMethod(&Recorder::noticed)); }

    Ref<Recorder> recorder(const char* tag) { return make<Recorder>(&log, tag); }
    // A null name matches every name and a null object every sender. The name made here lives only
    // until the call returns, so the registration cannot depend on this pointer staying valid.
    void observe(Recorder* r, const char* name, BXObject* object = nullptr) {
        center->addObserver(r, noticed, name ? BXStr(name).get() : nullptr, object);
    }

    // A center of its own for each test keeps registrations from leaking between tests; the one
    // test that uses the shared center has to clean up after itself.
    Ref<BXNotificationCenter> center = make<BXNotificationCenter>();
    BXSelector noticed = BXSelectorFromString("noticed:");
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(BXNotificationCenterTest, DeliversToMatchingObserversInRegistrationOrder) {
    auto sender = BXStr("sender"), other = BXStr("other");
    // The four observers cover the combinations of a given or open name with a given or open
    // object.
    auto byName = recorder("name"), any = recorder("any"), byObject = recorder("object"), both = recorder("both");
    observe(byName, "Saved");
    observe(any, nullptr);
    observe(byObject, nullptr, sender);
    observe(both, "Saved", sender);
    center->postNotificationName(BXStr("Saved"), sender);
    // All four match this post, so the log shows the order of registration.
    EXPECT_EQ(log, (Log{"name:Saved", "any:Saved", "object:Saved", "both:Saved"}));
    log.clear();
    center->postNotificationName(BXStr("Saved"), other);
    center->postNotificationName(BXStr("Loaded"), sender);
    center->postNotificationName(BXStr("Loaded"), nullptr);
    // The three posts in turn: Saved from `other` reaches name and any; Loaded from `sender`
    // reaches any and object; Loaded without a sender reaches any alone, because a null sender
    // does not match an observer that asked for one.
    EXPECT_EQ(log, (Log{"name:Saved", "any:Saved", "any:Loaded", "object:Loaded", "any:Loaded"}));
}

TEST_F(BXNotificationCenterTest, PassesObjectAndUserInfo) {
    auto sender = BXStr("sender");
    auto info = BXDictionary::dictionaryWithPairs({{BXStr("key"), BXStr("value")}});
    Ref<BXNotification> seen;
    // The function form returns a token that stands for the observation; passing it to
    // removeObserver ends it.
    Ref<BXObject> token = center->addObserverForName(BXStr("Changed"), nullptr, [&](BXNotification* n) { seen = n; });
    center->postNotificationName(BXStr("Changed"), sender, info);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->object(), sender.get());
    EXPECT_EQ(seen->userInfo(), info.get());
    Ref<BXNotification> posted = BXNotification::notificationWithName(BXStr("Changed"), nullptr);
    center->postNotification(posted);
    EXPECT_EQ(seen, posted);
    center->removeObserver(token);
    // Cleared so that a notification left from the earlier post cannot pass for a new delivery.
    seen = nullptr;
    center->postNotification(posted);
    EXPECT_FALSE(seen);
}

TEST_F(BXNotificationCenterTest, RemovesAllOrMatchingObservations) {
    auto sender = BXStr("sender");
    auto a = recorder("a"), b = recorder("b");
    observe(a, "One");
    observe(a, "Two");
    observe(a, "Two", sender);
    observe(b, "One");
    center->removeObserver(a, BXStr("Two"), sender);  // only the observation for this object
    center->postNotificationName(BXStr("Two"), sender);
    // Both "Two" observations matched this sender. One was removed, so the entry appears once and
    // not twice.
    EXPECT_EQ(log, (Log{"a:Two"}));
    center->removeObserver(a, BXStr("Two"), nullptr);  // every object
    center->removeObserver(b, nullptr, sender);        // b watches no object in particular: kept
    log.clear();
    center->postNotificationName(BXStr("Two"), sender);
    center->postNotificationName(BXStr("One"), sender);
    // Neither observer has "Two" any more, so that post adds nothing, and the "One" observations
    // are untouched by the removals above.
    EXPECT_EQ(log, (Log{"a:One", "b:One"}));
    center->removeObserver(a);
    center->removeObserver(a);  // removing twice is harmless
    log.clear();
    center->postNotificationName(BXStr("One"), nullptr);
    EXPECT_EQ(log, (Log{"b:One"}));

    // Removal by name keeps the same observer's observation of every name.
    auto c = recorder("c");
    observe(c, "Three");
    observe(c, nullptr);
    center->removeObserver(c, BXStr("Three"), nullptr);
    log.clear();
    center->postNotificationName(BXStr("Three"), nullptr);
    // One entry, not two: the observation named "Three" is gone and the one for every name still
    // delivers.
    EXPECT_EQ(log, (Log{"c:Three"}));
}

TEST_F(BXNotificationCenterTest, ObserverThatGoesAwayWithoutRemovingItselfIsNotCalled) {
    auto gone = recorder("gone"), stays = recorder("stays");
    observe(gone, "Saved");
    observe(stays, nullptr);
    // Destroys the recorder, since this was the last reference: an observer added by selector is
    // not kept alive by the center.
    gone = nullptr;
    center->postNotificationName(BXStr("Saved"), nullptr);
    EXPECT_EQ(log, (Log{"stays:Saved"}));
    // A new observer, possibly at the freed address, gets only its own observations.
    auto next = recorder("next");
    observe(next, "Loaded");
    log.clear();
    center->postNotificationName(BXStr("Saved"), nullptr);
    center->postNotificationName(BXStr("Loaded"), nullptr);
    // The Saved post must not reach `next`. If the dead observer's entry were matched by address
    // alone, a recorder at the reused address would also log "next:Saved".
    EXPECT_EQ(log, (Log{"stays:Saved", "stays:Loaded", "next:Loaded"}));
}

TEST_F(BXNotificationCenterTest, ObserversMayChangeRegistrationsDuringAPost) {
    auto first = recorder("first"), second = recorder("second"), third = recorder("third"), late = recorder("late");
    observe(first, "Event");
    observe(second, "Event");
    observe(third, nullptr);
    int posts = 0;
    first->action = [&](BXNotification*) {
        // Lets the registrations change just once; a second run would add `late` again.
        if (++posts > 1) return;
        center->removeObserver(second);  // not yet called in this post: skipped
        center->removeObserver(first);   // itself
        observe(late, "Event");          // called from the next post on
    };
    center->postNotificationName(BXStr("Event"), nullptr);
    // `first` removes `second` before its turn and adds `late` after the post has begun, so of the
    // others only `third` is called.
    EXPECT_EQ(log, (Log{"first:Event", "third:Event"}));
    log.clear();
    center->postNotificationName(BXStr("Event"), nullptr);
    // `late` registered after `third` and so follows it; `first` and `second` are gone.
    EXPECT_EQ(log, (Log{"third:Event", "late:Event"}));

    // A function observer that removes itself: the center held the only reference to it.
    int calls = 0;
    BXObject* token = nullptr;
    // The returned Ref is dropped at the end of this statement, leaving a bare pointer. The
    // function captures the variable by reference and so sees the token assigned here, which
    // happens before any post.
    token = center->addObserverForName(BXStr("Event"), nullptr, [&](BXNotification*) {
        ++calls;
        // Gives up the center's reference to the function that is running, so the center must keep
        // it alive until it returns. The pointer must not be used after that.
        center->removeObserver(token);
    });
    center->postNotificationName(BXStr("Event"), nullptr);
    center->postNotificationName(BXStr("Event"), nullptr);
    EXPECT_EQ(calls, 1);

    // An observer that another one removes and releases during the post.
    center->removeObserver(third);
    auto killer = recorder("killer");
    auto doomed = make<Recorder>(&log, "doomed");
    observe(killer, "Other");
    observe(doomed, "Other");
    killer->action = [&](BXNotification*) {
        center->removeObserver(doomed);
        // Destroys an observer that matched the current post and has not been called yet. The
        // center has to notice this before its turn instead of calling a pointer it noted at the
        // start.
        doomed = nullptr;
    };
    log.clear();
    center->postNotificationName(BXStr("Other"), nullptr);
    EXPECT_EQ(log, (Log{"killer:Other"}));
}

TEST_F(BXNotificationCenterTest, RefusesBadObserversAndPassesObserverExceptions) {
    auto r = recorder("r");
    // "description" exists but has no colon, so it has no place for the notification; the next
    // selector is not registered at all. Both are refused on adding, not at the first post.
    EXPECT_THROW(center->addObserver(r, BXSelectorFromString("description"), nullptr, nullptr), BXException);
    EXPECT_THROW(center->addObserver(r, BXSelectorFromString("noSuchOperation:"), nullptr, nullptr), BXException);
    EXPECT_THROW(center->addObserver(nullptr, noticed, nullptr, nullptr), BXException);
    EXPECT_THROW(center->postNotificationName(nullptr, nullptr), BXException);
    observe(r, "Fail");
    auto after = recorder("after");
    observe(after, "Fail");
    r->action = [](BXNotification*) { BXException::raise(BXInternalInconsistencyException, "%s", "observer failed"); };
    EXPECT_THROW(center->postNotificationName(BXStr("Fail"), nullptr), BXException);
    // The exception leaves the post at once: "r" was logged before its action raised, and `after`
    // is not reached.
    EXPECT_EQ(log, (Log{"r:Fail"}));
}

TEST_F(BXNotificationCenterTest, WorksByNameThroughTheDefaultCenter) {
    // This center is shared by the whole process, so the observer is removed below before the test
    // ends.
    BXNotificationCenter* shared = BXNotificationCenter::defaultCenter();
    EXPECT_EQ(shared, BXNotificationCenter::defaultCenter());
    auto r = recorder("r");
    auto name = BXStr("ByName");
    // The selector is passed as text and converted on the way, and the last null means any sender.
    shared->performSelector(BXSelectorFromString("addObserver:selector:name:object:"), {r.get(), BXStr("noticed:").get(), name.get(), nullptr});
    shared->performSelector(BXSelectorFromString("postNotificationName:object:"), {name.get(), nullptr});
    shared->performSelector(BXSelectorFromString("removeObserver:"), {r.get()});
    shared->postNotificationName(name, nullptr);
    // One entry shows two things: the post by name arrived, and the direct post after the removal
    // did not.
    EXPECT_EQ(log, (Log{"r:ByName"}));
}

}  // namespace

// MWUndoManagerTest.cpp - undo and redo in groups, grouping by event, levels, disabling, targets.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Registers the change back on every change, as an object under undo does; so an undo registers
// the redo and a redo the undo again.
class Account : public BXObject {
    BX_CLASS(Account, BXObject)
    MWUndoManager* undoManager = nullptr;
    long balance = 0;
    Ref<BXString> label;
    void setBalance(long value) {
        long old = balance;
        // Registered before the balance changes, so a registration that raises leaves the old
        // balance in place. The operation captures the old value and goes through setBalance
        // again, which is what records the opposite change.
        undoManager->registerUndo(this, [old](Account* a) { a->setBalance(old); });
        balance = value;
    }
    // Called by name, registering itself by selector.
    void setLabel(BXString* value) {
        // The argument is the label being replaced, which is null the first time; undoing that
        // first change therefore calls setLabel with null.
        undoManager->registerUndoWithTarget(this, BXSelectorFromString("setLabel:"), label.get());
        label = value;
    }
    static void registerOperations() {
        // SetUp runs before every test, but the class is shared by the whole process, so the
        // method is added once.
        static bool done = false;
        if (done) return;
        done = true;
        staticClass()->addMethod("setLabel:", BXMethod(&Account::setLabel));
    }
};
BX_DEFINE_CLASS(Account, BXObject)

class MWUndoManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Account::registerOperations();
        // With event grouping off, only explicit groups exist, and the tests can count levels and
        // undo steps exactly.
        undo->setGroupsByEvent(false);
        for (Account* a : {account.get(), other.get()}) a->undoManager = undo;
    }
    void change(Account* a, long value) {
        undo->beginUndoGrouping();
        a->setBalance(value);
        undo->endUndoGrouping();
    }
    // Declared before the accounts and so destroyed after them: they hold only a plain pointer to
    // the manager.
    Ref<MWUndoManager> undo = make<MWUndoManager>();
    Ref<Account> account = make<Account>(), other = make<Account>();
};

TEST_F(MWUndoManagerTest, UndoAndRedoPlayGroupsBackAndForthInReverseOrder) {
    change(account, 1);
    undo->beginUndoGrouping();
    account->setBalance(2);
    other->setBalance(5);
    account->setBalance(3);
    undo->endUndoGrouping();

    undo->undo();  // the whole group, last registration first
    EXPECT_EQ(account->balance, 1);
    EXPECT_EQ(other->balance, 0);
    ASSERT_TRUE(undo->canRedo());
    // The undo registered account to 3, other to 5 and account to 2, in that order. Redo plays
    // them from the last, so account passes through 2 and ends at 3.
    undo->redo();
    EXPECT_EQ(account->balance, 3);
    EXPECT_EQ(other->balance, 5);
    undo->undo();
    undo->undo();
    EXPECT_EQ(account->balance, 0);
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_EQ(account->balance, 1);

    // A new change leaves nothing to redo.
    change(other, 9);
    // One group was still waiting to be redone here, the one that leads to 3 and 5; registering
    // outside an undo or redo discards it.
    EXPECT_FALSE(undo->canRedo());
    undo->redo();  // nothing to redo: no effect
    EXPECT_EQ(other->balance, 9);
    EXPECT_FALSE(undo->isUndoing() || undo->isRedoing());
}

TEST_F(MWUndoManagerTest, NestedGroupsAreUndoneWithTheirGroupAndEmptyGroupsAreDropped) {
    undo->beginUndoGrouping();
    account->setBalance(1);
    undo->beginUndoGrouping();
    EXPECT_EQ(undo->groupingLevel(), 2u);
    other->setBalance(2);
    undo->endUndoGrouping();
    undo->beginUndoGrouping();  // empty: dropped
    undo->endUndoGrouping();
    undo->endUndoGrouping();
    // An empty outermost group must vanish too, or the undo below would use itself up on it and
    // leave the balances at 1 and 2.
    undo->beginUndoGrouping();
    undo->endUndoGrouping();
    EXPECT_EQ(undo->groupingLevel(), 0u);

    undo->undo();
    EXPECT_EQ(account->balance, 0);
    EXPECT_EQ(other->balance, 0);
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(MWUndoManagerTest, MisuseRaisesAndLeavesTheManagerUsable) {
    struct Case {
        const char* what;
        std::function<void(MWUndoManager*, Account*)> run;
        BXConstant const& name;
    };
    const Case cases[] = {
        {"register with no group open", [](MWUndoManager*, Account* a) { a->setBalance(4); }, BXInternalInconsistencyException},
        {"end with no group open", [](MWUndoManager* u, Account*) { u->endUndoGrouping(); }, BXInternalInconsistencyException},
        {"undo with a group open", [](MWUndoManager* u, Account*) { u->beginUndoGrouping(); u->undo(); }, BXInternalInconsistencyException},
        {"undo nested group with a group open",
         [](MWUndoManager* u, Account*) { u->beginUndoGrouping(); u->undoNestedGroup(); }, BXInternalInconsistencyException},
        {"reenable when enabled", [](MWUndoManager* u, Account*) { u->reenableUndoRegistration(); }, BXInternalInconsistencyException},
        {"register for no target", [](MWUndoManager* u, Account*) { u->registerUndoWithTarget(nullptr, [](BXObject*) {}); },
         BXInvalidArgumentException},
        {"register an unknown selector",
         [](MWUndoManager* u, Account* a) { u->registerUndoWithTarget(a, BXSelectorFromString("noSuchOperation:"), nullptr); },
         BXInvalidArgumentException},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own manager, because some cases leave a group open when they raise.
        auto manager = make<MWUndoManager>();
        manager->setGroupsByEvent(false);
        auto a = make<Account>();
        a->undoManager = manager;
        try {
            c.run(manager, a);
            ADD_FAILURE() << "did not raise";
        } catch (const BXException& e) {
            EXPECT_TRUE(e.hasName(c.name)) << e.reason()->view();
        }
        // Discards any group the case left open, so that the ordinary change and undo below start
        // from level 0.
        manager->removeAllActions();
        EXPECT_EQ(manager->groupingLevel(), 0u);
        manager->beginUndoGrouping();
        a->setBalance(7);
        manager->endUndoGrouping();
        manager->undo();
        // This also shows that a refused registration changed nothing: had the first case left the
        // balance at 4, undoing the change to 7 would give 4.
        EXPECT_EQ(a->balance, 0);
    }
}

TEST_F(MWUndoManagerTest, GroupingByEventOpensAGroupForTheEventThatEndEventAndUndoClose) {
    undo->setGroupsByEvent(true);
    // No group is begun by hand: the first registration opens the event's group and the second
    // joins it, so both are undone in one step.
    account->setBalance(1);
    account->setBalance(2);
    EXPECT_EQ(undo->groupingLevel(), 1u);
    EXPECT_TRUE(undo->canUndo());
    undo->endEvent();
    EXPECT_EQ(undo->groupingLevel(), 0u);
    undo->endEvent();  // no event group: nothing

    account->setBalance(3);
    undo->beginUndoGrouping();
    undo->endEvent();  // a group opened in the event is still open: both stay open
    EXPECT_EQ(undo->groupingLevel(), 2u);
    undo->endUndoGrouping();
    undo->undo();  // closes the event's group, then takes it back
    EXPECT_EQ(account->balance, 2);
    // The earlier event holds the changes to 1 and to 2, so a single undo goes from 2 to 0.
    undo->undo();
    EXPECT_EQ(account->balance, 0);
    undo->redo();
    EXPECT_EQ(account->balance, 2);

    // undoNestedGroup leaves the event's group open and refuses.
    account->setBalance(4);
    EXPECT_THROW(undo->undoNestedGroup(), BXException);
    EXPECT_EQ(account->balance, 4);
}

TEST_F(MWUndoManagerTest, LevelsOfUndoKeepTheNewestGroups) {
    // Four groups, one for each value. A limit of 2 drops the two oldest, so the undos go from 4
    // to 3 to 2 and stop there.
    for (long v = 1; v <= 4; ++v) change(account, v);
    undo->setLevelsOfUndo(2);
    undo->undo();
    undo->undo();
    EXPECT_EQ(account->balance, 2);
    EXPECT_FALSE(undo->canUndo());
    undo->setLevelsOfUndo(1);  // trims the redo stack too
    // The redo stack held the steps to 4 and to 3, the latter pushed last; a limit of 1 keeps that
    // newest one, so the balance becomes 3 and not 4.
    undo->redo();
    EXPECT_EQ(account->balance, 3);
    EXPECT_FALSE(undo->canRedo());
}

TEST_F(MWUndoManagerTest, DisabledRegistrationNestsAndRecordsNothing) {
    undo->disableUndoRegistration();
    undo->disableUndoRegistration();
    change(account, 1);
    undo->reenableUndoRegistration();
    // Each disable needs its own reenable: after one of two, registration is still off and the
    // change to 2 goes unrecorded.
    EXPECT_FALSE(undo->isUndoRegistrationEnabled());
    change(account, 2);
    undo->reenableUndoRegistration();
    change(account, 3);
    EXPECT_TRUE(undo->canUndo());
    undo->undo();
    // Only the change from 2 to 3 was recorded, so one undo returns to 2 and nothing is left.
    EXPECT_EQ(account->balance, 2);
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(MWUndoManagerTest, RemovingATargetsActionsAndTargetsThatWentAway) {
    undo->beginUndoGrouping();
    other->setBalance(1);
    undo->beginUndoGrouping();
    account->setBalance(1);
    undo->endUndoGrouping();
    undo->endUndoGrouping();
    change(account, 2);  // a group of the target alone goes as a whole
    // Removes the account's operations at any depth. The first group keeps the other account's
    // change alone, while the later group disappears; if it stayed behind empty, the next undo
    // would play it and other would remain at 1.
    undo->removeAllActionsWithTarget(account);
    undo->undo();
    EXPECT_EQ(account->balance, 2);
    EXPECT_EQ(other->balance, 0);
    EXPECT_FALSE(undo->canUndo());

    // Targets are not owned; the operations of one that went away are skipped.
    {
        // The block's end releases the last reference to this account while its operation is still
        // registered.
        auto gone = make<Account>();
        gone->undoManager = undo;
        undo->beginUndoGrouping();
        gone->setBalance(5);
        other->setBalance(6);
        undo->endUndoGrouping();
    }
    undo->undo();
    EXPECT_EQ(other->balance, 0);
}

TEST_F(MWUndoManagerTest, SelectorRegistrationsPlayByNameAndOwnTheirArgument) {
    BXSelector setLabel = BXSelectorFromString("setLabel:");
    undo->performSelector(BXSelectorFromString("beginUndoGrouping"));
    account->performSelector(setLabel, {BXStr("first")});
    undo->performSelector(BXSelectorFromString("endUndoGrouping"));
    undo->beginUndoGrouping();
    // Replacing the label releases the account's own reference to "first", so the manager's
    // reference keeps that string for the undo.
    account->performSelector(setLabel, {BXStr("second")});
    undo->endUndoGrouping();

    undo->performSelector(BXSelectorFromString("undo"));
    ASSERT_TRUE(account->label);
    EXPECT_EQ(account->label->view(), "first");
    undo->undo();
    EXPECT_FALSE(account->label);
    undo->performSelector(BXSelectorFromString("redo"));
    undo->redo();
    ASSERT_TRUE(account->label);
    EXPECT_EQ(account->label->view(), "second");
    undo->performSelector(BXSelectorFromString("forgetAll"));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(MWUndoManagerTest, PostsGroupAndUndoNotificationsInOrder) {
    std::vector<std::string> heard;
    // A null name hears every notification this manager posts. The block refers to the local list,
    // so the observer is removed before the list goes away.
    Ref<BXObject> token = BXNotificationCenter::defaultCenter()->addObserverForName(
        nullptr, undo, [&](BXNotification* n) { heard.emplace_back(n->name()->view()); });
    change(account, 1);
    undo->undo();
    BXNotificationCenter::defaultCenter()->removeObserver(token);
    const std::vector<std::string> expected = {
        "MWUndoManagerCheckpointNotification",     "MWUndoManagerDidOpenUndoGroupNotification",
        "MWUndoManagerCheckpointNotification",     "MWUndoManagerWillCloseUndoGroupNotification",
        "MWUndoManagerCheckpointNotification",     "MWUndoManagerWillUndoChangeNotification",
        "MWUndoManagerDidUndoChangeNotification",
    };
    // The whole list is compared, so an additional notification, such as one for a group that
    // collects the redo, would fail the test as well.
    EXPECT_EQ(heard, expected);
}

TEST_F(MWUndoManagerTest, AnOperationThatRaisesEndsTheUndoAndKeepsWhatItRegistered) {
    change(other, 1);
    undo->beginUndoGrouping();
    // Registered first, so it is played last in its group.
    undo->registerUndoWithTarget(account, [](BXObject*) { BXException::raise(BXInternalInconsistencyException, "broken"); });
    other->setBalance(2);  // undone first, so its redo is registered before the raise
    undo->endUndoGrouping();
    EXPECT_THROW(undo->undo(), BXException);
    // The exception leaves undo, yet the manager must be neither undoing nor inside a group, or
    // the redo below could not run.
    EXPECT_FALSE(undo->isUndoing());
    EXPECT_EQ(undo->groupingLevel(), 0u);
    EXPECT_EQ(other->balance, 1);
    undo->redo();
    EXPECT_EQ(other->balance, 2);
    // Takes back the redo, from 2 to 1. The next undo then reaches the very first change and gives
    // 0, which shows that the group that raised is no longer on the stack.
    undo->undo();
    undo->undo();
    EXPECT_EQ(other->balance, 0);
}

}  // namespace

// MWAdaptorContextTest.cpp - nesting and announcing transactions, the debug flag, channels and the delegate.
#include "ScriptedAdaptor.h"

#include "../model/MWModelFixtures.h"
#include "../plinth/CapturedLog.h"

#include "plinth/BXNotification.h"
#include "plinth/BXNotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The names of the transaction notifications posted for one object while it is alive.
class TransactionNotifications {
public:
    // Observers are registered with the object as filter, so the same notifications posted by
    // another context are not recorded. Each block captures this and appends to names, so the
    // recorder must stay at one address while it is registered.
    explicit TransactionNotifications(BXObject* object) {
        for (BXString* name : {MWAdaptorContextBeginTransactionNotification.get(),
                               MWAdaptorContextCommitTransactionNotification.get(),
                               MWAdaptorContextRollbackTransactionNotification.get()})
            _tokens.push_back(BXNotificationCenter::defaultCenter()->addObserverForName(
                name, object, [this](BXNotification* n) { names.push_back(n->name()->utf8()); }));
    }
    // Removing every token here is needed because the registered blocks hold a bare this. A
    // notification posted after destruction would otherwise write into a dead vector.
    ~TransactionNotifications() {
        for (const auto& token : _tokens) BXNotificationCenter::defaultCenter()->removeObserver(token);
    }
    // Names in the order posted, repeats included, so the last element belongs to the latest step.
    std::vector<std::string> names;

private:
    std::vector<Ref<BXObject>> _tokens;
};

// The part of each captured log line after the process name.
std::vector<std::string> messages(const CapturedLog& log) {
    std::vector<std::string> out;
    // Cuts after the first "] ", which each line must contain. The blank that starts the expected
    // messages, as in " === Begin Internal Transaction", belongs to the message and is kept.
    for (const std::string& line : log.lines) out.push_back(line.substr(line.find("] ") + 2));
    return out;
}

TEST(MWAdaptorContextTest, NestingIsCountedAndEveryStepAnnounced) {
    ScriptedStack stack;
    MWAdaptorContext* context = stack.context;
    // Declared after the stack, so it is destroyed first and its observers are gone before the
    // context is torn down.
    TransactionNotifications posted(context);
    struct Step {
        // A pointer to member lets one loop drive begin, commit and rollback. These are the
        // did-reports, called directly without a matching beginTransaction.
        void (MWAdaptorContext::*report)();
        unsigned level;
        const char* notification;
    };
    // The level column is the depth after the step: 1, 2, 1, 0, then 0 and 0 again. An unsigned
    // level that went below zero would show up as a huge number.
    const Step steps[] = {
        {&MWAdaptorContext::transactionDidBegin, 1, "MWAdaptorContextBeginTransactionNotification"},
        {&MWAdaptorContext::transactionDidBegin, 2, "MWAdaptorContextBeginTransactionNotification"},
        {&MWAdaptorContext::transactionDidCommit, 1, "MWAdaptorContextCommitTransactionNotification"},
        {&MWAdaptorContext::transactionDidRollback, 0, "MWAdaptorContextRollbackTransactionNotification"},
        // Reported while nothing is open: the level stays at 0, the step is still announced.
        {&MWAdaptorContext::transactionDidCommit, 0, "MWAdaptorContextCommitTransactionNotification"},
        {&MWAdaptorContext::transactionDidRollback, 0, "MWAdaptorContextRollbackTransactionNotification"},
    };
    size_t n = 0;
    for (const Step& step : steps) {
        (context->*step.report)();
        ++n;
        EXPECT_EQ(context->transactionNestingLevel(), step.level) << "step " << n;
        // The count must grow by exactly one for each step. It is an ASSERT because back() on an
        // empty vector is undefined.
        ASSERT_EQ(posted.names.size(), n);
        EXPECT_EQ(posted.names.back(), step.notification) << "step " << n;
    }
}

TEST(MWAdaptorContextTest, DebugFlagLogsOneLinePerTransactionStep) {
    ScriptedStack stack;
    CapturedLog log;
    stack.context->beginTransaction();
    stack.context->commitTransaction();
    // A full begin and commit with the flag off must leave no line. This relies on the
    // process-wide debug default being off when the stack is built.
    EXPECT_TRUE(log.lines.empty());
    stack.context->setDebugEnabled(true);
    // The second begin is nested in the first and still gets its own line. The inner level is then
    // committed and the outer one rolled back, which gives four lines for four calls.
    stack.context->beginTransaction();
    stack.context->beginTransaction();
    stack.context->commitTransaction();
    stack.context->rollbackTransaction();
    EXPECT_EQ(messages(log), (std::vector<std::string>{" === Begin Internal Transaction", " === Begin Internal Transaction",
                                                       " === Commit Internal Transaction",
                                                       " === Rollback Internal Transaction"}));
}

// A scoped transaction undoes what it began whenever its scope is left without a commit that
// went through: a commit that raised leaves the transaction open, and the scope rolls it back; a
// rollback that raises there is logged, so that the scope's own exception is the one that leaves.
TEST(MWAdaptorContextTest, AScopedTransactionRollsBackWhatAFailedCommitLeftOpen) {
    ScriptedStack stack;
    ScriptedContext* context = stack.context;
    context->failure = BXException::exceptionWithName(MWGeneralAdaptorException, BXStr("the server went away"), nullptr);
    context->failOn = "commit";
    EXPECT_THROW(
        {
            MWAdaptorContext::Transaction transaction(context);
            transaction.commit();
        },
        BXException);
    EXPECT_EQ(context->log, (std::vector<std::string>{"begin", "commit", "rollback"}));
    EXPECT_EQ(context->transactionNestingLevel(), 0u);

    context->log.clear();
    context->failOn = "rollback";
    CapturedLog log;
    try {
        MWAdaptorContext::Transaction transaction(context);
        BXException::raise(BXInvalidArgumentException, "the work failed");
    } catch (const BXException& e) {
        EXPECT_EQ(e.reason()->utf8(), "the work failed");
    }
    EXPECT_EQ(context->log, (std::vector<std::string>{"begin", "rollback"}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("the server went away"), std::string::npos) << log.lines[0];
}

// Leaves the process-wide debug default as it found it.
class MWAdaptorContextDebugDefaultTest : public ::testing::Test {
protected:
    // Read when the fixture is constructed, which is before the test body can change the default.
    bool saved = MWAdaptorContext::debugEnabledDefault();
    // Runs even when an assertion ends the body early, so a failure here does not switch on
    // logging for later tests in the process.
    void TearDown() override { MWAdaptorContext::setDebugEnabledDefault(saved); }
};

TEST_F(MWAdaptorContextDebugDefaultTest, NewContextsTakeTheDefaultAndChannelsTheirContextsFlag) {
    // Set explicitly so that the result does not depend on the value the process started with.
    MWAdaptorContext::setDebugEnabledDefault(false);
    ScriptedStack before;
    MWAdaptorContext::setDebugEnabledDefault(true);
    ScriptedStack after;
    EXPECT_FALSE(before.context->isDebugEnabled());  // contexts that exist keep their flag
    EXPECT_TRUE(after.context->isDebugEnabled());
    EXPECT_TRUE(after.channel->isDebugEnabled());  // made while its context was debugging

    // Made while its context's flag is off, so the later true can only come from setDebugEnabled
    // reaching channels that already exist.
    Ref<MWAdaptorChannel> second = before.context->createAdaptorChannel();
    before.context->setDebugEnabled(true);
    EXPECT_TRUE(before.channel->isDebugEnabled());
    EXPECT_TRUE(second->isDebugEnabled());
    before.context->setDebugEnabled(false);
    EXPECT_FALSE(before.channel->isDebugEnabled());
    EXPECT_FALSE(second->isDebugEnabled());
}

TEST(MWAdaptorContextTest, ListsItsLiveChannelsNewestFirst) {
    ScriptedStack stack;
    Ref<MWAdaptorChannel> second = stack.context->createAdaptorChannel();
    {
        // The inner scope ends the life of the third channel. The array is declared after it and
        // so is released first, leaving nothing in this test that holds the channel when the list
        // is counted again.
        Ref<MWAdaptorChannel> third = stack.context->createAdaptorChannel();
        Ref<BXArray> channels = stack.context->channels();
        ASSERT_EQ(channels->count(), 3u);
        // Compares pointers, so the list must hold the channel objects themselves. The stack's own
        // channel was made first and therefore comes last.
        EXPECT_EQ(channels->objectAtIndex(0), third.get());
        EXPECT_EQ(channels->objectAtIndex(1), second.get());
        EXPECT_EQ(channels->objectAtIndex(2), stack.channel.get());
    }
    // A destroyed channel leaves the list.
    EXPECT_EQ(stack.context->channels()->count(), 2u);

    EXPECT_FALSE(stack.context->hasOpenChannels());
    EXPECT_FALSE(stack.context->hasBusyChannels());
    // Opening alone makes the context report an open channel. Busy needs a running select, which
    // is why the two are tested in this order.
    stack.channel->openChannel();
    EXPECT_TRUE(stack.context->hasOpenChannels());
    // The model is a temporary that lives until the end of this statement, so the entity pointer
    // is valid throughout the call. No row is fetched afterwards, which leaves the select
    // unfinished and the channel busy.
    stack.channel->selectAttributes(nullptr, MWFetchSpecification::fetchSpecificationWithEntityName("Employee", nullptr, nullptr),
                                    false, readFixture("Company.mwmodeld")->entityNamed("Employee"));
    EXPECT_TRUE(stack.context->hasBusyChannels());
}

// Answers two of the seven delegate operations of a context.
class TransactionDelegate : public BXObject {
    BX_CLASS(TransactionDelegate, BXObject)
};
BX_DEFINE_CLASS(TransactionDelegate, BXObject)

TEST(MWAdaptorContextTest, DelegateIsRecordedOnceAndSharedWithEveryChannel) {
    BXClass* cls = TransactionDelegate::staticClass();
    // Both methods are added to the class before a delegate is set, so they are there when the
    // context works out which operations it answers.
    cls->addMethod("adaptorContextShouldBegin:", BXFunction([](TransactionDelegate*, MWAdaptorContext*) { return true; }));
    cls->addMethod("adaptorContextDidCommit:", BXFunction([](TransactionDelegate*, MWAdaptorContext*) {}));
    ScriptedStack stack;
    Ref<MWAdaptorChannel> second = stack.context->createAdaptorChannel();
    auto delegate = make<TransactionDelegate>();
    stack.context->setDelegate(delegate);
    // The count of 1 is the local reference alone: neither the context nor its two channels retain
    // the delegate, so the caller must keep it alive.
    EXPECT_EQ(delegate->retainCount(), 1u);  // not owned
    EXPECT_EQ(stack.channel->delegate(), delegate.get());
    EXPECT_EQ(second->delegate(), delegate.get());
    struct Case {
        MWAdaptorContextDelegateBit bit;
        bool expected;
    };
    const Case cases[] = {
        {MWAdaptorContextDelegateShouldConnect, false}, {MWAdaptorContextDelegateShouldBegin, true},
        {MWAdaptorContextDelegateDidBegin, false},      {MWAdaptorContextDelegateShouldCommit, false},
        {MWAdaptorContextDelegateDidCommit, true},      {MWAdaptorContextDelegateShouldRollback, false},
        {MWAdaptorContextDelegateDidRollback, false},
    };
    for (const Case& c : cases) EXPECT_EQ(stack.context->delegateRespondsTo(c.bit), c.expected) << c.bit;

    // A channel's own delegate is its own; the context's stays, and setting it again changes
    // nothing, not even the channel's.
    auto other = make<TransactionDelegate>();
    second->setDelegate(other);
    EXPECT_EQ(stack.context->delegate(), delegate.get());
    // If setting the same delegate were passed on again, the second channel would lose the one it
    // was just given.
    stack.context->setDelegate(delegate);
    EXPECT_EQ(second->delegate(), other.get());
    // A channel made now takes the context's delegate.
    EXPECT_EQ(stack.context->createAdaptorChannel()->delegate(), delegate.get());

    // One that has gone away is not consulted.
    delegate = nullptr;
    // The local reference was the last one, so the object is gone. Even the two operations
    // recorded as answered, should-begin and did-commit, must now yield no delegate.
    for (const Case& c : cases) EXPECT_FALSE(stack.context->delegateFor(c.bit)) << c.bit;
}

}  // namespace

// MWSQLiteContext.cpp - transactions and savepoints on the context's connection.
#include "adaptors/sqlite/MWSQLiteContext.h"

#include "adaptors/sqlite/MWSQLiteAdaptor.h"
#include "adaptors/sqlite/MWSQLiteChannel.h"
#include "adaptors/sqlite/MWSQLiteConnection.h"

#include "adaptor/MWAdaptorException.h"
#include "plinth/BXException.h"
#include "plinth/BXLog.h"
#include "plinth/BXNumber.h"

// Turns begin, commit and rollback into SQL on the context's single connection. Each step checks
// the connection and asks the delegate, runs its statement, and only then reports the change of
// level and tells the delegate. The nesting level read before the statement picks the SQL: a begin
// at level 0 opens the transaction, a begin at level n opens savepoint MW_n, and ending level n
// addresses MW_(n-1). Both ways a level can be undone, an asked rollback and one SQLite made
// itself, finish in endLevelRolledBack().
BX_DEFINE_CLASS(MWSQLiteContext, MWAdaptorContext)

MWSQLiteContext::MWSQLiteContext() = default;
MWSQLiteContext::~MWSQLiteContext() = default;

// An answer that is missing or is not a BXNumber counts as a yes; only a number that is false
// stops the step.
bool MWSQLiteContext::delegateAllows(MWAdaptorContextDelegateBit bit, const char* selector) {
    Ref<BXObject> delegate = delegateFor(bit);
    if (!delegate) return true;
    auto answer = BXCast<BXNumber>(delegate->performSelector(BXSelectorFromString(selector), {this}));
    return !answer || answer->boolValue();
}

void MWSQLiteContext::tellDelegate(MWAdaptorContextDelegateBit bit, const char* selector) {
    if (Ref<BXObject> delegate = delegateFor(bit)) delegate->performSelector(BXSelectorFromString(selector), {this});
}

// A delegate's no raises here, since the caller needs a connection to go on, while in the
// transaction steps it returns quietly. If the constructor raises, _connection stays empty and the
// next call asks and tries again.
MWSQLiteConnection& MWSQLiteContext::connection() {
    if (_connection) return *_connection;
    if (!delegateAllows(MWAdaptorContextDelegateShouldConnect, "adaptorContextShouldConnect:"))
        BXException::raise(MWGeneralAdaptorException, "the delegate of the context of adaptor \"%@\" refused to connect",
                           adaptor()->name());
    auto sqlite = BXCast<MWSQLiteAdaptor>(adaptor());
    _connection = std::make_unique<MWSQLiteConnection>(sqlite->settings());
    return *_connection;
}

void MWSQLiteContext::disconnectWhenIdle() {
    if (transactionNestingLevel() == 0 && !hasOpenChannels()) _connection.reset();
}

// Never connects by itself. `step` is the verb of the message, as in "cannot roll back a
// transaction".
MWSQLiteConnection& MWSQLiteContext::connectionForTransaction(const char* step) {
    if (!_connection)
        BXException::raise(MWGeneralAdaptorException, "cannot %s a transaction of adaptor \"%@\": no channel of the context is open",
                           step, adaptor()->name());
    return *_connection;
}

void MWSQLiteContext::beginTransaction() {
    MWSQLiteConnection& connection = connectionForTransaction("begin");
    if (!delegateAllows(MWAdaptorContextDelegateShouldBegin, "adaptorContextShouldBegin:")) return;
    unsigned level = transactionNestingLevel();
    if (level == 0) {
        connection.execute(connection.settings().readOnly ? "BEGIN" : "BEGIN IMMEDIATE");
        // Set only after BEGIN succeeded: a BEGIN refused by a busy lock leaves SQLite in
        // autocommit, which would otherwise look like a lost transaction.
        connection.setTransactionOpen(true);
    } else {
        connection.execute("SAVEPOINT MW_" + std::to_string(level));
    }
    if (isDebugEnabled()) BXLog("SQLite: %s", level == 0 ? std::string("BEGIN") : "SAVEPOINT MW_" + std::to_string(level));
    transactionDidBegin();
    tellDelegate(MWAdaptorContextDelegateDidBegin, "adaptorContextDidBegin:");
}

void MWSQLiteContext::commitTransaction() {
    MWSQLiteConnection& connection = connectionForTransaction("commit");
    unsigned level = transactionNestingLevel();
    if (level == 0) BXException::raise(MWGeneralAdaptorException, "adaptor \"%@\" has no transaction to commit", adaptor()->name());
    if (!delegateAllows(MWAdaptorContextDelegateShouldCommit, "adaptorContextShouldCommit:")) return;
    // Level 1 gives COMMIT; level 3 gives RELEASE MW_2, the savepoint opened when the level was 2.
    std::string statement = level == 1 ? std::string("COMMIT") : "RELEASE MW_" + std::to_string(level - 1);
    try {
        connection.execute(statement);
    } catch (const BXException&) {
        // A commit that SQLite answered by rolling back ends the level it was to commit.
        if (connection.isTransactionLost()) endLevelRolledBack(connection);
        // After any other failure the level is still open, and the caller has to commit again or
        // roll back.
        throw;
    }
    if (level == 1) connection.setTransactionOpen(false);
    if (isDebugEnabled()) BXLog("SQLite: %s", statement);
    transactionDidCommit();
    tellDelegate(MWAdaptorContextDelegateDidCommit, "adaptorContextDidCommit:");
}

void MWSQLiteContext::rollbackTransaction() {
    MWSQLiteConnection& connection = connectionForTransaction("roll back");
    unsigned level = transactionNestingLevel();
    if (level == 0) BXException::raise(MWGeneralAdaptorException, "adaptor \"%@\" has no transaction to roll back", adaptor()->name());
    if (!delegateAllows(MWAdaptorContextDelegateShouldRollback, "adaptorContextShouldRollback:")) return;
    // Comes after the delegate's consent, so a refused rollback leaves the fetches alone, and
    // before the lost check, so they end in that case too.
    for (MWAdaptorChannel* channel : BXEach<MWAdaptorChannel>(channels()))
        if (channel->isFetchInProgress()) channel->cancelFetch();
    // A transaction SQLite rolled back already is rolled back level by level with no statement.
    if (connection.isTransactionLost()) {
        endLevelRolledBack(connection);
        return;
    }
    if (level == 1) {
        connection.execute("ROLLBACK");
    } else {
        std::string savepoint = "MW_" + std::to_string(level - 1);
        // ROLLBACK TO undoes the work but keeps the savepoint on SQLite's stack; RELEASE takes it
        // off, so the stack matches the level again.
        connection.execute("ROLLBACK TO " + savepoint);
        connection.execute("RELEASE " + savepoint);
    }
    if (isDebugEnabled()) BXLog("SQLite: ROLLBACK");
    endLevelRolledBack(connection);
}

void MWSQLiteContext::endLevelRolledBack(MWSQLiteConnection& connection) {
    // Key blocks taken inside the transaction were given back with it.
    connection.forgetKeyBlocks();
    // Tested before transactionDidRollback() changes the level. The lost mark goes only with the
    // outermost level: cleared earlier, it would let statements run in autocommit while outer
    // levels still count as open.
    if (transactionNestingLevel() == 1) connection.setTransactionOpen(false);
    transactionDidRollback();
    tellDelegate(MWAdaptorContextDelegateDidRollback, "adaptorContextDidRollback:");
}

Ref<MWAdaptorChannel> MWSQLiteContext::createAdaptorChannel() {
    auto channel = make<MWSQLiteChannel>();
    channel->initWithAdaptorContext(this);
    return channel;
}

// MWPostgreSQLContext.cpp - transactions and savepoints on the context's connection.
#include "adaptors/postgresql/MWPostgreSQLContext.h"

#include "adaptors/postgresql/MWPostgreSQLChannel.h"
#include "adaptors/postgresql/MWPostgreSQLConnection.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorException.h"
#include "plinth/BXException.h"
#include "plinth/BXLog.h"
#include "plinth/BXNumber.h"

// Turns the nested transactions of a context into SQL on one shared connection and keeps the
// nesting level in step with the server. Each step first obtains a live connection, asks the
// delegate, sends its statement through run(), and only then reports the new state and tells the
// delegate. The level read before the statement picks between a real transaction and a savepoint.
// An error leaves a step as an exception, so the reports after the statement are skipped. A lost
// connection is noticed on entry to a step or after a failed statement, and dropping it unwinds
// the open levels.
BX_DEFINE_CLASS(MWPostgreSQLContext, MWAdaptorContext)

MWPostgreSQLContext::MWPostgreSQLContext() = default;
MWPostgreSQLContext::~MWPostgreSQLContext() = default;

// Consent is the default: with no delegate, or an answer that is not a BXNumber, the step goes
// ahead. Only a number that reads as false refuses it.
bool MWPostgreSQLContext::delegateAllows(MWAdaptorContextDelegateBit bit, const char* selector) {
    Ref<BXObject> delegate = delegateFor(bit);
    if (!delegate) return true;
    auto answer = BXCast<BXNumber>(delegate->performSelector(BXSelectorFromString(selector), {this}));
    return !answer || answer->boolValue();
}

void MWPostgreSQLContext::tellDelegate(MWAdaptorContextDelegateBit bit, const char* selector) {
    if (Ref<BXObject> delegate = delegateFor(bit)) delegate->performSelector(BXSelectorFromString(selector), {this});
}

void MWPostgreSQLContext::dropConnectionIfLost() {
    if (!_connection || !_connection->isLost()) return;
    // Cleared before the channels are told, so a call back into this method returns at once and
    // isConnected() already answers false. References handed out by connection() are invalid from
    // here on.
    _connection.reset();
    for (MWAdaptorChannel* channel : BXEach<MWAdaptorChannel>(channels()))
        if (auto postgresql = BXCast<MWPostgreSQLChannel>(channel)) postgresql->connectionWasLost();
    while (transactionNestingLevel() > 0) transactionDidRollback();
    if (isDebugEnabled()) BXLog("PostgreSQL: the connection to the server was lost");
}

bool MWPostgreSQLContext::isConnected() const { return _connection && !_connection->isLost(); }

mwpostgresql::Connection& MWPostgreSQLContext::connection() {
    // A lost connection goes first, so its channels and transaction levels are settled before a
    // new one is opened in its place.
    dropConnectionIfLost();
    if (_connection) return *_connection;
    if (!delegateAllows(MWAdaptorContextDelegateShouldConnect, "adaptorContextShouldConnect:"))
        BXException::raise(MWGeneralAdaptorException, "the delegate of the context of adaptor \"%@\" refused to connect",
                           adaptor()->name());
    if (isDebugEnabled())
        BXLog("PostgreSQL: connecting with %s", mwpostgresql::connectionDescription(adaptor()->connectionDictionary()));
    // If the constructor raises, _connection stays empty and the next call asks the delegate and
    // tries again.
    _connection = std::make_unique<mwpostgresql::Connection>(adaptor()->connectionDictionary());
    return *_connection;
}

// Unlike connection(), this never connects: after a loss the step raises instead of starting on a
// fresh session that knows nothing of the earlier transaction.
mwpostgresql::Connection& MWPostgreSQLContext::connectionForTransaction(const char* step) {
    dropConnectionIfLost();
    if (!_connection)
        BXException::raise(MWGeneralAdaptorException,
                           "cannot %s a transaction of adaptor \"%@\": no channel of the context is open", step,
                           adaptor()->name());
    return *_connection;
}

mwpostgresql::Result MWPostgreSQLContext::run(mwpostgresql::Connection& connection, const std::string& statement) {
    if (isDebugEnabled()) BXLog("PostgreSQL: %s", statement);
    try {
        return connection.execute(statement);
    } catch (const BXException&) {
        // May destroy the connection the caller passed in, so after an exception a caller must
        // check isConnected() before using its reference.
        dropConnectionIfLost();
        throw;
    }
}

void MWPostgreSQLContext::cancelFetches() {
    for (MWAdaptorChannel* channel : BXEach<MWAdaptorChannel>(channels()))
        if (channel->isFetchInProgress()) channel->cancelFetch();
}

void MWPostgreSQLContext::serverRolledBack() {
    cancelFetches();
    while (transactionNestingLevel() > 0) transactionDidRollback();
    tellDelegate(MWAdaptorContextDelegateDidRollback, "adaptorContextDidRollback:");
}

void MWPostgreSQLContext::beginTransaction() {
    mwpostgresql::Connection& connection = connectionForTransaction("begin");
    // A refusal returns without raising and leaves the nesting level as it was.
    if (!delegateAllows(MWAdaptorContextDelegateShouldBegin, "adaptorContextShouldBegin:")) return;
    unsigned level = transactionNestingLevel();
    // Level 0 sends BEGIN, level 1 SAVEPOINT MW_1, level 2 SAVEPOINT MW_2.
    run(connection, level == 0 ? std::string("BEGIN") : "SAVEPOINT MW_" + std::to_string(level));
    transactionDidBegin();
    tellDelegate(MWAdaptorContextDelegateDidBegin, "adaptorContextDidBegin:");
}

void MWPostgreSQLContext::commitTransaction() {
    mwpostgresql::Connection& connection = connectionForTransaction("commit");
    unsigned level = transactionNestingLevel();
    if (level == 0)
        BXException::raise(MWGeneralAdaptorException, "adaptor \"%@\" has no transaction to commit", adaptor()->name());
    if (!delegateAllows(MWAdaptorContextDelegateShouldCommit, "adaptorContextShouldCommit:")) return;
    if (level > 1) {
        // The savepoint was named after the level before it began, hence the minus one: at level 2
        // this releases MW_1.
        run(connection, "RELEASE SAVEPOINT MW_" + std::to_string(level - 1));
    } else {
        mwpostgresql::Result answer;
        // When run() has dropped a lost connection, the levels are already unwound and the
        // reference here dangles, so the handler tests isConnected() before reading the handle.
        try {
            answer = run(connection, "COMMIT");
        } catch (const BXException&) {
            // A COMMIT that fails (a serialization failure, a deferred constraint) ends the
            // transaction all the same.
            if (isConnected() && PQtransactionStatus(connection.handle()) == PQTRANS_IDLE) serverRolledBack();
            throw;
        }
        // The server answers the COMMIT of a transaction it has aborted with ROLLBACK.
        if (std::string_view(PQcmdStatus(answer.get())) == "ROLLBACK") {
            // Levels are unwound before raising, so a caller that catches the error finds no
            // transaction open.
            serverRolledBack();
            BXException::raise(MWGeneralAdaptorException,
                               "the transaction of adaptor \"%@\" was rolled back, not committed: a statement in it "
                               "failed or was cancelled, so the server aborted it",
                               adaptor()->name());
        }
    }
    transactionDidCommit();
    tellDelegate(MWAdaptorContextDelegateDidCommit, "adaptorContextDidCommit:");
}

void MWPostgreSQLContext::rollbackTransaction() {
    mwpostgresql::Connection& connection = connectionForTransaction("roll back");
    unsigned level = transactionNestingLevel();
    if (level == 0)
        BXException::raise(MWGeneralAdaptorException, "adaptor \"%@\" has no transaction to roll back", adaptor()->name());
    if (!delegateAllows(MWAdaptorContextDelegateShouldRollback, "adaptorContextShouldRollback:")) return;
    cancelFetches();
    if (level == 1) {
        run(connection, "ROLLBACK");
    } else {
        std::string savepoint = "MW_" + std::to_string(level - 1);
        // ROLLBACK TO undoes the work but keeps the savepoint, so the RELEASE is needed to remove
        // it as well.
        run(connection, "ROLLBACK TO SAVEPOINT " + savepoint + "; RELEASE SAVEPOINT " + savepoint);
    }
    transactionDidRollback();
    tellDelegate(MWAdaptorContextDelegateDidRollback, "adaptorContextDidRollback:");
}

Ref<MWAdaptorChannel> MWPostgreSQLContext::createAdaptorChannel() {
    auto channel = make<MWPostgreSQLChannel>();
    channel->initWithAdaptorContext(this);
    return channel;
}

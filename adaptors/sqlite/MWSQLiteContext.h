// MWSQLiteContext.h - the adaptor context of SQLite: one connection and its transaction.
//
// The connection is opened by the first channel that opens and closed when the last one closes
// outside a transaction; every channel of the context works on it. Transactions are real: the outermost is
// "BEGIN IMMEDIATE" (plain "BEGIN" on a read-only connection), so the context holds the write
// lock from its start, a locking select needs nothing more, and a transaction never fails half
// way for a writer that came between its reads and its writes; inner ones are savepoints
// ("SAVEPOINT MW_n", committed with "RELEASE", rolled back with "ROLLBACK TO" and "RELEASE"),
// so `canNestTransactions` is yes. Each step asks the delegate first (adaptorContextShouldBegin:
// and the others; a no leaves the step undone) and tells it afterwards, and is reported
// through `transactionDidBegin` and the rest. A rollback ends the fetches of the channels.
//
// When SQLite rolls the transaction back by itself (a full disk, an I/O error), the failing
// statement raises saying so, and the connection refuses every statement until the context has
// rolled back each level it counts open; those rollbacks run no SQL. A commit of such a
// transaction raises and ends its level as rolled back.
#ifndef ADAPTORS_SQLITE_MWSQLITECONTEXT_H
#define ADAPTORS_SQLITE_MWSQLITECONTEXT_H

#include "adaptor/MWAdaptorContext.h"

#include <memory>

class MWSQLiteConnection;

class MWSQLiteContext : public MWAdaptorContext {
    BX_CLASS(MWSQLiteContext, MWAdaptorContext)

    MWSQLiteContext();
    ~MWSQLiteContext() override;

    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    bool canNestTransactions() override { return true; }
    Ref<MWAdaptorChannel> createAdaptorChannel() override;

    // The connection, opened on first use (asking the delegate's adaptorContextShouldConnect:).
    MWSQLiteConnection& connection();
    bool isConnected() const { return _connection != nullptr; }
    // Closes the connection, once no channel is open and no transaction runs; the next channel
    // to open connects again.
    void disconnectWhenIdle();

private:
    // Asks the delegate's should-operation; no delegate answers yes.
    bool delegateAllows(MWAdaptorContextDelegateBit bit, const char* selector);
    void tellDelegate(MWAdaptorContextDelegateBit bit, const char* selector);
    // A transaction step needs an open connection.
    MWSQLiteConnection& connectionForTransaction(const char* step);
    // The innermost level is over, rolled back: key blocks are forgotten, the delegate is told.
    void endLevelRolledBack(MWSQLiteConnection& connection);

    std::unique_ptr<MWSQLiteConnection> _connection;
};

#endif

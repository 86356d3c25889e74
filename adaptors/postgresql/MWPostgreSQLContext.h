// MWPostgreSQLContext.h - the adaptor context of PostgreSQL: one server connection and its transaction.
//
// The connection is opened by the first channel that opens; every channel of the context works
// on it. Transactions are real: the outermost is "BEGIN", inner ones are savepoints
// ("SAVEPOINT MW_n", committed with "RELEASE SAVEPOINT", rolled back with "ROLLBACK TO
// SAVEPOINT" and "RELEASE SAVEPOINT"), so `canNestTransactions` is yes. Each step asks the
// delegate first (adaptorContextShouldBegin: and the others; a no leaves the step undone), tells
// it afterwards, and is reported through `transactionDidBegin` and the rest. A rollback ends the
// fetches of the channels.
//
// A COMMIT the server answers with a rollback (the transaction was aborted by a statement that
// failed in it, or by a timeout) raises, and the transaction is reported rolled back; so is one
// whose COMMIT failed, since the server ended the transaction all the same.
//
// A connection that was lost (the server went away, the network broke) is dropped the next time
// the context or a channel looks at it: the transactions it had open are reported rolled back,
// since the server rolled them back, its channels are closed, and the next `openChannel`
// connects again.
#ifndef ADAPTORS_POSTGRESQL_MWPOSTGRESQLCONTEXT_H
#define ADAPTORS_POSTGRESQL_MWPOSTGRESQLCONTEXT_H

#include "adaptor/MWAdaptorContext.h"
#include "adaptors/postgresql/MWPostgreSQLConnection.h"

#include <memory>
#include <string>

class MWPostgreSQLContext : public MWAdaptorContext {
    BX_CLASS(MWPostgreSQLContext, MWAdaptorContext)

    MWPostgreSQLContext();
    ~MWPostgreSQLContext() override;

    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    bool canNestTransactions() override { return true; }
    Ref<MWAdaptorChannel> createAdaptorChannel() override;

    // The connection, opened on first use (asking the delegate's adaptorContextShouldConnect:).
    mwpostgresql::Connection& connection();
    // Whether a connection is open and not lost.
    bool isConnected() const;
    // Drops the connection when it was lost: its channels are closed and its transactions are
    // reported rolled back.
    void dropConnectionIfLost();

private:
    bool delegateAllows(MWAdaptorContextDelegateBit bit, const char* selector);
    void tellDelegate(MWAdaptorContextDelegateBit bit, const char* selector);
    // A transaction step needs an open connection.
    mwpostgresql::Connection& connectionForTransaction(const char* step);
    // Runs a transaction statement, logging it when debugging.
    mwpostgresql::Result run(mwpostgresql::Connection& connection, const std::string& statement);
    void cancelFetches();
    // The server ended the transaction by rolling it back: every level is reported rolled back.
    void serverRolledBack();

    std::unique_ptr<mwpostgresql::Connection> _connection;
};

#endif

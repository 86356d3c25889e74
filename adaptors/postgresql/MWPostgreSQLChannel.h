// MWPostgreSQLChannel.h - the adaptor channel of PostgreSQL: one cursor on its context's connection.
//
// Every statement is made by the adaptor's expression class with every value bound, and run as
// the connection's prepared statement for its text. A select's rows arrive as one result; each
// fetched row is built straight into the entity's known-key row layout
// (MWAdaptorChannel::rowWithValues), each column written in place by a reader worked out once per
// fetch (MWPostgreSQLValues.h). A locking select ends with FOR UPDATE and begins a transaction
// when none is open, since the lock lasts until the transaction ends. An insert keeps the
// statement of the last row shape (entity and keys in order), so rows of one shape bind their
// values without making SQL again.
//
// `performAdaptorOperations` sends each run of inserts, updates and deletes through libpq's
// pipeline mode: the statements of the run go to the server together and their results are
// read afterwards, so a batch does not wait for one round trip per row. The abstract class then
// performs the operations one by one as usual, each taking the outcome the server gave it, so
// the failure report names exactly the operation that failed and why; the server skipped those
// after it. The batch in flight, its runs and their outcomes, is one object (MWPostgreSQLBatch.h).
// (A delegate that replaces the batch in adaptorChannel:willPerformOperations: gets the
// operations performed one at a time, since the batch is only known then.)
//
// Primary keys come from the sequence ROOT_SEQ of the entity's primary-key root (made by schema
// generation), in blocks (MWPostgreSQLConnection.h). The catalogue is read from
// information_schema of the connection's current schema: tables, columns with types, widths,
// precisions, scales and nullability, and primary keys. Stored procedures are functions or
// procedures of that schema, run with their arguments by name (`name => $n`); arguments with
// direction 1 are input, 2 output, 3 both, and 0 names the return value. A function's result
// columns give the output arguments of their names, and the column no argument names gives the
// return value.
#ifndef ADAPTORS_POSTGRESQL_MWPOSTGRESQLCHANNEL_H
#define ADAPTORS_POSTGRESQL_MWPOSTGRESQLCHANNEL_H

#include "adaptor/MWAdaptorChannel.h"
#include "adaptors/postgresql/MWPostgreSQLBatch.h"
#include "adaptors/postgresql/MWPostgreSQLConnection.h"
#include "plinth/BXException.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class MWAttribute;
class MWPostgreSQLContext;

class MWPostgreSQLChannel : public MWAdaptorChannel {
    BX_CLASS(MWPostgreSQLChannel, MWAdaptorChannel)

    MWPostgreSQLChannel();
    ~MWPostgreSQLChannel() override;

    // Open, and its context's connection not lost.
    bool isOpen() override;
    // Opens the context's connection when it is not open yet (again, after it was lost).
    void openChannel() override;
    void closeChannel() override;

    void selectAttributes(BXArray* attributes, MWFetchSpecification* fetchSpecification, bool lock, MWEntity* entity) override;
    Ref<BXMutableDictionary> fetchRowWithZone() override;
    bool isFetchInProgress() override { return _result != nullptr; }
    void cancelFetch() override;
    void evaluateExpression(MWSQLExpression* expression) override;
    Ref<BXArray> describeResults() override;
    void setAttributesToFetch(BXArray* attributes) override;
    Ref<BXArray> attributesToFetch() override { return _attributesToFetch; }

    void insertRow(BXDictionary* row, MWEntity* entity) override;
    unsigned updateValuesInRowsDescribedByQualifier(BXDictionary* values, MWQualifier* qualifier, MWEntity* entity) override;
    unsigned deleteRowsDescribedByQualifier(MWQualifier* qualifier, MWEntity* entity) override;
    void performAdaptorOperations(BXArray* operations) override;
    void performAdaptorOperation(MWAdaptorOperation* operation) override;
    void executeStoredProcedure(MWStoredProcedure* storedProcedure, BXDictionary* values) override;
    Ref<BXDictionary> returnValuesForLastStoredProcedureInvocation() override { return _returnValues; }

    Ref<BXDictionary> primaryKeyForNewRowWithEntity(MWEntity* entity) override;
    Ref<BXArray> describeTableNames() override;
    Ref<MWModel> describeModelWithTableNames(BXArray* tableNames) override;
    Ref<BXArray> describeStoredProcedureNames() override;
    void addStoredProceduresNamed(BXArray* storedProcedureNames, MWModel* model) override;

    // Called by the context when its connection was lost: the channel is closed.
    void connectionWasLost();

private:
    // A statement ready to run: its text and parameters.
    struct Statement {
        std::shared_ptr<const std::string> text;  // shared by the rows of one insert shape
        mwpostgresql::Parameters parameters;
    };
    // The statement of one row shape of `insertRow`.
    struct InsertShape {
        Ref<MWEntity> entity;
        std::vector<Ref<BXObject>> keys;            // the row's keys in order
        std::vector<MWAttribute*> boundAttributes;  // of each parameter
        std::vector<Ref<BXObject>> boundKeys;       // the row key of each parameter
        std::shared_ptr<const std::string> text;
    };

    MWPostgreSQLContext* postgresqlContext() const;
    // The open connection; raises when the channel is not open.
    mwpostgresql::Connection& connection(const char* operation);
    // The text and parameters of an expression.
    void statementForExpression(MWSQLExpression* expression, Statement& statement);
    // The insert statement of a row, from the row shape's statement when the shape is the last one.
    void insertStatement(BXDictionary* row, MWEntity* entity, Statement& statement);
    // Runs `body`, which works on the connection; when it fails and the connection was lost, the
    // context drops the connection (closing its channels) before the failure goes on.
    template <class Body>
    auto dropLostConnectionOnFailure(Body&& body) {
        try {
            return body();
        } catch (const BXException&) {
            dropConnectionIfLost();
            throw;
        }
    }
    void dropConnectionIfLost();
    // Runs a statement; a lost connection closes the channel before the error goes on.
    mwpostgresql::Result run(Statement& statement);
    // The number of rows a statement that changes rows changed.
    static unsigned changedRowCount(const PGresult* result);
    // Keeps a query's result for fetching, keyed by `attributes`.
    void startFetch(mwpostgresql::Result result, BXArray* attributes);
    void logStatement(const Statement& statement) const;
    // Runs the operations of the batch that change rows, from `operation` up to the next one that
    // does not, in one pipeline, and keeps each one's outcome in the batch.
    void pipelineRunFrom(MWAdaptorOperation* operation);
    // The outcome the pipeline kept for the operation being performed: raises its failure or
    // answers its row count; -1 when there is none.
    long takeOutcome() { return _batch ? _batch->takeOutcome() : -1; }
    // The prokind of a procedure ("f" function, "p" procedure), looked up once per name.
    char procedureKind(const std::string& name);

    bool _open = false;
    Ref<BXArray> _attributesToFetch;
    mwpostgresql::Result _result;
    int _row = 0;
    std::vector<mwpostgresql::ColumnReader> _readers;
    // The values of the row being made, kept from row to row to spare their allocation.
    internal::MWRowValues _rowValues;
    InsertShape _insertShape;
    Ref<BXDictionary> _returnValues;
    std::unordered_map<std::string, char> _procedureKinds;
    // The sequence of each entity keys were asked for, as schema generation names it (the
    // entity kept, so that its address stays its own).
    std::unordered_map<MWEntity*, std::pair<Ref<MWEntity>, std::string>> _sequences;

    // The batch being performed, while its runs of row changes go through the pipeline.
    std::unique_ptr<mwpostgresql::Batch> _batch;
};

#endif

// MWSQLiteChannel.h - the adaptor channel of SQLite: one cursor on its context's connection.
//
// Every statement is made by the adaptor's expression class with every value bound, and run as
// the connection's prepared statement for its text. Fetched rows are built straight into the
// entity's known-key row layout (MWAdaptorChannel::rowWithValues), each column written in place by a
// reader worked out once per fetch (MWSQLiteValues.h). An insert keeps the statement of the
// last row shape (entity and keys in order), so a batch of rows of one shape binds and steps
// one prepared statement without making SQL again.
//
// Primary keys come from the entity's key table (ROOT_SEQ, made by schema generation) in blocks
// (MWSQLiteConnection.h); a row inserted without its simple primary key, or with NULL for it,
// is given the next one, rather than the rowid SQLite would pick. The catalogue is read with
// SQLite's own pragmas: tables, columns with types, widths, precisions, scales and nullability,
// primary keys, and foreign keys, which become a to-one relationship and its inverse to-many. SQLite has no stored procedures: asking
// to run one raises.
#ifndef ADAPTORS_SQLITE_MWSQLITECHANNEL_H
#define ADAPTORS_SQLITE_MWSQLITECHANNEL_H

#include "adaptor/MWAdaptorChannel.h"
#include "adaptors/sqlite/MWSQLiteValues.h"

#include <sqlite3.h>

#include <string>
#include <vector>

class MWAttribute;
class MWSQLiteConnection;
class MWSQLiteContext;

class MWSQLiteChannel : public MWAdaptorChannel {
    BX_CLASS(MWSQLiteChannel, MWAdaptorChannel)

    MWSQLiteChannel();
    ~MWSQLiteChannel() override;

    bool isOpen() override { return _open; }
    // Opens the context's connection when it is not open yet.
    void openChannel() override;
    // Ends the fetch; the last channel of the context to close, outside a transaction, closes the connection.
    void closeChannel() override;

    void selectAttributes(BXArray* attributes, MWFetchSpecification* fetchSpecification, bool lock, MWEntity* entity) override;
    Ref<BXMutableDictionary> fetchRowWithZone() override;
    bool isFetchInProgress() override { return _fetchStatement != nullptr; }
    void cancelFetch() override;
    void evaluateExpression(MWSQLExpression* expression) override;
    Ref<BXArray> describeResults() override;
    void setAttributesToFetch(BXArray* attributes) override;
    Ref<BXArray> attributesToFetch() override { return _attributesToFetch; }

    void insertRow(BXDictionary* row, MWEntity* entity) override;
    unsigned updateValuesInRowsDescribedByQualifier(BXDictionary* values, MWQualifier* qualifier, MWEntity* entity) override;
    unsigned deleteRowsDescribedByQualifier(MWQualifier* qualifier, MWEntity* entity) override;
    void executeStoredProcedure(MWStoredProcedure* storedProcedure, BXDictionary* values) override;
    Ref<BXDictionary> returnValuesForLastStoredProcedureInvocation() override { return nullptr; }

    Ref<BXDictionary> primaryKeyForNewRowWithEntity(MWEntity* entity) override;
    Ref<BXArray> describeTableNames() override;
    Ref<MWModel> describeModelWithTableNames(BXArray* tableNames) override;

private:
    // The statement of one row shape of `insertRow`.
    struct InsertShape {
        Ref<MWEntity> entity;
        std::vector<Ref<BXObject>> keys;
        std::vector<MWAttribute*> attributes;  // of the entity, in key order
        std::vector<MWAdaptorValueType> types;  // their kinds of value
        std::vector<int> scales;                // the scales their decimals are rounded to, or -1
        std::string text;
        sqlite3_stmt* statement = nullptr;
        const MWSQLiteConnection* connection = nullptr;
        uint64_t generation = 0;
    };

    MWSQLiteContext* sqliteContext() const;
    // The open connection; raises when the channel is not open.
    MWSQLiteConnection& connection(const char* operation) const;
    // The prepared statement of the expression with its bind variables bound.
    sqlite3_stmt* preparedStatement(MWSQLExpression* expression);
    // Runs a statement that changes rows and answers how many it changed.
    unsigned runChange(MWSQLExpression* expression);
    // Starts answering the rows of the statement, keyed by `attributes` (none: those describing
    // its columns).
    void startFetch(sqlite3_stmt* statement, MWSQLExpression* expression, BXArray* attributes);
    void endFetch();
    // The next row of the fetch, or none once the rows are used up (the fetch then ends).
    Ref<BXMutableDictionary> readRow();
    // The row, or a copy whose decimals are rounded to their attributes' scales when any has more
    // fraction digits.
    static Ref<BXDictionary> rowRoundedToScales(BXDictionary* row, MWEntity* entity);
    // Whether the row has no value (or NULL) for the entity's simple primary key.
    static bool lacksGeneratedKey(BXDictionary* row, MWEntity* entity);
    bool insertShapeMatches(BXDictionary* row, MWEntity* entity) const;
    void makeInsertShape(BXDictionary* row, MWEntity* entity);
    // Inserts the row with the statement of its shape; the number of rows inserted.
    unsigned insertChanges(BXDictionary* row, MWEntity* entity);
    // The model of the named tables, read from the catalogue (MWSQLiteCatalogue.cpp).
    Ref<BXDictionary> entityPropertyListForTable(BXString* table, BXMutableDictionary* toManyByTable);

    bool _open = false;
    sqlite3_stmt* _fetchStatement = nullptr;
    bool _rowPending = false;  // the statement stands on a row not fetched yet
    bool _exhausted = false;   // the statement gave its last row (and was reset)
    Ref<MWSQLExpression> _fetchExpression;  // holds the bound values while the fetch runs
    Ref<BXArray> _attributesToFetch;
    std::vector<mwsqlite::ColumnReader> _readers;
    internal::MWRowValues _rowValues;
    InsertShape _insertShape;
    // The key table of the entity last given a key, and the entity's table and key column that
    // keys stay above, all quoted for SQL.
    Ref<MWEntity> _keyEntity;
    std::string _keyTable;
    std::string _keyTableFloor;
    std::string _keyColumn;
    Ref<BXString> _keyName;
};

#endif

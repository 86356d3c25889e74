// MWPostgreSQLChannel.cpp - fetching, changing rows, pipelined batches and keys.
#include "adaptors/postgresql/MWPostgreSQLChannel.h"

#include "adaptors/postgresql/MWPostgreSQLContext.h"
#include "adaptors/postgresql/MWPostgreSQLExpression.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorException.h"
#include "adaptor/MWAdaptorOperation.h"
#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "plinth/BXException.h"
#include "plinth/BXLog.h"
#include "plinth/BXNumber.h"
#include "plinth/BXScopeExit.h"
#include "sql/MWSQLExpression.h"

#include <charconv>

// Runs SQL expressions on the connection of a PostgreSQL context and hands back rows, row counts
// and new keys. An expression becomes a Statement in statementForExpression() or
// insertStatement(), and run() executes it. One result at a time is held in _result, with _row as
// the cursor and _readers matched to its columns by position. In a batch, pipelineRunFrom() sends
// row changes ahead and stores their outcomes in _batch, and the insert, update and delete methods
// collect these through takeOutcome() instead of running SQL. The channel has to be opened first,
// since connection() raises otherwise.
BX_DEFINE_CLASS(MWPostgreSQLChannel, MWAdaptorChannel)

MWPostgreSQLChannel::MWPostgreSQLChannel() = default;
MWPostgreSQLChannel::~MWPostgreSQLChannel() = default;

// The cast is unchecked, so the channel must have been made for a context of this adaptor.
MWPostgreSQLContext* MWPostgreSQLChannel::postgresqlContext() const {
    return static_cast<MWPostgreSQLContext*>(adaptorContext());
}

// --- Opening and closing ---------------------------------------------------------------------------

bool MWPostgreSQLChannel::isOpen() { return _open && postgresqlContext()->isConnected(); }

void MWPostgreSQLChannel::openChannel() {
    if (isOpen()) return;
    // Called for its effect of opening the connection. It comes before _open is set, so a failure
    // to connect leaves the channel closed.
    postgresqlContext()->connection();
    _open = true;
}

// Ends the fetch and clears the flag. The connection belongs to the context and is left as it is,
// so opening the channel again can reuse it.
void MWPostgreSQLChannel::closeChannel() {
    cancelFetch();
    _open = false;
}

// Drops the fetch directly instead of through cancelFetch(), so the delegate is not told that
// fetching finished. _insertShape and _sequences stay, because they hold statement text and names
// that do not depend on one connection.
void MWPostgreSQLChannel::connectionWasLost() {
    _result.reset();
    _readers.clear();
    _open = false;
}

void MWPostgreSQLChannel::dropConnectionIfLost() { postgresqlContext()->dropConnectionIfLost(); }

// The operation name serves the error message alone. Public methods call this first, even where
// they ignore the answer, so that a closed channel raises before a delegate is asked or SQL is
// made.
mwpostgresql::Connection& MWPostgreSQLChannel::connection(const char* operation) {
    if (!isOpen())
        BXException::raise(MWGeneralAdaptorException, "%s: the channel of adaptor \"%@\" is not open", operation,
                           adaptorContext()->adaptor()->name());
    return postgresqlContext()->connection();
}

// --- Statements --------------------------------------------------------------------------------------

void MWPostgreSQLChannel::statementForExpression(MWSQLExpression* expression, Statement& statement) {
    // Parameters are added in the order of the expression's bindings, which must be the order of
    // the placeholders in its text. A missing or empty text raises here instead of reaching the
    // server.
    BXString* text = expression->statement();
    if (!text || text->isEmpty())
        BXException::raise(MWGeneralAdaptorException, "an expression of adaptor \"%@\" has no statement to run",
                           adaptorContext()->adaptor()->name());
    // libpq reads a statement up to its first NUL and would run what comes before it.
    if (text->view().find('\0') != std::string_view::npos)
        BXException::raise(MWGeneralAdaptorException,
                           "a statement for adaptor \"%@\" holds a NUL character, which PostgreSQL text cannot keep",
                           adaptorContext()->adaptor()->name());
    // The text is shared, not owned by one statement, so that insertStatement() can keep it for
    // later rows without copying it.
    statement.text = std::make_shared<const std::string>(text->utf8());
    statement.parameters.clear();
    for (BXDictionary* binding : BXEach<BXDictionary>(expression->bindVariableDictionaries()))
        statement.parameters.add(binding->objectForKey(MWBindVariableValueKey->view()),
                                 BXCast<MWAttribute>(binding->objectForKey(MWBindVariableAttributeKey->view())));
}

// Writes the text and the number of parameters. The bound values are left out of the log.
void MWPostgreSQLChannel::logStatement(const Statement& statement) const {
    if (!isDebugEnabled()) return;
    BXLog("PostgreSQL: %s (%d parameters)", *statement.text, statement.parameters.count());
}

mwpostgresql::Result MWPostgreSQLChannel::run(Statement& statement) {
    // The local variable hides the method of the same name, hence "this->". It is fetched outside
    // the guarded call: a closed channel is no reason to check for a lost connection.
    mwpostgresql::Connection& connection = this->connection("running a statement");
    logStatement(statement);
    return dropLostConnectionOnFailure([&] { return connection.executePrepared(*statement.text, statement.parameters); });
}

// libpq gives the count as text, such as "3", and an empty string for commands that have none. In
// that case from_chars leaves the count at 0.
unsigned MWPostgreSQLChannel::changedRowCount(const PGresult* result) {
    const char* text = PQcmdTuples(const_cast<PGresult*>(result));
    unsigned count = 0;
    if (text) std::from_chars(text, text + std::char_traits<char>::length(text), count);
    return count;
}

// --- Fetching ------------------------------------------------------------------------------------------

void MWPostgreSQLChannel::startFetch(mwpostgresql::Result result, BXArray* attributes) {
    _result = std::move(result);
    _row = 0;
    setAttributesToFetch(attributes);
}

// Makes one reader per attribute, and reader i reads column i. The attributes must therefore stand
// in the order of the result's columns. The cursor does not move, so a change during a fetch
// applies from the next row on.
void MWPostgreSQLChannel::setAttributesToFetch(BXArray* attributes) {
    _attributesToFetch = attributes;
    _readers.clear();
    for (MWAttribute* attribute : BXEach<MWAttribute>(attributes)) _readers.emplace_back(attribute);
}

// An earlier fetch ends before the delegate is asked, so when the delegate refuses, no fetch is in
// progress. Otherwise the whole result has been received by the time this returns, and
// fetchRowWithZone() only walks through it.
void MWPostgreSQLChannel::selectAttributes(BXArray* attributes, MWFetchSpecification* fetchSpecification, bool lock,
                                           MWEntity* entity) {
    connection("selectAttributes:fetchSpecification:lock:entity:");
    if (isFetchInProgress()) cancelFetch();
    if (!delegateShouldSelectAttributes(attributes, fetchSpecification, lock, entity)) return;
    // FOR UPDATE holds only inside a transaction: outside one it would end with the statement.
    if (lock && adaptorContext()->transactionNestingLevel() == 0) adaptorContext()->beginTransaction();
    Ref<MWSQLExpression> expression = MWSQLExpression::selectStatementForAttributes(
        attributes, lock, fetchSpecification, entity, adaptorContext()->adaptor()->expressionClass());
    Statement statement;
    statementForExpression(expression, statement);
    startFetch(run(statement), attributes);
    delegateDidSelectAttributes(attributes, fetchSpecification, lock, entity);
}

// Answers null both when no fetch is in progress and when the rows are used up. The call that
// finds the end also cancels the fetch, so the result is freed and the delegate told without a
// further call.
Ref<BXMutableDictionary> MWPostgreSQLChannel::fetchRowWithZone() {
    if (!_result) return nullptr;
    delegateWillFetchRow();
    PGresult* result = _result.get();
    if (_row >= PQntuples(result)) {
        cancelFetch();
        return nullptr;
    }
    // Reads no more columns than there are readers. With five columns and three attributes the
    // last two columns are ignored, and a reader without a column is not called.
    size_t columns = std::min(static_cast<size_t>(PQnfields(result)), _readers.size());
    _rowValues.start(columns);
    try {
        for (size_t column = 0; column < columns; ++column) {
            int at = static_cast<int>(column);
            // PQgetvalue gives an empty string for SQL NULL, so NULL is tested separately and
            // passed to the reader as a null pointer. Without the test, NULL and an empty text
            // would look the same.
            const char* text = PQgetisnull(result, _row, at) ? nullptr : PQgetvalue(result, _row, at);
            _readers[column].read(text, static_cast<size_t>(PQgetlength(result, _row, at)), _rowValues, column);
        }
    } catch (const BXException&) {
        // A row that cannot be read ends the fetch, as the end of the rows does.
        cancelFetch();
        throw;
    }
    // The cursor moves before the row is handed to the delegate, so a fetch made from there gets
    // the following row.
    ++_row;
    Ref<BXMutableDictionary> row = rowWithValues(_rowValues, _attributesToFetch);
    delegateDidFetchRow(row);
    return row;
}

// The result is released before the delegate is called. isFetchInProgress() is then already false,
// and a cancel from within the delegate returns at once. The delegate hears of each ended fetch
// once, however often this is called.
void MWPostgreSQLChannel::cancelFetch() {
    if (!_result) return;
    _result.reset();
    delegateDidFinishFetching();
}

void MWPostgreSQLChannel::evaluateExpression(MWSQLExpression* expression) {
    connection("evaluateExpression:");
    if (isFetchInProgress()) cancelFetch();
    if (!delegateShouldEvaluateExpression(expression)) return;
    Statement statement;
    statementForExpression(expression, statement);
    mwpostgresql::Result result = run(statement);
    // A statement that returns columns has this status even with no rows, and then a fetch begins
    // that ends at its first row request. A plain command has another status and leaves no fetch
    // in progress.
    if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) {
        _result = std::move(result);
        _row = 0;
        // describeResults() reads _result, so the result has to be stored first. This is why
        // startFetch(), which takes the attributes along with the result, is not used here.
        setAttributesToFetch(describeResults());
        delegateDidChangeResultSet();
    }
    delegateDidEvaluateExpression(expression);
}

namespace {

// The external type and value class of a result column's type.
std::pair<std::string_view, std::string_view> typeOfColumn(Oid type) {
    // Built-in types have the same OID on every server, so constants will do. A type not listed,
    // such as an enum, is handled as text.
    switch (type) {
    case 16: return {"boolean", "BXNumber"};
    case 17: return {"bytea", "BXData"};
    case 20: return {"bigint", "BXNumber"};
    case 21: return {"smallint", "BXNumber"};
    case 23: return {"integer", "BXNumber"};
    case 700: return {"real", "BXNumber"};
    case 701: return {"double precision", "BXNumber"};
    case 1700: return {"numeric", "BXDecimalNumber"};
    case 1082: return {"date", "BXCalendarDate"};
    case 1114: return {"timestamp", "BXCalendarDate"};
    case 1184: return {"timestamptz", "BXCalendarDate"};
    case 1042: return {"char", "BXString"};
    case 1043: return {"varchar", "BXString"};
    default: return {"text", "BXString"};
    }
}

}  // namespace

// Makes new attributes from the result's column names and types, belonging to no entity. Without a
// result the array is empty.
Ref<BXArray> MWPostgreSQLChannel::describeResults() {
    auto attributes = BXMutableArray::array();
    if (!_result) return attributes;
    for (int column = 0; column < PQnfields(_result.get()); ++column) {
        auto attribute = make<MWAttribute>();
        Ref<BXString> name = BXString::stringWithUTF8String(PQfname(_result.get(), column));
        attribute->setName(name);
        attribute->setColumnName(name);
        auto [externalType, valueClass] = typeOfColumn(PQftype(_result.get(), column));
        attribute->setExternalType(BXStr(externalType));
        attribute->setValueClassName(BXStr(valueClass));
        if (externalType == "real" || externalType == "double precision") attribute->setValueType(BXStr("d"));
        attributes->addObject(attribute);
    }
    return attributes;
}

// --- Changing rows ----------------------------------------------------------------------------------------

void MWPostgreSQLChannel::insertStatement(BXDictionary* row, MWEntity* entity, Statement& statement) {
    // A row fits the kept shape when the entity is the same and its keys are equal in the same
    // order. For 100 rows with the keys name and age, the first makes the SQL and the other 99
    // only bind values. A row with one key more replaces the shape, so rows that alternate between
    // two shapes gain nothing.
    InsertShape& shape = _insertShape;
    bool same = shape.entity.get() == entity && row && shape.keys.size() == row->count();
    if (same) {
        size_t i = 0;
        for (const auto& entry : *row) {
            BXObject* key = entry.key.get();
            // Comparing the pointers first spares isEqual() when rows share their key objects.
            if (key != shape.keys[i].get() && !key->isEqual(shape.keys[i].get())) {
                same = false;
                break;
            }
            ++i;
        }
    }
    if (!same) {
        Ref<MWSQLExpression> expression =
            MWSQLExpression::insertStatementForRow(row, entity, adaptorContext()->adaptor()->expressionClass());
        statementForExpression(expression, statement);
        // The old shape is replaced after the new statement was made. If making it raises, the old
        // shape is still whole and usable.
        shape = InsertShape();
        shape.entity = entity;
        if (row)
            for (const auto& entry : *row) shape.keys.push_back(entry.key);
        // Records which row key feeds each parameter, in binding order, so that the path below can
        // fill the parameters without an expression.
        for (BXDictionary* binding : BXEach<BXDictionary>(expression->bindVariableDictionaries())) {
            auto attribute = BXCast<MWAttribute>(binding->objectForKey(MWBindVariableAttributeKey->view()));
            shape.boundAttributes.push_back(attribute);
            shape.boundKeys.emplace_back(attribute ? static_cast<BXObject*>(attribute->name()) : nullptr);
        }
        shape.text = statement.text;
        return;
    }
    statement.text = shape.text;
    statement.parameters.clear();
    for (size_t i = 0; i < shape.boundAttributes.size(); ++i)
        statement.parameters.add(row->objectForKey(shape.boundKeys[i].get()), shape.boundAttributes[i]);
}

void MWPostgreSQLChannel::insertRow(BXDictionary* row, MWEntity* entity) {
    // A count of 0 or more means that the pipeline already inserted this row, and running it again
    // would insert it twice. A failure kept for the row is raised by takeOutcome() itself.
    if (takeOutcome() >= 0) return;
    connection("insertRow:forEntity:");
    Statement statement;
    insertStatement(row, entity, statement);
    run(statement);
}

unsigned MWPostgreSQLChannel::updateValuesInRowsDescribedByQualifier(BXDictionary* values, MWQualifier* qualifier,
                                                                     MWEntity* entity) {
    // The outcome is signed so that -1, nothing kept, differs from 0, a statement that ran and
    // matched no row.
    if (long count = takeOutcome(); count >= 0) return static_cast<unsigned>(count);
    connection("updateValues:inRowsDescribedByQualifier:entity:");
    Statement statement;
    statementForExpression(MWSQLExpression::updateStatementForRow(values, qualifier, entity,
                                                                  adaptorContext()->adaptor()->expressionClass()),
                           statement);
    return changedRowCount(run(statement).get());
}

unsigned MWPostgreSQLChannel::deleteRowsDescribedByQualifier(MWQualifier* qualifier, MWEntity* entity) {
    if (long count = takeOutcome(); count >= 0) return static_cast<unsigned>(count);
    connection("deleteRowsDescribedByQualifier:entity:");
    Statement statement;
    statementForExpression(MWSQLExpression::deleteStatementWithQualifier(qualifier, entity,
                                                                         adaptorContext()->adaptor()->expressionClass()),
                           statement);
    return changedRowCount(run(statement).get());
}

// --- Pipelined batches ---------------------------------------------------------------------------------------

void MWPostgreSQLChannel::performAdaptorOperations(BXArray* operations) {
    // A delegate that replaces the batch decides what runs only inside the abstract class.
    bool pipelined = operations && !delegateFor(MWAdaptorChannelDelegateWillPerformOperations);
    _batch = pipelined ? std::make_unique<mwpostgresql::Batch>(operations) : nullptr;
    // Drops the batch also when an operation raises, so that later single operations do not look
    // for outcomes in it.
    BXScopeExit done([this] { _batch.reset(); });
    MWAdaptorChannel::performAdaptorOperations(operations);
}

void MWPostgreSQLChannel::performAdaptorOperation(MWAdaptorOperation* operation) {
    if (!_batch) return MWAdaptorChannel::performAdaptorOperation(operation);
    // The first row change without an outcome sends its whole run ahead; the others then find
    // theirs. For insert, insert, lock, update, the two inserts go together, and the update is a
    // run of one that is performed the usual way.
    if (operation && mwpostgresql::Batch::changesRows(operation) && !_batch->hasOutcomeFor(operation))
        pipelineRunFrom(operation);
    // takeOutcome() takes no argument, so the batch must know which operation is being performed.
    // It is cleared on both ways out, so that no later call takes this operation's outcome.
    _batch->setCurrent(operation);
    try {
        MWAdaptorChannel::performAdaptorOperation(operation);
    } catch (...) {
        _batch->setCurrent(nullptr);
        throw;
    }
    _batch->setCurrent(nullptr);
}

void MWPostgreSQLChannel::pipelineRunFrom(MWAdaptorOperation* operation) {
    std::vector<MWAdaptorOperation*> run = _batch->runFrom(operation);
    if (run.empty()) return;
    connection("performAdaptorOperations:");
    if (run.size() < 2) return;  // one statement gains nothing from a pipeline

    // The pipeline is sent in parts, and the server skips statements after an error only up to the
    // end of the part. The open transaction makes it refuse those of a following part too.
    if (adaptorContext()->transactionNestingLevel() == 0) adaptorContext()->beginTransaction();
    BXClass* expressionClass = adaptorContext()->adaptor()->expressionClass();
    // Sized once and not grown afterwards, because the entries point into these statements until
    // the pipeline has been read.
    std::vector<Statement> statements(run.size());
    std::vector<mwpostgresql::Connection::PipelineEntry> entries(run.size());
    // Called by runPipeline() for one index after another while earlier parts are already running.
    // Answering false ends the run before that statement.
    auto build = [&](size_t i) {
        MWAdaptorOperation* next = run[i];
        Statement& statement = statements[i];
        try {
            switch (next->adaptorOperator()) {
            case MWAdaptorInsertOperator:
                insertStatement(next->changedValues(), next->entity(), statement);
                break;
            case MWAdaptorUpdateOperator:
                statementForExpression(MWSQLExpression::updateStatementForRow(next->changedValues(), next->qualifier(),
                                                                              next->entity(), expressionClass),
                                       statement);
                break;
            default:
                statementForExpression(
                    MWSQLExpression::deleteStatementWithQualifier(next->qualifier(), next->entity(), expressionClass),
                    statement);
            }
        } catch (const BXException&) {
            return false;  // the operation raises again when performed, after the run before it
        }
        entries[i].text = statement.text.get();
        entries[i].parameters = &statement.parameters;
        logStatement(statement);
        return true;
    };
    mwpostgresql::Connection& connection = postgresqlContext()->connection();
    long failed = dropLostConnectionOnFailure([&] { return connection.runPipeline(entries, build); });
    // runPipeline() shrinks the entries to those that could be made, so a smaller size than the
    // run's shows where it was cut.
    _batch->runWasCut(entries.size(), run.size());
    // With five operations and a failure at index 2, ran is 3: counts are kept for 0 and 1, and a
    // failure for 2. Operations 3 and 4 get no outcome.
    size_t ran = failed < 0 ? entries.size() : static_cast<size_t>(failed) + 1;
    _batch->forgetOutcomes();
    for (size_t i = 0; i < ran; ++i) {
        if (static_cast<long>(i) != failed) {
            _batch->keepCount(run[i], changedRowCount(entries[i].result.get()));
            continue;
        }
        try {
            // Raised and caught at once to turn the server's result into an exception. The copy is
            // raised again when this operation's turn comes, after those before it.
            connection.raise(entries[i].result.get(), "running a batch of statements", *statements[i].text);
        } catch (const BXException& e) {
            _batch->keepFailure(run[i], e.copyException());
        }
    }
}

// --- Keys ---------------------------------------------------------------------------------------------------

Ref<BXDictionary> MWPostgreSQLChannel::primaryKeyForNewRowWithEntity(MWEntity* entity) {
    Ref<BXArray> keys = entity ? entity->primaryKeyAttributes() : nullptr;
    // A key is made only for an entity with a single numeric key attribute. A compound key, or one
    // of another type, answers null.
    if (!keys || keys->count() != 1) return nullptr;
    auto key = static_cast<MWAttribute*>(keys->objectAtIndex(0));
    if (key->adaptorValueType() != MWAdaptorNumberType) return nullptr;
    mwpostgresql::Connection& connection = this->connection("primaryKeyForNewRowWithEntity:");
    std::pair<Ref<MWEntity>, std::string>& kept = _sequences[entity];
    // True for an entry just created by the lookup. The sequence name is worked out once per
    // entity, and holding the entity keeps its address from being reused for another one.
    if (kept.first.get() != entity) {
        kept.first = entity;
        kept.second = MWSQLExpression::expressionOfClass(adaptorContext()->adaptor()->expressionClass())
                          ->sqlStringForSchemaObjectName(MWPostgreSQLExpression::sequenceName(entity))
                          ->utf8();
    }
    const std::string& sequence = kept.second;
    // Most calls are answered from keys the connection already holds, without a round trip.
    long long value = dropLostConnectionOnFailure([&] { return connection.nextKeyFromSequence(sequence); });
    auto row = make<BXMutableDictionary>();
    row->setObject(BXNumber::numberWithLongLong(value), key->name());
    return row;
}

// MWSQLiteChannel.cpp - selecting, fetching, evaluating, inserting, updating, deleting and keys.
#include "adaptors/sqlite/MWSQLiteChannel.h"

#include "adaptors/sqlite/MWSQLiteConnection.h"
#include "adaptors/sqlite/MWSQLiteContext.h"
#include "adaptors/sqlite/MWSQLiteExpression.h"
#include "adaptors/sqlite/MWSQLiteForeignKeys.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorException.h"
#include "control/MWFetchSpecification.h"
#include "control/MWNull.h"
#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWStoredProcedure.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXException.h"
#include "plinth/BXLog.h"
#include "plinth/BXNumber.h"
#include "sql/MWSQLExpression.h"
#include "sql/MWSchemaGenerationEntityExtras.h"

// Turns the adaptor layer's requests into prepared SQLite statements on the connection held by the
// context. Selects and result-giving expressions pass through preparedStatement and startFetch,
// after which fetchRowWithZone pulls rows through readRow until endFetch clears the fetch state.
// Updates and deletes go through runChange, while inserts reuse the remembered _insertShape where
// they can. Statements belong to the connection's cache, so the channel resets them and never
// finalises one. A fetch under way blocks selects, expressions and row changes until it is read to
// its end or cancelled.
BX_DEFINE_CLASS(MWSQLiteChannel, MWAdaptorChannel)

MWSQLiteChannel::MWSQLiteChannel() = default;

MWSQLiteChannel::~MWSQLiteChannel() {
    if (_fetchStatement) sqlite3_reset(_fetchStatement);
}

MWSQLiteContext* MWSQLiteChannel::sqliteContext() const { return static_cast<MWSQLiteContext*>(adaptorContext()); }

// Gives the context's connection only while the channel is open; `operation` serves the error text
// alone, so callers pass the name of the request they are carrying out.
MWSQLiteConnection& MWSQLiteChannel::connection(const char* operation) const {
    if (!_open)
        BXException::raise(MWGeneralAdaptorException, "operation \"%s\" needs an open channel of adaptor \"%@\"", operation,
                           adaptorContext()->adaptor()->name());
    return sqliteContext()->connection();
}

void MWSQLiteChannel::openChannel() {
    if (_open) return;
    // Asking for the connection comes before the flag is set, so a database that cannot be opened
    // leaves the channel closed.
    sqliteContext()->connection();
    _open = true;
}

void MWSQLiteChannel::closeChannel() {
    if (!_open) return;
    // The fetch is cancelled first, while its statement and connection still exist; a fetch still
    // under way is reported to the delegate as finished.
    if (isFetchInProgress()) cancelFetch();
    _open = false;
    // The shape points at a statement of this connection, which the next call may close, so it
    // must not outlive the channel's open state.
    _insertShape = {};
    sqliteContext()->disconnectWhenIdle();
}

// --- Statements ----------------------------------------------------------------------------------

sqlite3_stmt* MWSQLiteChannel::preparedStatement(MWSQLExpression* expression) {
    // Binds the expression's variables in their order to placeholders 1, 2, 3 and so on. The
    // caller should step the statement before asking the connection for another one, because a
    // bound statement that has not been stepped is not busy and the cache may hand it out again or
    // finalise it.
    BXString* text = expression->statement();
    if (!text || text->isEmpty()) BXException::raise(MWGeneralAdaptorException, "the expression %@ has no statement", expression);
    MWSQLiteConnection& db = connection("evaluateExpression:");
    if (isDebugEnabled()) BXLog("SQLite: %@", expression);
    sqlite3_stmt* statement = db.statementForText(text->view());
    int index = 0;
    for (BXDictionary* binding : BXEach<BXDictionary>(expression->bindVariableDictionaries()))
        mwsqlite::bindValue(statement, ++index, binding->objectForKey(MWBindVariableValueKey->view()),
                            BXCast<MWAttribute>(binding->objectForKey(MWBindVariableAttributeKey->view())));
    // A placeholder left unbound would silently count as NULL, so a mismatch raises instead of
    // running. A text with two placeholders and one binding gives index 1 against 2 and ends here,
    // with the cached statement's bindings cleared.
    if (index != sqlite3_bind_parameter_count(statement)) {
        sqlite3_clear_bindings(statement);
        BXException::raise(MWGeneralAdaptorException, "the statement \"%@\" has %d placeholders but %d bind variables", text,
                           sqlite3_bind_parameter_count(statement), index);
    }
    return statement;
}

unsigned MWSQLiteChannel::runChange(MWSQLExpression* expression) {
    if (isFetchInProgress())
        BXException::raise(MWGeneralAdaptorException, "a fetch is in progress on the channel; \"%@\" must wait for its end",
                           expression->statement());
    MWSQLiteConnection& db = connection("evaluateExpression:");
    sqlite3_stmt* statement = preparedStatement(expression);
    // Rows, such as those of a RETURNING clause, are thrown away; stepping to the end lets the
    // statement finish before its changes are counted.
    while (db.step(statement) == SQLITE_ROW) {
    }
    sqlite3_reset(statement);
    // The count is that of the connection's latest INSERT, UPDATE or DELETE, so no other change
    // may run in between. Rows changed by triggers or foreign key actions are not included.
    return static_cast<unsigned>(sqlite3_changes(db.handle()));
}

// --- Fetching ------------------------------------------------------------------------------------

void MWSQLiteChannel::startFetch(sqlite3_stmt* statement, MWSQLExpression* expression, BXArray* attributes) {
    // The first step runs the query now, so that its failure is the select's, and marks the
    // statement as in use, so that another channel of the context gets a statement of its own.
    _rowPending = sqliteContext()->connection().step(statement) == SQLITE_ROW;
    // An empty result still becomes the current fetch, so its columns can be described and the
    // reader meets a normal end. The flag is needed because the statement is reset here, and
    // stepping it again would run the query a second time.
    _exhausted = !_rowPending;
    if (_exhausted) sqlite3_reset(statement);
    _fetchStatement = statement;
    _fetchExpression = expression;
    // This comes last because describeResults reads _fetchStatement and _rowPending. If the first
    // step raises, neither has been touched and the channel is not left fetching.
    setAttributesToFetch(attributes ? attributes : describeResults().get());
}

void MWSQLiteChannel::setAttributesToFetch(BXArray* attributes) {
    // Readers are matched to result columns by position, so the attributes must be in column
    // order. Replacing them in mid-fetch takes effect from the next row.
    _attributesToFetch = attributes;
    _readers.clear();
    for (MWAttribute* attribute : BXEach<MWAttribute>(attributes)) _readers.emplace_back(attribute);
}

void MWSQLiteChannel::endFetch() {
    // The statement is reset before the expression holding its bound values is let go. The
    // attributes and readers stay, so attributesToFetch still answers after the end.
    if (_fetchStatement) sqlite3_reset(_fetchStatement);
    _fetchStatement = nullptr;
    _rowPending = false;
    _exhausted = false;
    _fetchExpression = nullptr;
}

void MWSQLiteChannel::selectAttributes(BXArray* attributes, MWFetchSpecification* fetchSpecification, bool lock, MWEntity* entity) {
    static constexpr std::string_view operation = "selectAttributes:fetchSpecification:lock:entity:";
    if (isFetchInProgress())
        BXException::raise(MWGeneralAdaptorException, "a fetch is in progress on the channel; a select of entity \"%@\" must wait for its end",
                           entity ? entity->name() : nullptr);
    // Called only for its check: a closed channel raises before the delegate is asked or a
    // transaction is begun.
    connection(operation.data());
    if (!delegateShouldSelectAttributes(attributes, fetchSpecification, lock, entity)) return;
    // A lock holds only inside a transaction: the write transaction is SQLite's lock.
    if (lock && adaptorContext()->transactionNestingLevel() == 0) adaptorContext()->beginTransaction();
    Ref<MWSQLExpression> expression = MWSQLExpression::selectStatementForAttributes(
        attributes, lock, fetchSpecification, entity, adaptorContext()->adaptor()->expressionClass());
    startFetch(preparedStatement(expression), expression, attributes);
    delegateDidSelectAttributes(attributes, fetchSpecification, lock, entity);
}

Ref<BXMutableDictionary> MWSQLiteChannel::fetchRowWithZone() {
    // Without a fetch the answer is null and the delegate hears nothing, so asking again after the
    // last row does no harm.
    if (!_fetchStatement) return nullptr;
    delegateWillFetchRow();
    Ref<BXMutableDictionary> row;
    try {
        row = readRow();
    } catch (const BXException&) {
        // A row that cannot be read ends the fetch, so that the channel takes the next select.
        cancelFetch();
        throw;
    }
    if (row) delegateDidFetchRow(row);
    return row;
}

Ref<BXMutableDictionary> MWSQLiteChannel::readRow() {
    // With two rows, startFetch has already stepped onto the first, so the first call reads it
    // without stepping, the second call steps to the next row, and the third gets SQLITE_DONE and
    // ends the fetch. With no rows, _exhausted ends it on the first call without a step.
    if (!_rowPending && (_exhausted || sqliteContext()->connection().step(_fetchStatement) != SQLITE_ROW)) {
        endFetch();
        delegateDidFinishFetching();
        return nullptr;
    }
    _rowPending = false;
    // setAttributesToFetch accepts a list of any length, so the count is checked on each row
    // before a reader touches a column. The exception makes fetchRowWithZone cancel the fetch.
    if (static_cast<size_t>(sqlite3_column_count(_fetchStatement)) != _readers.size())
        BXException::raise(MWGeneralAdaptorException, "the result has %d columns but %d attributes to fetch",
                           sqlite3_column_count(_fetchStatement), static_cast<int>(_readers.size()));
    _rowValues.start(_readers.size());
    for (size_t i = 0; i < _readers.size(); ++i) _readers[i].read(_fetchStatement, static_cast<int>(i), _rowValues, i);
    Ref<BXMutableDictionary> row = rowWithValues(_rowValues, _attributesToFetch);
    return row;
}

void MWSQLiteChannel::cancelFetch() {
    // Noted before endFetch clears the statement, so the delegate is told of an end only when a
    // fetch was really running.
    bool wasFetching = isFetchInProgress();
    endFetch();
    if (wasFetching) delegateDidFinishFetching();
}

void MWSQLiteChannel::evaluateExpression(MWSQLExpression* expression) {
    if (!expression) BXException::raise(BXInvalidArgumentException, "operation \"%s\" needs an expression", "evaluateExpression:");
    if (isFetchInProgress())
        BXException::raise(MWGeneralAdaptorException, "a fetch is in progress on the channel; \"%@\" must wait for its end",
                           expression->statement());
    MWSQLiteConnection& db = connection("evaluateExpression:");
    if (!delegateShouldEvaluateExpression(expression)) return;
    sqlite3_stmt* statement = preparedStatement(expression);
    // The prepared statement itself tells whether it gives rows. One without columns, such as
    // CREATE TABLE, runs to its end here; a SELECT or a change with RETURNING has columns and
    // becomes a fetch that the caller must read or cancel.
    if (sqlite3_column_count(statement) == 0) {
        while (db.step(statement) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
    } else {
        startFetch(statement, expression, nullptr);
        delegateDidChangeResultSet();
    }
    delegateDidEvaluateExpression(expression);
}

Ref<BXArray> MWSQLiteChannel::describeResults() {
    // Answers null outside a fetch. Each attribute is built from the column's name and declared
    // type, so descriptions taken before the first row is fetched can say more than later ones.
    if (!_fetchStatement) return nullptr;
    auto attributes = BXMutableArray::array();
    BXClass* adaptorClass = adaptorContext()->adaptor()->classObject();
    int count = sqlite3_column_count(_fetchStatement);
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(_fetchStatement, i);
        const char* declared = sqlite3_column_decltype(_fetchStatement, i);
        std::string type = declared ? declared : "";
        // An expression such as count(*) has no declared type, so the storage class of the waiting
        // row stands in: SQLite's code 1 picks INTEGER, while 5, for NULL, leaves the type empty.
        // The code has a meaning only while the statement stands on a row, hence the test of
        // _rowPending.
        if (type.empty() && _rowPending) {
            static constexpr const char* storageTypes[] = {"", "INTEGER", "REAL", "TEXT", "BLOB", ""};
            type = storageTypes[sqlite3_column_type(_fetchStatement, i)];
        }
        // Width and precision are cut off, so DECIMAL(10,2) becomes DECIMAL; a type without a
        // parenthesis is kept whole.
        Ref<BXString> typeName = BXStr(type.substr(0, type.find('(')));
        auto attribute = make<MWAttribute>();
        // A nameless column is numbered from 1, so the one at index 2 becomes "column3"; its
        // column name stays empty.
        attribute->setName(BXStr(name && *name ? name : "column" + std::to_string(i + 1)));
        attribute->setColumnName(BXStr(name ? name : ""));
        attribute->setExternalType(typeName);
        attribute->setValueClassName(MWAdaptor::internalTypeForExternalType(adaptorClass, typeName, nullptr));
        if (typeName->uppercaseString()->view().find("REAL") != std::string_view::npos) attribute->setValueType(BXStr("d"));
        attributes->addObject(attribute);
    }
    return attributes;
}

// --- Changing rows -------------------------------------------------------------------------------

namespace {

// Runs a change; a broken foreign key is raised again with the names of the keys that can have
// broken: the table's own for an insert or update, those that refer to it for a delete.
template <class Change>
auto namingForeignKeys(MWSQLiteConnection& db, MWEntity* entity, bool deleting, Change change) {
    try {
        return change();
    } catch (const BXException& e) {
        // The connection stores SQLite's extended code under this key. A broken foreign key is
        // 787, that is 19 for any constraint plus 3 times 256, so unique or NOT NULL failures do
        // not match and are rethrown unchanged. A deferred key is checked at commit and does not
        // fail here.
        auto code = BXCast<BXNumber>(e.userInfo() ? e.userInfo()->objectForKey(std::string_view("SQLiteErrorCode")) : nullptr);
        BXString* table = entity->externalName();
        if (!code || code->intValue() != SQLITE_CONSTRAINT_FOREIGNKEY || !table) throw;
        std::string names = mwsqlite::foreignKeyNames(db, table->view(), deleting);
        // The first failure's user info is passed on, so callers still find the SQLite code and
        // message.
        BXException::raiseWithReason(MWGeneralAdaptorException,
                                     e.reason()->utf8() + "; the foreign keys that can have failed: " + names, e.userInfo());
    }
}

}  // namespace

bool MWSQLiteChannel::insertShapeMatches(BXDictionary* row, MWEntity* entity) const {
    const InsertShape& shape = _insertShape;
    // An empty shape has no entity and fails the first test. The connection is compared before its
    // generation is read, so a null pointer is not followed. A changed generation means the cache
    // has finalised idle statements, perhaps this one.
    if (shape.entity.get() != entity || shape.keys.size() != row->count() || shape.connection != &sqliteContext()->connection() ||
        shape.generation != shape.connection->statementGeneration())
        return false;
    // Rows of one batch have keys of equal text, seldom the same key objects.
    BXClass* stringClass = BXString::staticClass();
    size_t i = 0;
    for (const auto& entry : *row) {
        BXObject* key = shape.keys[i++].get();
        if (entry.key.get() == key) continue;
        bool same = entry.key->classObject() == stringClass && key->classObject() == stringClass
                        ? static_cast<BXString*>(entry.key.get())->view() == static_cast<BXString*>(key)->view()
                        : entry.key->isEqual(key);
        if (!same) return false;
    }
    return true;
}

void MWSQLiteChannel::makeInsertShape(BXDictionary* row, MWEntity* entity) {
    // Emptied first, so each early return leaves no statement and insertChanges falls back to a
    // freshly generated expression for the row.
    _insertShape = {};
    Ref<MWSQLExpression> expression =
        MWSQLExpression::insertStatementForRow(row, entity, adaptorContext()->adaptor()->expressionClass());
    Ref<BXArray> bindings = expression->bindVariableDictionaries();
    // The fast path relies on placeholder i + 1 taking the value of the row's key i. One binding
    // per key, each for the attribute of that key's name, proves it; an insert that adds, drops or
    // reorders values is not remembered.
    if (!bindings || bindings->count() != row->count()) return;
    InsertShape shape;
    size_t i = 0;
    for (const auto& entry : *row) {
        auto binding = static_cast<BXDictionary*>(bindings->objectAtIndex(i++));
        auto attribute = BXCast<MWAttribute>(binding->objectForKey(MWBindVariableAttributeKey->view()));
        if (!attribute || !attribute->name()->isEqual(entry.key)) return;
        shape.keys.push_back(entry.key);
        shape.attributes.push_back(attribute);
        shape.types.push_back(attribute->adaptorValueType());
        shape.scales.push_back(mwsqlite::decimalScale(attribute));
    }
    MWSQLiteConnection& db = sqliteContext()->connection();
    shape.entity = entity;
    shape.text = expression->statement()->utf8();
    shape.statement = db.statementForText(shape.text);
    if (sqlite3_bind_parameter_count(shape.statement) != static_cast<int>(row->count())) return;
    shape.connection = &db;
    // Read after statementForText, which may itself raise the generation while making room for
    // this statement.
    shape.generation = db.statementGeneration();
    _insertShape = std::move(shape);
}

void MWSQLiteChannel::insertRow(BXDictionary* row, MWEntity* entity) {
    if (!row || !entity) BXException::raise(BXInvalidArgumentException, "operation \"%s\" needs a row and an entity", "insertRow:forEntity:");
    if (isFetchInProgress())
        BXException::raise(MWGeneralAdaptorException, "a fetch is in progress on the channel; an insert into entity \"%@\" must wait for its end",
                           entity->name());
    MWSQLiteConnection& db = connection("insertRow:forEntity:");
    // A row without its key would take SQLite's rowid, which the key table knows nothing of.
    Ref<BXMutableDictionary> keyed;
    // The generated key is added after the row's own entries so that it replaces an explicit NULL.
    // The caller's row is left alone, and `keyed` holds the copy until the insert is over.
    if (lacksGeneratedKey(row, entity)) {
        keyed = make<BXMutableDictionary>();
        keyed->addEntriesFromDictionary(row);
        keyed->addEntriesFromDictionary(primaryKeyForNewRowWithEntity(entity));
        row = keyed;
    }
    // This follows the key generation above, whose own statements may empty the cache; checking
    // the shape earlier could leave it with a finalised statement.
    if (!insertShapeMatches(row, entity)) makeInsertShape(row, entity);
    unsigned changed = namingForeignKeys(db, entity, false, [&] { return insertChanges(row, entity); });
    if (changed != 1)
        BXException::raise(MWGeneralAdaptorException, "an insert into entity \"%@\" changed %d rows instead of one", entity->name(),
                           static_cast<int>(changed));
}

bool MWSQLiteChannel::lacksGeneratedKey(BXDictionary* row, MWEntity* entity) {
    Ref<BXArray> keys = entity->primaryKeyAttributes();
    // Only a key of one attribute can be generated; a compound key with a missing part is inserted
    // as given.
    auto key = keys && keys->count() == 1 ? static_cast<MWAttribute*>(keys->firstObject()) : nullptr;
    return key && MWIsNull(row->objectForKey(key->name()->view())) && hasSimplePrimaryKey(entity);
}

unsigned MWSQLiteChannel::insertChanges(BXDictionary* row, MWEntity* entity) {
    MWSQLiteConnection& db = sqliteContext()->connection();
    if (_insertShape.statement) {
        sqlite3_stmt* statement = _insertShape.statement;
        if (isDebugEnabled()) BXLog("SQLite: %s %@", _insertShape.text, row);
        int index = 0;
        for (const auto& entry : *row) {
            auto at = static_cast<size_t>(index);
            BXObject* value = entry.value.get();
            Ref<BXObject> rounded;
            if (_insertShape.scales[at] >= 0) value = (rounded = mwsqlite::roundedToScale(value, _insertShape.scales[at])).get();
            // SQLite counts parameters from 1 and the shape's vectors from 0, so the entry at
            // index 0 goes to parameter 1. Every parameter is bound again for each row, so no
            // value of the previous row survives.
            mwsqlite::bindValue(statement, index + 1, value, _insertShape.attributes[at], _insertShape.types[at]);
            ++index;
        }
        db.step(statement);
        sqlite3_reset(statement);
        return static_cast<unsigned>(sqlite3_changes(db.handle()));
    }
    return runChange(MWSQLExpression::insertStatementForRow(rowRoundedToScales(row, entity), entity,
                                                            adaptorContext()->adaptor()->expressionClass()));
}

Ref<BXDictionary> MWSQLiteChannel::rowRoundedToScales(BXDictionary* row, MWEntity* entity) {
    Ref<BXMutableDictionary> rounded;
    for (const auto& entry : *row) {
        if (!BXCast<BXDecimalNumber>(entry.value.get())) continue;
        auto key = BXCast<BXString>(entry.key.get());
        MWAttribute* attribute = key ? entity->attributeNamed(key) : nullptr;
        Ref<BXObject> value = attribute ? mwsqlite::roundedToScale(entry.value, mwsqlite::decimalScale(attribute)) : entry.value;
        // An untouched value needs no copy. With a scale of 2, 12.5 passes through here, while
        // 12.345 gets a rounded value and makes the one copy that later entries share, leaving the
        // caller's row as it was.
        if (value == entry.value) continue;
        if (!rounded) {
            rounded = make<BXMutableDictionary>();
            rounded->addEntriesFromDictionary(row);
        }
        rounded->setObject(value, entry.key);
    }
    return rounded ? Ref<BXDictionary>(rounded) : Ref<BXDictionary>(row);
}

unsigned MWSQLiteChannel::updateValuesInRowsDescribedByQualifier(BXDictionary* values, MWQualifier* qualifier, MWEntity* entity) {
    MWSQLiteConnection& db = connection("updateValues:inRowsDescribedByQualifier:entity:");
    // Only the new values are rounded; the qualifier goes to the expression as given. No matching
    // row is not an error and answers 0.
    Ref<MWSQLExpression> update = MWSQLExpression::updateStatementForRow(rowRoundedToScales(values, entity), qualifier, entity,
                                                                         adaptorContext()->adaptor()->expressionClass());
    return namingForeignKeys(db, entity, false, [&] { return runChange(update); });
}

unsigned MWSQLiteChannel::deleteRowsDescribedByQualifier(MWQualifier* qualifier, MWEntity* entity) {
    MWSQLiteConnection& db = connection("deleteRowsDescribedByQualifier:entity:");
    Ref<MWSQLExpression> deletion =
        MWSQLExpression::deleteStatementWithQualifier(qualifier, entity, adaptorContext()->adaptor()->expressionClass());
    // Passing true asks for the keys of other tables that refer to this one, since those are what
    // a delete can break.
    return namingForeignKeys(db, entity, true, [&] { return runChange(deletion); });
}

void MWSQLiteChannel::executeStoredProcedure(MWStoredProcedure* storedProcedure, BXDictionary*) {
    BXException::raise(MWGeneralAdaptorException, "SQLite has no stored procedures; procedure \"%@\" cannot run",
                       storedProcedure ? storedProcedure->name() : nullptr);
}

// --- Primary keys --------------------------------------------------------------------------------

Ref<BXDictionary> MWSQLiteChannel::primaryKeyForNewRowWithEntity(MWEntity* entity) {
    if (!entity || !hasSimplePrimaryKey(entity)) return nullptr;
    MWSQLiteConnection& db = connection("primaryKeyForNewRowWithEntity:");
    // The quoted names are kept for the last entity only, so a run of new rows for one entity
    // builds them once.
    if (_keyEntity.get() != entity) {
        // Names as schema generation writes them, quoted where they need it.
        Ref<MWSQLExpression> names = MWSQLExpression::expressionOfClass(adaptorContext()->adaptor()->expressionClass());
        auto key = static_cast<MWAttribute*>(entity->primaryKeyAttributes()->firstObject());
        _keyTable = names->sqlStringForSchemaObjectName(MWSQLiteExpression::primaryKeyTableName(entity))->utf8();
        BXString* table = entity->externalName();
        bool hasTable = table && !table->isEmpty() && key->columnName() && !key->columnName()->isEmpty();
        // Without an external table or key column both names stay empty, which nextKeyFromTable
        // takes to mean that NEXT_KEY alone decides.
        _keyTableFloor = hasTable ? names->sqlStringForSchemaObjectName(table)->utf8() : std::string();
        _keyColumn = hasTable ? names->sqlStringForSchemaObjectName(key->columnName())->utf8() : std::string();
        _keyName = key->name();
        _keyEntity = entity;
    }
    long long key;
    try {
        key = db.nextKeyFromTable(_keyTable, _keyTableFloor, _keyColumn);
    } catch (const BXException& e) {
        auto message = BXCast<BXString>(e.userInfo() ? e.userInfo()->objectForKey(std::string_view("SQLiteErrorMessage")) : nullptr);
        // Only a missing table is reworded into advice about schema generation; a locked database
        // or any other failure goes on unchanged.
        if (!message || message->view().find("no such table") == std::string_view::npos) throw;
        BXException::raise(MWGeneralAdaptorException,
                           "entity \"%@\" has no primary-key support in the SQLite database \"%s\": %@ (schema generation "
                           "creates the key table %s with the primary-key support)",
                           entity->name(), db.settings().path, message, _keyTable);
    }
    // The pair is keyed by the attribute's name, not its column name, so it can be merged straight
    // into a row.
    return BXDictionary::dictionaryWithPairs({{_keyName, BXNumber::numberWithLongLong(key)}});
}

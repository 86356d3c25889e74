// MWSQLiteExpression.cpp - bound values, literals, the case-insensitive match and schema statements for SQLite.
#include "adaptors/sqlite/MWSQLiteExpression.h"

#include "adaptors/sqlite/MWSQLiteValues.h"

#include "control/MWNull.h"
#include "control/MWQualifier.h"
#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWRelationship.h"
#include "plinth/BXData.h"
#include "plinth/BXDate.h"
#include "plinth/BXNumber.h"
#include "plinth/BXTimeZone.h"
#include "sql/MWSQLExtras.h"

#include <set>

// Supplies the SQLite wording where the general SQL generator calls for it: values, comparisons
// and schema statements. Values become numbered placeholders or literals. Comparisons of date
// columns go through mw_instant(), because the texts in such a column can differ in form and zone
// and would not sort by time. For a schema, the caller's options are parked in _schemaOptions
// while the superclass runs, and the CREATE TABLE override reads them to add key clauses. The
// functions mw_instant, mw_upper and mw_like_pattern are not built into SQLite, so the connection
// that runs the text must have them registered.
BX_DEFINE_CLASS(MWSQLiteExpression, MWSQLExpression)

namespace {

// Takes a string or a number. No dictionary, no entry or a value of another class gives the
// fallback.
bool option(const BXDictionary* options, std::string_view key, bool fallback) {
    BXObject* value = options ? options->objectForKey(key) : nullptr;
    if (auto text = BXCast<BXString>(value)) return text->boolValue();
    if (auto number = BXCast<BXNumber>(value)) return number->boolValue();
    return fallback;
}

Ref<BXArray> statementArray(BXClass* expressionClass, MWEntity* entity, Ref<BXString> text) {
    Ref<MWSQLExpression> expression = MWSQLExpression::expressionOfClass(expressionClass);
    expression->initWithEntity(entity);
    expression->setStatement(text);
    return BXArray::arrayWithObject(expression);
}

// Adds no quotes, so names must arrive quoted for SQL. An empty list gives an empty text.
std::string joined(BXArray* names) {
    std::string text;
    for (BXString* name : BXEach<BXString>(names)) {
        if (!text.empty()) text += ", ";
        text += name->view();
    }
    return text;
}

}  // namespace

// The statements that create, fill and drop the key table all take its name from here, so they
// stay in agreement. A root name Movie gives Movie_SEQ.
Ref<BXString> MWSQLiteExpression::primaryKeyTableName(MWEntity* entity) {
    return BXString::stringWithFormat("%@_SEQ", entity->primaryKeyRootName());
}

Ref<BXString> MWSQLiteExpression::lockClause() { return BXStr(""); }

Ref<BXString> MWSQLiteExpression::sqlStringForValue(BXObject* value, BXString* attributeName) {
    // With bind variables on, a null is bound like any other value. The statement text is then the
    // same with and without nulls, and the connection, which keeps prepared statements by their
    // text, can use one statement for both.
    if (!MWIsNull(value) || !useBindVariables()) return MWSQLExpression::sqlStringForValue(value, attributeName);
    Ref<BXDictionary> binding = bindVariableDictionaryForAttribute(_attributeForKeyPath(attributeName), MWNull::null());
    addBindVariableDictionary(binding);
    return Ref<BXString>(BXCast<BXString>(binding->objectForKey(MWBindVariablePlaceHolderKey->view())));
}

bool MWSQLiteExpression::shouldUseBindVariableForAttribute(MWAttribute*) { return true; }

Ref<BXDictionary> MWSQLiteExpression::bindVariableDictionaryForAttribute(MWAttribute* attribute, BXObject* value) {
    auto binding = make<BXMutableDictionary>();
    binding->setObject(attribute ? static_cast<BXObject*>(attribute->name()) : BXStr("value").get(), MWBindVariableNameKey->view());
    // SQLite numbers parameters from 1, hence the increment before use. Each call uses up a
    // number, so a binding made here must also be added to the expression and its placeholder
    // written, or the numbering has a gap.
    binding->setObject(BXString::stringWithFormat("?%d", ++_bindCount), MWBindVariablePlaceHolderKey->view());
    // Without an attribute the binding carries only the name "value", the placeholder and the
    // value; the date comparison below relies on this.
    if (attribute) binding->setObject(attribute, MWBindVariableAttributeKey->view());
    binding->setObject(value ? value : MWNull::null(), MWBindVariableValueKey->view());
    if (attribute && attribute->columnName()) binding->setObject(attribute->columnName(), MWBindVariableColumnKey->view());
    return binding;
}

Ref<BXString> MWSQLiteExpression::formatDataValue(BXData* value, MWAttribute*) {
    // X'...' is SQLite's blob literal. The same digits as a quoted string would be text, which
    // never equals a blob.
    return BXStr("X'" + hexString(value)->utf8() + "'");
}

Ref<BXString> MWSQLiteExpression::formatDateValue(BXDate* value, MWAttribute*) {
    return formatStringValue(BXStr(mwsqlite::dateText(value)));
}

Ref<BXString> MWSQLiteExpression::sqlStringForValueCaseInsensitiveLikeKey(BXString* valueSQL, BXString* columnSQL) {
    // Only the column is folded here. The connection makes LIKE match case, so the pattern must
    // already be in upper case to find anything.
    return BXString::stringWithFormat("%@ LIKE %@", sqlStringForUppercase(columnSQL), valueSQL);
}

Ref<BXString> MWSQLiteExpression::sqlStringForUppercase(BXString* textSQL) {
    // SQLite's own upper() changes just the ASCII letters by default, which would leave other
    // letters matching by case.
    return BXString::stringWithFormat("mw_upper(%@)", textSQL);
}

Ref<BXString> MWSQLiteExpression::sqlPatternForShellPatternColumn(BXString* columnSQL) {
    char16_t escape = likeEscapeCharacter();
    // The escape character is passed along as a one-character literal, so the function escapes
    // with the character this expression uses for LIKE.
    return BXString::stringWithFormat("mw_like_pattern(%@, %@)", columnSQL,
                                      formatStringValue(BXString::stringWithUTF16(std::u16string_view(&escape, 1))));
}

namespace {

// Rests on the order of the enumeration: a kind placed before GreaterThanOrEqual counts as a
// comparison.
bool isComparison(MWQualifierOperatorKind kind) { return kind <= MWQualifierOperatorKind::GreaterThanOrEqual; }

}  // namespace

// "mw_instant(column, 'zone')": the instant of the column's date, whatever form its text has.
Ref<BXString> MWSQLiteExpression::instantOfDateColumn(BXString* key, MWAttribute* attribute) {
    Ref<BXString> column = formatSQLString(sqlStringForAttributeNamed(key), attribute->readFormat());
    BXTimeZone* zone = attribute->serverTimeZone();
    // The zone applies to texts that name none. Without a server time zone it is the local zone of
    // the process that writes the SQL, and its name becomes part of the statement text.
    Ref<BXTimeZone> readIn = zone ? Ref<BXTimeZone>(zone) : BXTimeZone::localTimeZone();
    return BXString::stringWithFormat("mw_instant(%@, %@)", column, formatStringValue(readIn->name()));
}

// Null for an unknown key, an attribute that is not a date, or one without SQL for its column; the
// callers then leave the qualifier to the superclass.
MWAttribute* MWSQLiteExpression::dateAttributeForKey(BXString* key) {
    MWAttribute* attribute = _attributeForKeyPath(key);
    return attribute && attribute->adaptorValueType() == MWAdaptorDateType && sqlStringForAttributeNamed(key) ? attribute
                                                                                                            : nullptr;
}

Ref<BXString> MWSQLiteExpression::sqlStringForKeyValueQualifier(MWKeyValueQualifier* qualifier) {
    auto date = BXCast<BXDate>(qualifier->value());
    // Needs a date value, a comparison operator and a date column together. As text,
    // "2024-05-01T10:00+02:00" sorts after "2024-05-01 08:00Z", though both are the same instant.
    MWAttribute* attribute = date && isComparison(qualifier->operatorKind()) ? dateAttributeForKey(qualifier->key()) : nullptr;
    if (!attribute) return MWSQLExpression::sqlStringForKeyValueQualifier(qualifier);
    Ref<BXNumber> instant = BXNumber::numberWithLongLong(date->microsecondsSinceReferenceDate());
    Ref<BXString> value;
    if (useBindVariables()) {
        // No attribute is passed, so the microseconds are bound as a plain number and not as a
        // value of the date column. mw_instant() has to answer in the same unit, counted from the
        // same reference date.
        Ref<BXDictionary> binding = bindVariableDictionaryForAttribute(nullptr, instant);
        addBindVariableDictionary(binding);
        value = Ref<BXString>(BXCast<BXString>(binding->objectForKey(MWBindVariablePlaceHolderKey->view())));
    } else {
        value = instant->stringValue();
    }
    return BXString::stringWithFormat("%@ %@ %@", instantOfDateColumn(qualifier->key(), attribute),
                                      sqlStringForSelector(qualifier->selector(), date), value);
}

Ref<BXString> MWSQLiteExpression::sqlStringForKeyComparisonQualifier(MWKeyComparisonQualifier* qualifier) {
    MWAttribute* left = isComparison(qualifier->operatorKind()) ? dateAttributeForKey(qualifier->leftKey()) : nullptr;
    // The right key is looked up only when the left one is a date column. If either is not,
    // neither side is wrapped, since an instant cannot be compared with raw text.
    MWAttribute* right = left ? dateAttributeForKey(qualifier->rightKey()) : nullptr;
    if (!right) return MWSQLExpression::sqlStringForKeyComparisonQualifier(qualifier);
    return BXString::stringWithFormat("%@ %@ %@", instantOfDateColumn(qualifier->leftKey(), left),
                                      sqlStringForSelector(qualifier->selector(), nullptr),
                                      instantOfDateColumn(qualifier->rightKey(), right));
}

// --- Schema ---------------------------------------------------------------------------------------

Ref<BXArray> MWSQLiteExpression::schemaCreationStatementsForEntities(BXArray* entities, BXDictionary* options) {
    // Foreign keys become clauses of CREATE TABLE, never statements of their own.
    auto baseOptions = make<BXMutableDictionary>();
    if (options) baseOptions->addEntriesFromDictionary(options);
    // Set after the caller's entries are copied, so it overrides a YES among them. The superclass
    // then sees NO, while _schemaOptions still holds the caller's own choice for the table
    // clauses.
    baseOptions->setObject(BXStr("NO"), "foreignKeyConstraints");
    _schemaOptions = options;
    try {
        Ref<BXArray> statements = MWSQLExpression::schemaCreationStatementsForEntities(entities, baseOptions);
        _schemaOptions = nullptr;
        return statements;
    } catch (...) {
        // Cleared on both ways out, because the pointer is only borrowed from the caller. With no
        // options, primary key clauses are on and foreign key clauses off.
        _schemaOptions = nullptr;
        throw;
    }
}

Ref<BXArray> MWSQLiteExpression::createTableStatementsForEntityGroup(BXArray* group) {
    Ref<BXArray> statements = MWSQLExpression::createTableStatementsForEntityGroup(group);
    auto create = BXCast<MWSQLExpression>(statements->firstObject());
    if (!create) return statements;
    std::string clauses;
    auto first = static_cast<MWEntity*>(group->firstObject());
    if (option(_schemaOptions, "primaryKeyConstraints", true)) {
        auto columns = BXMutableArray::array();
        for (MWAttribute* key : BXEach<MWAttribute>(first->primaryKeyAttributes())) {
            // One key attribute without a column drops the whole clause: a primary key over the
            // remaining columns would demand uniqueness of only part of the key.
            if (!key->columnName() || key->columnName()->isEmpty()) {
                columns = nullptr;
                break;
            }
            columns->addObject(sqlStringForSchemaObjectName(key->columnName()));
        }
        if (columns && !columns->isEmpty()) clauses += ", PRIMARY KEY (" + joined(columns) + ")";
    }
    if (option(_schemaOptions, "foreignKeyConstraints", false)) addForeignKeyClauses(group, clauses);
    if (clauses.empty()) return statements;
    std::string text(create->statement()->view());
    // Inserts before the last character, which must be the closing parenthesis of the column list:
    // "CREATE TABLE T (A INTEGER)" becomes "CREATE TABLE T (A INTEGER, PRIMARY KEY (A))". SQLite
    // wants table constraints after all the columns, so the end is the right place.
    text.insert(text.size() - 1, clauses);
    create->setStatement(BXStr(text));
    return statements;
}

void MWSQLiteExpression::addForeignKeyClauses(BXArray* group, std::string& clauses) {
    std::set<std::string> seen;
    for (MWEntity* entity : BXEach<MWEntity>(group)) {
        if (!entity->externalName()) continue;
        Ref<BXArray> relationships = entity->relationships();
        // Walks from the last relationship to the first; a missing list counts as empty. Among
        // relationships with equal columns, the one met first names the constraint.
        for (size_t i = relationships ? relationships->count() : 0; i-- > 0;) {
            auto relationship = static_cast<MWRelationship*>(relationships->objectAtIndex(i));
            MWEntity* destination = relationship->isFlattened() ? nullptr : relationship->destinationEntity();
            // A foreign key needs a table at the other end, and in SQLite that table must be in
            // the same database file, so destinations of another model are left out.
            if (!destination || !destination->externalName() || destination->model() != entity->model()) continue;
            Ref<BXArray> subEntities = destination->subEntities();
            if (subEntities && !subEntities->isEmpty()) continue;
            for (MWSQLExpression* clause : BXEach<MWSQLExpression>(foreignKeyConstraintStatementsForRelationship(relationship))) {
                std::string_view text = clause->statement()->view();
                // Leaves out the constraint name, which differs by relationship, so two
                // relationships over the same columns to the same table yield one clause. The
                // marker must match the wording of prepareConstraintStatementForRelationship: if
                // it is not found, substr throws std::out_of_range.
                std::string_view columns = text.substr(text.find(" FOREIGN KEY "));
                if (!seen.insert(std::string(columns)).second) continue;
                clauses += ", ";
                clauses += text;
            }
        }
    }
}

void MWSQLiteExpression::prepareConstraintStatementForRelationship(MWRelationship* relationship, BXArray* sourceColumns,
                                                                   BXArray* destinationColumns) {
    MWEntity* source = relationship->entity();
    MWEntity* destination = relationship->destinationEntity();
    if (destination && source && destination->model() != source->model())
        MWSQLExpression::prepareConstraintStatementForRelationship(relationship, sourceColumns, destinationColumns);
    auto quoted = [this](BXArray* names) {
        auto result = BXMutableArray::array();
        for (BXString* name : BXEach<BXString>(names)) result->addObject(sqlStringForSchemaObjectName(name));
        return result;
    };
    // Builds a clause for CREATE TABLE, not a statement that runs alone. Relationship customer of
    // table ORDERS gives, leaving quotes aside, CONSTRAINT ORDERS_customer_FK FOREIGN KEY
    // (CUSTOMER_ID) REFERENCES CUSTOMERS (ID).
    setStatement(BXStr("CONSTRAINT " +
                       sqlStringForSchemaObjectName(BXString::stringWithFormat("%@_%@_FK", source->externalName(),
                                                                               relationship->name()))->utf8() +
                       " FOREIGN KEY (" + joined(quoted(sourceColumns)) + ") REFERENCES " +
                       sqlStringForSchemaObjectName(destination->externalName())->utf8() + " (" +
                       joined(quoted(destinationColumns)) + ")"));
}

Ref<BXArray> MWSQLiteExpression::dropTableStatementsForEntityGroup(BXArray* group) {
    if (!group || group->isEmpty()) return BXArray::array();
    // The first entity stands for the group, whose entities share one table. IF EXISTS lets the
    // statement succeed when there is no such table.
    auto entity = static_cast<MWEntity*>(group->firstObject());
    return statementArray(classObject(), entity, BXString::stringWithFormat("DROP TABLE IF EXISTS %@",
                                                             sqlStringForSchemaObjectName(entity->externalName())));
}

// Answers nothing because the key is already a clause of CREATE TABLE; SQLite cannot add a primary
// key to an existing table.
Ref<BXArray> MWSQLiteExpression::primaryKeyConstraintStatementsForEntityGroup(BXArray*) { return BXArray::array(); }

Ref<BXArray> MWSQLiteExpression::primaryKeySupportStatementsForEntityGroup(BXArray* group) {
    if (!group || group->isEmpty()) return BXArray::array();
    auto entity = static_cast<MWEntity*>(group->firstObject());
    // Only the first key attribute is used, so the entity needs at least one, with a column.
    auto key = static_cast<MWAttribute*>(entity->primaryKeyAttributes()->firstObject());
    Ref<BXString> table = sqlStringForSchemaObjectName(primaryKeyTableName(entity));
    auto statements = BXMutableArray::array();
    statements->addObjectsFromArray(
        statementArray(classObject(), entity, BXString::stringWithFormat("CREATE TABLE %@ (NEXT_KEY INTEGER NOT NULL)", table)));
    // Must run after the statement above and after the entity's table exists, as it reads that
    // table. The aggregate answers one row even for an empty table, so one row is inserted: MAX is
    // then NULL and the next key is 1, while a largest key of 41 gives 42.
    statements->addObjectsFromArray(statementArray(
        classObject(), entity, BXString::stringWithFormat("INSERT INTO %@ (NEXT_KEY) SELECT COALESCE(MAX(%@), 0) + 1 FROM %@", table,
                                           sqlStringForSchemaObjectName(key->columnName()),
                                           sqlStringForSchemaObjectName(entity->externalName()))));
    return statements;
}

Ref<BXArray> MWSQLiteExpression::dropPrimaryKeySupportStatementsForEntityGroup(BXArray* group) {
    if (!group || group->isEmpty()) return BXArray::array();
    auto entity = static_cast<MWEntity*>(group->firstObject());
    // Drops just the key table; the entity's own table has its own drop statement.
    return statementArray(classObject(), entity, BXString::stringWithFormat("DROP TABLE IF EXISTS %@",
                                                             sqlStringForSchemaObjectName(primaryKeyTableName(entity))));
}

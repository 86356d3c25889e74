// MWPostgreSQLExpression.cpp - parameters, literals, locking, orderings and schema statements for PostgreSQL.
#include "adaptors/postgresql/MWPostgreSQLExpression.h"

#include "adaptors/postgresql/MWPostgreSQLValues.h"

#include "control/MWNull.h"
#include "control/MWSortOrdering.h"
#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWRelationship.h"
#include "plinth/BXScopeExit.h"
#include "plinth/BXData.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXNumber.h"
#include "sql/MWSQLExtras.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

BX_DEFINE_CLASS(MWPostgreSQLExpression, MWSQLExpression)

namespace {

// Wraps finished SQL in an expression of the given class, in an array of one. The schema methods
// below answer such arrays, so their statements can be joined into one list.
Ref<BXArray> statementArray(BXClass* expressionClass, MWEntity* entity, Ref<BXString> text) {
    Ref<MWSQLExpression> expression = MWSQLExpression::expressionOfClass(expressionClass);
    expression->initWithEntity(entity);
    expression->setStatement(text);
    return BXArray::arrayWithObject(expression);
}

// The types whose width or precision PostgreSQL writes after the name, in lower case: the server
// reads type names without regard to case, and models write them either way.
bool takesWidth(std::string_view type) {
    // Names are compared exactly as written, in lower case. A type that is not listed, such as
    // text, is written without a width even if the attribute has one.
    return type == "varchar" || type == "char" || type == "character" || type == "character varying" || type == "bit" ||
           type == "varbit" || type == "bit varying";
}

bool takesPrecision(std::string_view type) { return type == "numeric" || type == "decimal"; }

}  // namespace

// Creating and dropping both take the name from here, so they have to agree. Entities with the
// same root name share one sequence: "EMPLOYEE" gives "EMPLOYEE_SEQ".
Ref<BXString> MWPostgreSQLExpression::sequenceName(MWEntity* entity) {
    return BXString::stringWithFormat("%@_SEQ", entity->primaryKeyRootName());
}

Ref<BXString> MWPostgreSQLExpression::lockClause() { return BXStr("FOR UPDATE"); }

// PostgreSQL's lock clause ends the statement instead of following the table list. With joined
// tables it names the entity's own ("OF t0"): those are the rows fetched, and PostgreSQL locks no
// row of the nullable side of an outer join.
Ref<BXString> MWPostgreSQLExpression::assembleSelectStatementWithAttributes(
    BXArray* attributes, bool lock, MWQualifier* qualifier, BXArray* fetchOrder, BXString* selectString,
    BXString* columnList, BXString* tableList, BXString* whereClause, BXString* joinClause, BXString* orderByClause,
    BXString* lockClause) {
    // The inherited method gets an empty lock clause so that it puts none after the tables; the
    // real one is appended to the finished statement below.
    Ref<BXString> unlocked = MWSQLExpression::assembleSelectStatementWithAttributes(
        attributes, lock, qualifier, fetchOrder, selectString, columnList, tableList, whereClause, joinClause,
        orderByClause, BXStr("").get());
    if (!lockClause || lockClause->isEmpty()) return unlocked;
    // One alias path means the entity's table stands alone and "FOR UPDATE" suffices. From two on
    // there is a join, and the statement ends in "FOR UPDATE OF t0".
    if (useAliases() && aliasesByRelationshipPath()->count() > 1)
        return BXString::stringWithFormat("%@  %@ OF t0", unlocked, lockClause);
    return BXString::stringWithFormat("%@  %@", unlocked, lockClause);
}

// The inherited method has to run first, since the suffix belongs behind the ordering it has just
// appended. PostgreSQL treats NULL as larger than any value by default; the suffix makes it the
// smallest, so 3, NULL, 1 sorts ascending as NULL, 1, 3 and descending as 3, 1, NULL. Other
// selectors keep the server's default.
void MWPostgreSQLExpression::addOrderByAttributeOrdering(MWSortOrdering* sortOrdering) {
    MWSQLExpression::addOrderByAttributeOrdering(sortOrdering);
    std::string_view selector = sortOrdering->selector().name();
    if (selector == "compareAscending:" || selector == "compareCaseInsensitiveAscending:")
        orderByString()->appendString(" NULLS FIRST");
    else if (selector == "compareDescending:" || selector == "compareCaseInsensitiveDescending:")
        orderByString()->appendString(" NULLS LAST");
}

void MWPostgreSQLExpression::addInsertListAttribute(MWAttribute* attribute, BXObject* value) {
    if (!MWIsNull(value) || !useBindVariables()) {
        _writingRow = true;
        BXScopeExit written([this] { _writingRow = false; });
        return MWSQLExpression::addInsertListAttribute(attribute, value);
    }
    // A NULL is bound too, so that rows of one shape share one statement whatever they hold.
    appendItem(sqlStringForAttribute(attribute), listString());
    Ref<BXDictionary> binding = bindVariableDictionaryForAttribute(attribute, MWNull::null());
    addBindVariableDictionary(binding);
    auto placeholder = BXCast<BXString>(binding->objectForKey(MWBindVariablePlaceHolderKey->view()));
    appendItem(formatSQLString(placeholder, attribute->writeFormat()), valueList());
}

void MWPostgreSQLExpression::addUpdateListAttribute(MWAttribute* attribute, BXObject* value) {
    _writingRow = true;
    BXScopeExit written([this] { _writingRow = false; });
    MWSQLExpression::addUpdateListAttribute(attribute, value);
}

// A number in a condition is bound with its own type. A parameter prepared without one takes the
// column's, so 1.5 or 2^40 against an integer column would fail to convert instead of comparing
// by value. A number written into a column keeps the column's type, so that what the column
// cannot hold is refused rather than rounded; so does a boolean column, which compares with no
// number type, and a value a conversion method turns into another.
Ref<BXString> MWPostgreSQLExpression::sqlStringForValue(BXObject* value, BXString* attributeName) {
    Ref<BXString> sql = MWSQLExpression::sqlStringForValue(value, attributeName);
    auto number = BXCast<BXNumber>(value);
    if (!number || _writingRow || !sql || !sql->view().starts_with('$')) return sql;
    if (MWAttribute* attribute = _attributeForKeyPath(attributeName))
        if (attribute->adaptorValueConversionMethod() || mwpostgresql::isBooleanType(attribute->externalType())) return sql;
    const char* type = "int8";
    if (BXCast<BXDecimalNumber>(number) ||
        (number->isUnsigned() && number->unsignedLongLongValue() > static_cast<unsigned long long>(INT64_MAX)))
        type = "numeric";
    else if (number->isFloatingPoint())
        type = "float8";
    return BXString::stringWithFormat("%@::%s", sql, type);
}

// With values out of the text, statements of one shape are equal strings, which is what the
// connection's lookup of prepared statements goes by.
bool MWPostgreSQLExpression::shouldUseBindVariableForAttribute(MWAttribute*) { return true; }

// Each call uses up the next number, so a binding that is made but not added, or added out of
// order, would shift the values against their placeholders. Without an attribute the binding is
// named "value" and has no attribute or column entry; a null value is stored as MWNull.
Ref<BXDictionary> MWPostgreSQLExpression::bindVariableDictionaryForAttribute(MWAttribute* attribute, BXObject* value) {
    auto binding = make<BXMutableDictionary>();
    binding->setObject(attribute ? static_cast<BXObject*>(attribute->name()) : BXStr("value").get(),
                       MWBindVariableNameKey->view());
    binding->setObject(BXString::stringWithFormat("$%d", ++_bindCount), MWBindVariablePlaceHolderKey->view());
    if (attribute) binding->setObject(attribute, MWBindVariableAttributeKey->view());
    binding->setObject(value ? value : MWNull::null(), MWBindVariableValueKey->view());
    if (attribute && attribute->columnName()) binding->setObject(attribute->columnName(), MWBindVariableColumnKey->view());
    return binding;
}

// Writes PostgreSQL's hex form of bytea: the bytes 1 and 32 give '\x0120'::bytea. The cast fixes
// the type, which a bare quoted literal leaves to the context.
Ref<BXString> MWPostgreSQLExpression::formatDataValue(BXData* value, MWAttribute*) {
    return BXStr("'\\x" + hexString(value)->utf8() + "'::bytea");
}

// Without a cast the literal takes the type of the column it meets, as a parameter does: a
// timestamp column reads the zone's wall clock, a timestamptz column the instant.
Ref<BXString> MWPostgreSQLExpression::formatDateValue(BXDate* value, MWAttribute* attribute) {
    return BXStr("'" + mwpostgresql::dateText(value, mwpostgresql::serverZoneOf(attribute)) + "'");
}

Ref<BXString> MWPostgreSQLExpression::sqlStringForValueCaseInsensitiveLikeKey(BXString* valueSQL, BXString* columnSQL) {
    return BXString::stringWithFormat("upper(%@) LIKE %@", columnSQL, valueSQL);
}

// The column's characters one by one, each escaped character ("\x") and each other character a
// match of its own, put back together in LIKE syntax; an empty text or NULL stays as it is.
Ref<BXString> MWPostgreSQLExpression::sqlPatternForShellPatternColumn(BXString* columnSQL) {
    char16_t escapeCharacter = likeEscapeCharacter();
    std::string escape = formatStringValue(BXString::stringWithUTF16(std::u16string_view(&escapeCharacter, 1)))->utf8();
    std::string column = columnSQL->utf8();
    return BXStr("COALESCE((SELECT string_agg(CASE WHEN mw_p.m[1] IS NOT NULL THEN " + escape +
                 " || mw_p.m[1] WHEN mw_p.m[2] = '*' THEN '%' WHEN mw_p.m[2] = '?' THEN '_' WHEN mw_p.m[2] IN ('%', '_', " +
                 escape + ") THEN " + escape + " || mw_p.m[2] ELSE mw_p.m[2] END, '' ORDER BY mw_p.n) FROM regexp_matches(" +
                 column + ", '\\\\(.)|(.)', 'g') WITH ORDINALITY AS mw_p(m, n)), " + column + ")");
}

// --- Schema ------------------------------------------------------------------------------------------

Ref<BXString> MWPostgreSQLExpression::columnTypeStringForAttribute(MWAttribute* attribute) {
    MWSQLExpression::columnTypeStringForAttribute(attribute);  // raises when there is no type
    std::string name = attribute->externalType()->utf8();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (takesPrecision(name) && attribute->precision())
        return BXString::stringWithFormat("%@(%d,%d)", attribute->externalType(), attribute->precision(), attribute->scale());
    if (takesWidth(name) && attribute->width())
        return BXString::stringWithFormat("%@(%d)", attribute->externalType(), attribute->width());
    return Ref<BXString>(attribute->externalType());
}

void MWPostgreSQLExpression::prepareConstraintStatementForRelationship(MWRelationship* relationship, BXArray* sourceColumns,
                                                                       BXArray* destinationColumns) {
    // The inherited method writes the whole statement first; the code below only puts quotes
    // around the name in it.
    MWSQLExpression::prepareConstraintStatementForRelationship(relationship, sourceColumns, destinationColumns);
    // The constraint keeps the case of its name ("EMPLOYEE_department_FK"), so that the
    // server's messages name it as the model does: PostgreSQL folds an unquoted name.
    std::string name = BXString::stringWithFormat("%@_%@_FK", relationship->entity()->externalName(), relationship->name())->utf8();
    std::string text = statement()->utf8();
    std::string unquoted = " ADD CONSTRAINT " + name + " ";
    // The search text includes the blank after the name, so a longer name that starts the same
    // does not match. If nothing matches, the statement stays as it was.
    if (size_t at = text.find(unquoted); at != std::string::npos) {
        text.replace(at, unquoted.size(), " ADD CONSTRAINT \"" + name + "\" ");
        setStatement(BXStr(text));
    }
}

Ref<BXArray> MWPostgreSQLExpression::dropTableStatementsForEntityGroup(BXArray* group) {
    if (!group || group->isEmpty()) return BXArray::array();
    // The first entity stands for the group, as its table is the one the group shares. CASCADE
    // also removes foreign keys of other tables that refer to it, so tables can be dropped in any
    // order.
    auto entity = static_cast<MWEntity*>(group->objectAtIndex(0));
    return statementArray(classObject(), entity,
                          BXString::stringWithFormat("DROP TABLE IF EXISTS %@ CASCADE",
                                                     sqlStringForSchemaObjectName(entity->externalName())));
}

Ref<BXArray> MWPostgreSQLExpression::primaryKeySupportStatementsForEntityGroup(BXArray* group) {
    if (!group || group->isEmpty()) return BXArray::array();
    auto entity = static_cast<MWEntity*>(group->objectAtIndex(0));
    Ref<BXString> sequence = sqlStringForSchemaObjectName(sequenceName(entity));
    auto statements = BXMutableArray::array();
    statements->addObjectsFromArray(
        statementArray(classObject(), entity, BXString::stringWithFormat("CREATE SEQUENCE %@", sequence)));
    // The first key handed out follows the largest the table already holds.
    Ref<BXArray> key = entity->primaryKeyAttributes();
    // The start value can be derived for a key of one column. With a compound key or no table
    // name, the sequence is created and starts at its default.
    auto column = key && key->count() == 1 ? static_cast<MWAttribute*>(key->objectAtIndex(0))->columnName() : nullptr;
    // The false tells setval that the number has not been used, so the next key is exactly that
    // one: 42 when the largest is 41, and 1 for an empty table. The sequence name, already written
    // as an identifier, is put into a string literal, so setval resolves it as CREATE SEQUENCE
    // did. The table must exist when this runs.
    if (column && entity->externalName())
        statements->addObjectsFromArray(statementArray(
            classObject(), entity,
            BXString::stringWithFormat("SELECT setval(%@, (SELECT COALESCE(MAX(%@), 0) + 1 FROM %@), false)",
                                       formatStringValue(sequence),
                                       sqlStringForSchemaObjectName(column),
                                       sqlStringForSchemaObjectName(entity->externalName()))));
    return statements;
}

// IF EXISTS lets this run before the sequence was ever created, so a schema can be dropped and
// built in one go.
Ref<BXArray> MWPostgreSQLExpression::dropPrimaryKeySupportStatementsForEntityGroup(BXArray* group) {
    if (!group || group->isEmpty()) return BXArray::array();
    auto entity = static_cast<MWEntity*>(group->objectAtIndex(0));
    return statementArray(classObject(), entity,
                          BXString::stringWithFormat("DROP SEQUENCE IF EXISTS %@",
                                                     sqlStringForSchemaObjectName(sequenceName(entity))));
}

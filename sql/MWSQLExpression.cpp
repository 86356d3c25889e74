// MWSQLExpression.cpp - the statement factories, the pieces and the four statements.
//
// Names, aliases, joins and orderings are in MWSQLExpressionNames.cpp, values and bind variables
// in MWSQLExpressionValues.cpp, qualifier conditions in MWSQLExpressionQualifiers.cpp.
#include "sql/MWSQLExpression.h"

#include "sql/MWQualifierSQLGeneration.h"
#include "sql/internal/MWSQLEntityNames.h"
#include "sql/internal/MWSQLText.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"

#include "control/MWFetchSpecification.h"
#include "control/MWQualifier.h"
#include "control/MWSortOrdering.h"
#include "plinth/BXException.h"
#include "plinth/BXScopeExit.h"

#include <iostream>

// Turns an entity, a row or attribute list, and a qualifier into the text of one SQL statement. A
// static factory checks its arguments, makes an expression of the adaptor's class, gives it the
// entity, sets the alias switch and calls a prepare member. That member renders columns, values
// and conditions into the expression's pieces, and the rendering also records table aliases and
// bind variables. The table list depends on those aliases, so it is made after the other pieces,
// and a virtual assemble member then fills the template. For UPDATE and DELETE, a check between
// rendering and assembly refuses a condition that is blank or reaches beyond the entity's own
// table.
BX_DEFINE_CLASS(MWSQLExpression, BXObject)

namespace {

// "DELETE" or "UPDATE", for the messages of the conditions those statements need.
enum class WriteKind { Update, Delete };

// The trailing blank belongs to the keyword; the SELECT template adds a second one before the
// column list.
constinit const BXConstant selectKeyword{"SELECT "};
constinit const BXConstant selectDistinctKeyword{"SELECT DISTINCT "};
// Passed to the assemble member in place of a piece that was not made, so that an override need
// not test the WHERE, join and ORDER BY arguments for null.
constinit const BXConstant emptyText{""};

const char* statementName(WriteKind kind) { return kind == WriteKind::Update ? "UPDATE" : "DELETE"; }

// Null and zero length count as empty; a text made of blanks does not, and would still get its
// keyword in the templates.
bool isEmptyText(const BXString* text) { return !text || text->isEmpty(); }

// A null text adds nothing, which lets the templates and `description` pass absent pieces without
// a test.
void append(std::string& out, const BXString* text) {
    if (text) out += text->view();
}

}  // namespace

// Constructor and destructor are defined here because the header only declares the classes held by
// `_entity` and `_entityNames`; releasing those references needs the full types included above.
MWSQLExpression::MWSQLExpression() = default;
MWSQLExpression::~MWSQLExpression() = default;

// --- Statement factories -----------------------------------------------------------------------

Ref<MWSQLExpression> MWSQLExpression::expressionOfClass(BXClass* expressionClass) {
    // No class and the base class itself are made directly. Other classes are checked for descent
    // first, so the cast of the allocated object below cannot meet a foreign type.
    if (!expressionClass || expressionClass == staticClass()) return make<MWSQLExpression>();
    if (!expressionClass->isSubclassOfClass(staticClass()))
        BXException::raise(BXInvalidArgumentException, "class \"%s\" is not an SQL expression class",
                           expressionClass->name());
    Ref<BXObject> object = expressionClass->alloc();
    return Ref<MWSQLExpression>(BXCast<MWSQLExpression>(object));
}

Ref<MWSQLExpression> MWSQLExpression::selectStatementForAttributes(BXArray* attributes, bool lock,
                                                                   MWFetchSpecification* fetchSpecification,
                                                                   MWEntity* entity, BXClass* expressionClass) {
    // The checks come before an expression is made, and their order decides which message a call
    // with several bad arguments gets: attributes, then fetch specification, then entity.
    const char* operation = "selectStatementForAttributes:lock:fetchSpecification:entity:";
    if (!attributes || attributes->isEmpty())
        BXException::raise(BXInvalidArgumentException, "%s: nothing to select\n", operation);
    if (!fetchSpecification)
        BXException::raise(BXInvalidArgumentException, "%s: fetchSpecification is nil\n", operation);
    if (!entity) BXException::raise(BXInvalidArgumentException, "%s: invalid (nil) entity\n", operation);
    Ref<MWSQLExpression> expression = expressionOfClass(expressionClass);
    expression->initWithEntity(entity);
    // Must precede the prepare call, since columns are rendered as "t0.col" or "col" according to
    // this switch. Preparation may still turn it off for a select along one flattened path.
    expression->setUseAliases(true);
    expression->prepareSelectExpressionWithAttributes(attributes, lock, fetchSpecification);
    return expression;
}

Ref<MWSQLExpression> MWSQLExpression::insertStatementForRow(BXDictionary* row, MWEntity* entity,
                                                            BXClass* expressionClass) {
    if (!entity)
        BXException::raise(BXInvalidArgumentException, "%s: entity may not be nil\n", "insertStatementForRow:entity:");
    Ref<MWSQLExpression> expression = expressionOfClass(expressionClass);
    expression->initWithEntity(entity);
    // The statement names a single table, so its columns are written bare. UPDATE and DELETE below
    // set the same.
    expression->setUseAliases(false);
    expression->prepareInsertExpressionWithRow(row);
    return expression;
}

Ref<MWSQLExpression> MWSQLExpression::updateStatementForRow(BXDictionary* row, MWQualifier* qualifier, MWEntity* entity,
                                                            BXClass* expressionClass) {
    const char* operation = "updateStatementForRow:qualifier:entity:";
    // An empty row would leave nothing between SET and WHERE, so it is refused before the entity
    // and the qualifier are looked at.
    if (!row || row->isEmpty()) BXException::raise(BXInvalidArgumentException, "%s: nothing to update\n", operation);
    if (!entity) BXException::raise(BXInvalidArgumentException, "%s: entity may not be nil\n", operation);
    if (!qualifier) BXException::raise(BXInvalidArgumentException, "%s: qualifier may not be nil\n", operation);
    Ref<MWSQLExpression> expression = expressionOfClass(expressionClass);
    expression->initWithEntity(entity);
    expression->setUseAliases(false);
    expression->prepareUpdateExpressionWithRow(row, qualifier);
    return expression;
}

Ref<MWSQLExpression> MWSQLExpression::deleteStatementWithQualifier(MWQualifier* qualifier, MWEntity* entity,
                                                                   BXClass* expressionClass) {
    const char* operation = "deleteStatementWithQualifier:entity:";
    if (!entity) BXException::raise(BXInvalidArgumentException, "%s: entity may not be nil\n", operation);
    if (!qualifier) BXException::raise(BXInvalidArgumentException, "%s: qualifier may not be nil\n", operation);
    Ref<MWSQLExpression> expression = expressionOfClass(expressionClass);
    expression->initWithEntity(entity);
    expression->setUseAliases(false);
    expression->prepareDeleteExpressionForQualifier(qualifier);
    return expression;
}

Ref<MWSQLExpression> MWSQLExpression::expressionForString(BXString* string, BXClass* expressionClass) {
    // `initWithEntity` is not called, so `entity()` is null for such an expression; `print` allows
    // for that.
    Ref<MWSQLExpression> expression = expressionOfClass(expressionClass);
    expression->setStatement(string);
    return expression;
}

// --- Initialising and the pieces -------------------------------------------------------------------

MWSQLExpression* MWSQLExpression::initWithEntity(MWEntity* entity) {
    // Only lookups made from the former entity are reset below. Pieces, aliases, bind variables
    // and statement stay, so an expression that was already prepared does not become empty by
    // being given another entity.
    _entity = entity;
    // What was kept of the entity before is not this one's.
    _lastKeyPath.clear();
    _lastKeyAttribute = nullptr;
    // `_entityClassNames` is a plain pointer whose names belong to `_entityNames`, so the two are
    // cleared together; keeping the pointer alone could leave it dangling.
    _entityNames = nullptr;
    _entityClassNames = nullptr;
    // With the hold off, the next `namesOf` asks the entity again instead of relying on the
    // pointers just cleared.
    _namesHeld = false;
    return this;
}

void MWSQLExpression::setStatement(BXString* statement) {
    // Copied so that a mutable string which the caller goes on editing cannot change the statement
    // afterwards. Null clears it.
    _statement = statement ? Ref<BXString>(BXCast<BXString>(statement->copy())) : nullptr;
}

void MWSQLExpression::setWhereClauseString(BXString* whereClause) {
    _whereClauseString = whereClause ? Ref<BXString>(BXCast<BXString>(whereClause->copy())) : nullptr;
}

namespace {
// Takes the field by reference so that it can fill it on first use. The pointer returned is
// borrowed: the expression keeps ownership.
BXMutableString* piece(Ref<BXMutableString>& field) {
    if (!field) field = make<BXMutableString>();
    return field.get();
}
}  // namespace

BXMutableString* MWSQLExpression::listString() { return piece(_listString); }
BXMutableString* MWSQLExpression::valueList() { return piece(_valueListString); }
BXMutableString* MWSQLExpression::joinClauseString() { return piece(_joinClauseString); }
BXMutableString* MWSQLExpression::orderByString() { return piece(_orderByString); }

BXMutableDictionary* MWSQLExpression::aliasesByRelationshipPath() {
    if (!_aliasesByRelationshipPath) {
        _aliasesByRelationshipPath = make<BXMutableDictionary>();
        // This first entry means that a count of 1 stands for "no relationship path used yet".
        // `addSelectList` relies on that, and `checkWriteCondition` skips the empty path for the
        // same reason.
        _aliasesByRelationshipPath->setObject(BXStr("t0"), "");
    }
    return _aliasesByRelationshipPath.get();
}

Ref<BXString> MWSQLExpression::description() const {
    // `className` gives the adaptor's subclass where there is one. With no statement the quotes
    // stay empty, as in <MWSQLExpression: "">.
    std::string text = "<";
    text += className();
    text += ": \"";
    append(text, _statement);
    text += "\"";
    // The bindings on the same line, name to value: "{lastName = Smith; }".
    if (_bindings && !_bindings->isEmpty()) {
        text += " withBindings:{";
        for (BXDictionary* binding : BXEach<BXDictionary>(_bindings)) {
            BXObject* name = binding->objectForKey(MWBindVariableNameKey->view());
            BXObject* value = binding->objectForKey(MWBindVariableValueKey->view());
            append(text, name ? name->description() : BXStr("(none)"));
            text += " = ";
            append(text, value ? value->description() : BXStr("(none)"));
            text += "; ";
        }
        text += "}";
    }
    text += ">";
    return make<BXString>(std::move(text));
}

void MWSQLExpression::print(std::ostream& out, unsigned indent) const {
    // Two blanks per level: an indent of 2 starts each line with four.
    std::string pad(indent * 2, ' ');
    out << pad << className() << " (" << (_entity ? _entity->name()->view() : std::string_view("no entity")) << ")\n";
    out << pad << "  statement: " << (_statement ? _statement->view() : std::string_view("(none)")) << "\n";
    if (!_bindings) return;
    // Counts from 1 in the order the bind variables were added, whatever names they carry.
    size_t position = 1;
    for (BXDictionary* binding : BXEach<BXDictionary>(_bindings)) {
        BXObject* name = binding->objectForKey(MWBindVariableNameKey->view());
        BXObject* value = binding->objectForKey(MWBindVariableValueKey->view());
        // `description()` returns a new reference, and `view()` points into its text. Both stay
        // alive until the end of this one output statement; storing the view in a variable first
        // would leave it dangling.
        out << pad << "  binding " << position++ << ": " << (name ? name->description()->view() : "(none)") << " = "
            << (value ? value->description()->view() : "(none)") << "\n";
    }
}

void MWSQLExpression::dump() const { print(std::cerr); }

// --- Statements --------------------------------------------------------------------------------------

Ref<BXString> MWSQLExpression::lockClause() { return BXStr("HOLDLOCK"); }

namespace {

// The aliases are off only for a select of flattened attributes that all follow one path: its
// rows are those of the path's destination table. The walk goes from the last attribute to the
// first and stops at the first one that settles it.
bool selectNeedsAliases(BXArray* attributes) {
    // Holds the path of the attributes seen so far. Two attributes flattened along "department"
    // answer false; one along "department" and one along "manager" answer true, as does a plain
    // column anywhere in the list.
    Ref<BXString> sharedPath;
    for (size_t i = attributes->count(); i-- > 0;) {
        auto attribute = BXCast<MWAttribute>(attributes->objectAtIndex(i));
        // An element that is not an attribute counts as needing aliases too, the general case.
        if (!attribute || !attribute->isFlattened()) return true;
        Ref<BXString> path = attribute->relationshipPath();
        // Paths are compared by content, since each attribute may hand out its own string object.
        if (sharedPath && !sharedPath->isEqual(path.get())) return true;
        sharedPath = path;
    }
    return false;
}

}  // namespace

// The order of steps matters. The alias switch is settled before any column is rendered; select
// list, condition and orderings then register the paths they use; `joinExpression` covers the
// paths registered so far; and the table list is asked for last, because with join syntax it
// includes the joins. A path first used after `joinExpression` would have no join condition.
void MWSQLExpression::prepareSelectExpressionWithAttributes(BXArray* attributes, bool lock,
                                                            MWFetchSpecification* fetchSpecification) {
    // The entity cannot be edited while its SELECT is made (edits have exclusive use of it), so
    // its names are asked for once here and held until the statement is made.
    const bool wereHeld = _namesHeld;
    namesOf(_entity.get());
    _namesHeld = _entityClassNames != nullptr;
    // Restores the former value rather than false, so a nested call does not end the hold of an
    // outer one. It also runs on the early return for a custom query and when rendering raises.
    BXScopeExit releaseNames([this, wereHeld] { _namesHeld = wereHeld; });
    MWQualifier* condition = fetchSpecification ? fetchSpecification->qualifier() : nullptr;
    // Owns the combined qualifier for the rest of the call, since `condition` is a plain pointer.
    Ref<MWQualifier> conjunction;
    // The entity's own restriction applies to every select of it: alone when the fetch has no
    // qualifier, otherwise as "restriction and qualifier".
    if (MWQualifier* restricting = _entity ? _entity->restrictingQualifier() : nullptr) {
        if (condition)
            conjunction = MWAndQualifier::qualifierWithQualifierArray(BXArray::arrayWithObjects({restricting, condition}));
        condition = conjunction ? conjunction.get() : restricting;
    }
    BXArray* orderings = fetchSpecification ? fetchSpecification->sortOrderings() : nullptr;

    // A custom query stands for the whole table; anything that narrows or orders it needs SQL of ours.
    if (_entity && _entity->externalQuery() && !condition && (!orderings || orderings->isEmpty()) && !lock) {
        setStatement(_entity->externalQuery());
        return;
    }

    // `selectNeedsAliases` answers false for an empty array, hence the test for attributes first:
    // without any, the caller's alias setting stands.
    if (attributes && !attributes->isEmpty() && !selectNeedsAliases(attributes)) setUseAliases(false);
    addSelectList(attributes);
    if (condition) {
        Ref<BXString> where = sqlStringForSQLExpression(condition, this);
        // An immutable text is kept as it is, as setWhereClauseString would keep it.
        if (!where || where->isMemberOfClass(BXString::staticClass())) _whereClauseString = std::move(where);
        else setWhereClauseString(where);
    }
    for (MWSortOrdering* ordering : BXEach<MWSortOrdering>(orderings)) addOrderByAttributeOrdering(ordering);
    joinExpression();

    // Asked of the root for this expression rather than `_entity`, and only once every path has
    // its alias.
    Ref<BXString> tableList = tableListWithRootEntity(_rootEntityForExpression());
    BXString* selectString =
        fetchSpecification && fetchSpecification->usesDistinct() ? selectDistinctKeyword.get() : selectKeyword.get();
    BXString* empty = emptyText.get();
    // A subclass's `lockClause` is asked only for a locking select.
    Ref<BXString> lockText = lock ? lockClause() : nullptr;
    BXString* where = _whereClauseString ? _whereClauseString.get() : empty;
    // The fields are read directly because `joinClauseString()` and `orderByString()` would create
    // the piece just to find it empty.
    BXString* join = _joinClauseString ? static_cast<BXString*>(_joinClauseString.get()) : empty;
    BXString* orderBy = _orderByString ? static_cast<BXString*>(_orderByString.get()) : empty;
    _statement = assembleSelectStatementWithAttributes(attributes, lock, condition, orderings, selectString, listString(),
                                                       tableList, where, join, orderBy, lock ? lockText.get() : empty);
}

void MWSQLExpression::addSelectList(BXArray* attributes) {
    // A list made while nothing else is under way, of an array that cannot change, is the same
    // for every SELECT of the class: it is kept with the entity's names when making it touched
    // nothing but the list (no table alias, no bind variable).
    bool fresh = _useAliases && (!_listString || _listString->isEmpty()) && _contextStack.empty() &&
                 (!_aliasesByRelationshipPath || _aliasesByRelationshipPath->count() <= 1) &&
                 (!_bindings || _bindings->isEmpty()) && attributes && attributes->isMemberOfClass(BXArray::staticClass());
    const internal::MWSQLClassNames* names = fresh ? namesOf(_entity.get()) : nullptr;
    if (BXString* kept = names ? names->selectList(attributes) : nullptr) {
        // Appended without a separator, which is right because `fresh` required the list to be
        // empty. `addSelectListAttribute` is not called for these attributes.
        listString()->appendString(kept);
        return;
    }
    for (MWAttribute* attribute : BXEach<MWAttribute>(attributes)) addSelectListAttribute(attribute);
    // Tested again because rendering may have added something. A flattened attribute along
    // "department" adds an alias, making the count 2; reusing that list later would skip the
    // registration, and its table would be absent from FROM.
    if (names && (!_aliasesByRelationshipPath || _aliasesByRelationshipPath->count() <= 1) && (!_bindings || _bindings->isEmpty()))
        names->keepSelectList(attributes, BXString::stringWithString(listString()->view()));
}

namespace {

// The attribute a row key names; a key without attribute, or a derived or flattened attribute
// (which is no column of this table), is refused.
MWAttribute* writableAttribute(MWEntity* entity, BXString* key, const char* operation) {
    MWAttribute* attribute = entity->anyAttributeNamed(key);
    if (!attribute)
        BXException::raise(BXInternalInconsistencyException,
                           "%@: row argument contains key '%@' which does not have corresponding attribute on "
                           "entity '%@'\n",
                           operation, key, entity->name());
    // Flattened attributes are caught by this test as well; the message then picks the word that
    // fits.
    if (attribute->isDerived())
        BXException::raise(BXInternalInconsistencyException,
                           "row key \"%@\" names a %s attribute of entity \"%@\", which is no column of table \"%@\"",
                           key, attribute->isFlattened() ? "flattened" : "derived", entity->name(),
                           entity->externalName());
    return attribute;
}

}  // namespace

void MWSQLExpression::prepareInsertExpressionWithRow(BXDictionary* row) {
    // Each row entry adds to the column list and the value list in the same step, so the n-th
    // value belongs to the n-th column whatever order the dictionary is walked in.
    if (row)
        for (const auto& entry : *row)
            addInsertListAttribute(
                writableAttribute(_entity, BXCast<BXString>(entry.key), "prepareInsertExpressionWithRow:"),
                entry.value.get());
    Ref<BXString> tableList = tableListWithRootEntity(_rootEntityForExpression());
    _statement = assembleInsertStatementWithRow(row, tableList, listString(), valueList());
}

namespace {

// The WHERE clause of an UPDATE or DELETE must describe rows of the one table the statement
// names: without a condition it would change every row, and a condition along a relationship
// path would name columns of a table that is not there.
void checkWriteCondition(MWSQLExpression* expression, MWQualifier* qualifier, WriteKind kind) {
    MWEntity* entity = expression->entity();
    // Comes first because the messages below ask the qualifier for its description.
    if (!qualifier)
        BXException::raise(BXInvalidArgumentException,
                           "%s on entity \"%@\" has no qualifier, so the statement would reach every row of table "
                           "\"%@\"",
                           statementName(kind), entity->name(), entity->externalName());
    // Catches a qualifier that is present but renders to nothing, such as an empty conjunction.
    if (internal::MWIsBlankSQLText(expression->whereClauseString()))
        BXException::raise(BXInvalidArgumentException,
                           "%s on entity \"%@\": qualifier \"%@\" gives no SQL condition, so the statement would "
                           "reach every row of table \"%@\"",
                           statementName(kind), entity->name(), qualifier->description(), entity->externalName());
    // Paths are registered while the condition is rendered, so this check works only after that.
    // "department.name = 'Sales'" registers "department" and is refused; "name = 'Sales'" leaves
    // the empty path alone and passes. The row cannot add a path, since `writableAttribute`
    // refuses flattened attributes.
    for (const auto& entry : *expression->aliasesByRelationshipPath()) {
        auto path = BXCast<BXString>(entry.key);
        if (path && !path->isEmpty())
            BXException::raise(BXInvalidArgumentException,
                               "%s on entity \"%@\": qualifier \"%@\" follows relationship path \"%@\", which the "
                               "statement cannot join",
                               statementName(kind), entity->name(), qualifier->description(), path);
    }
}

}  // namespace

void MWSQLExpression::prepareUpdateExpressionWithRow(BXDictionary* row, MWQualifier* qualifier) {
    // The SET list is rendered before the condition, so bind variables are collected in the order
    // their placeholders appear in the text. Swapping the two would mismatch values with
    // positional placeholders.
    if (row)
        for (const auto& entry : *row)
            addUpdateListAttribute(
                writableAttribute(_entity, BXCast<BXString>(entry.key), "prepareUpdateExpressionWithRow:qualifier:"),
                entry.value.get());
    if (qualifier) setWhereClauseString(sqlStringForSQLExpression(qualifier, this));
    // Reads both the WHERE text and the aliases, so it stands after rendering and before the
    // statement is assembled.
    checkWriteCondition(this, qualifier, WriteKind::Update);
    Ref<BXString> tableList = tableListWithRootEntity(_rootEntityForExpression());
    _statement = assembleUpdateStatementWithRow(row, qualifier, tableList, listString(), _whereClauseString);
}

void MWSQLExpression::prepareDeleteExpressionForQualifier(MWQualifier* qualifier) {
    // The same sequence as for UPDATE: render, check, then assemble. If the check raises,
    // `_statement` keeps its former value.
    if (qualifier) setWhereClauseString(sqlStringForSQLExpression(qualifier, this));
    checkWriteCondition(this, qualifier, WriteKind::Delete);
    Ref<BXString> tableList = tableListWithRootEntity(_rootEntityForExpression());
    _statement = assembleDeleteStatementWithQualifier(qualifier, tableList, _whereClauseString);
}

// The templates: each keyword carries its own blanks and every piece is set off by one more, so
// keywords stand between two blanks on each side.

Ref<BXString> MWSQLExpression::assembleSelectStatementWithAttributes(BXArray*, bool, MWQualifier*, BXArray*,
                                                                     BXString* selectString, BXString* columnList,
                                                                     BXString* tableList, BXString* whereClause,
                                                                     BXString* joinClause, BXString* orderByClause,
                                                                     BXString* lockClause) {
    std::string text;
    // Only an estimate to save reallocations; table list, joins and lock text may exceed the 64
    // without harm.
    text.reserve(64 + (columnList ? columnList->view().size() : 0) + (whereClause ? whereClause->view().size() : 0) +
                 (orderByClause ? orderByClause->view().size() : 0));
    append(text, selectString);
    text += ' ';
    append(text, columnList);
    text += "  FROM  ";
    append(text, tableList);
    // The lock text sits between table list and WHERE, for example "FROM  EMP t0 HOLDLOCK  WHERE
    // t0.ID = 7".
    if (!isEmptyText(lockClause)) {
        text += ' ';
        append(text, lockClause);
    }
    bool hasWhere = !isEmptyText(whereClause);
    if (hasWhere) {
        text += "  WHERE  ";
        append(text, whereClause);
    }
    if (!isEmptyText(joinClause)) {
        // Join conditions continue an existing WHERE or open one: "WHERE  t0.ID = 7  AND  t0.DEPT
        // = t1.ID", or "WHERE  t0.DEPT = t1.ID" with no condition.
        text += hasWhere ? "  AND  " : "  WHERE  ";
        append(text, joinClause);
    }
    if (!isEmptyText(orderByClause)) {
        text += "  ORDER BY  ";
        append(text, orderByClause);
    }
    return make<BXString>(std::move(text));
}

Ref<BXString> MWSQLExpression::assembleInsertStatementWithRow(BXDictionary*, BXString* tableList, BXString* columnList,
                                                              BXString* valueList) {
    std::string text = "INSERT INTO  ";
    append(text, tableList);
    // Without columns the parentheses are left out too, rather than written empty.
    if (!isEmptyText(columnList)) {
        text += " (";
        append(text, columnList);
        text += ")";
    }
    text += "  VALUES  (";
    append(text, valueList);
    text += ")";
    return make<BXString>(std::move(text));
}

Ref<BXString> MWSQLExpression::assembleUpdateStatementWithRow(BXDictionary*, MWQualifier*, BXString* tableList,
                                                              BXString* updateList, BXString* whereClause) {
    std::string text = "UPDATE  ";
    append(text, tableList);
    text += "  SET  ";
    append(text, updateList);
    // Written without a test, unlike in SELECT and DELETE: `prepareUpdateExpressionWithRow` has
    // already refused a blank condition.
    text += "  WHERE  ";
    append(text, whereClause);
    return make<BXString>(std::move(text));
}

Ref<BXString> MWSQLExpression::assembleDeleteStatementWithQualifier(MWQualifier*, BXString* tableList,
                                                                    BXString* whereClause) {
    std::string text = "DELETE FROM  ";
    append(text, tableList);
    // The template itself accepts a missing condition; refusing one is the work of
    // `prepareDeleteExpressionForQualifier`, so a direct caller gets no such check.
    if (!isEmptyText(whereClause)) {
        text += "  WHERE  ";
        append(text, whereClause);
    }
    return make<BXString>(std::move(text));
}

// --- Lists -------------------------------------------------------------------------------------------

void MWSQLExpression::addSelectListAttribute(MWAttribute* attribute) {
    // Rendering the column may register an alias for a flattened attribute's path, which is why
    // the table list has to wait. A read format "upper(%V)" turns "t0.NAME" into "upper(t0.NAME)".
    Ref<BXString> column = sqlStringForAttribute(attribute);
    appendItem(formatSQLString(column, attribute->readFormat()), listString());
}

void MWSQLExpression::addInsertListAttribute(MWAttribute* attribute, BXObject* value) {
    appendItem(sqlStringForAttribute(attribute), listString());
    // Gives a placeholder and records a bind variable, or gives a literal. The write format wraps
    // either one, so a function in the format also applies to a bound value.
    Ref<BXString> valueSQL = sqlStringForValue(value, attribute->name());
    appendItem(formatSQLString(valueSQL, attribute->writeFormat()), valueList());
}

void MWSQLExpression::addUpdateListAttribute(MWAttribute* attribute, BXObject* value) {
    Ref<BXString> column = sqlStringForAttribute(attribute);
    Ref<BXString> valueSQL = formatSQLString(sqlStringForValue(value, attribute->name()), attribute->writeFormat());
    // With column SALARY, the literal 10 and no write format, the item becomes "SALARY = 10".
    std::string item(column ? column->view() : std::string_view());
    item += " = ";
    append(item, valueSQL);
    appendItem(make<BXString>(std::move(item)), listString());
}

void MWSQLExpression::appendItem(BXString* item, BXMutableString* listString) {
    if (!listString) return;
    // The separator depends on what the list already holds, so callers need not know which item is
    // first: "A", then "B", gives "A, B".
    if (!listString->isEmpty()) listString->appendString(", ");
    listString->appendString(item);
}

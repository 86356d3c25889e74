// MWSchemaGeneration.cpp - the statements that create, drop and constrain the tables of entities.
//
// Schema generation groups the entities twice: by table (entities mapped to one table share one
// CREATE TABLE) and by inheritance tree (entities of one tree share one primary-key sequence).
// Every statement is a new expression of the receiver's class holding a fixed template filled
// from the model, so that an adaptor's subclass changes a template by overriding one member.
#include "sql/MWSQLExpression.h"

#include "sql/MWSchemaGenerationEntityExtras.h"
#include "sql/internal/MWSchemaOrder.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWJoin.h"
#include "model/MWRelationship.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The option's value read as a boolean; `fallback` when the key is absent.
bool option(const BXDictionary* options, std::string_view key, bool fallback) {
    // A null dictionary counts as no options, and a value that is neither a string nor a number
    // gives the fallback too.
    BXObject* value = options ? options->objectForKey(key) : nullptr;
    if (auto text = BXCast<BXString>(value)) return text->boolValue();
    if (auto number = BXCast<BXNumber>(value)) return number->boolValue();
    return fallback;
}

bool hasName(const BXString* name) { return name && !name->isEmpty(); }

// Entities gathered into groups by a key (compared with isEqual), in order of each key's first
// entity; the entities of a group in the order they were added.
class EntityGroups {
public:
    // The search runs through the groups one by one and relies on isEqual of the stored key, so
    // keys need no hash or order. The group holds a reference to its key for as long as the
    // collector lives.
    void add(BXObject* key, MWEntity* entity) {
        auto found = std::find_if(_groups.begin(), _groups.end(), [&](const auto& group) { return group.first->isEqual(key); });
        // insert answers the position of the new group, so the line below can add the entity in
        // both cases. Placing it at the end is what keeps the groups in order of first appearance.
        if (found == _groups.end()) found = _groups.insert(_groups.end(), {Ref<BXObject>(key), BXMutableArray::array()});
        found->second->addObject(entity);
    }

    Ref<BXArray> groups() const {
        auto groups = BXMutableArray::array();
        for (const auto& group : _groups) groups->addObject(group.second);
        return groups;
    }

private:
    std::vector<std::pair<Ref<BXObject>, Ref<BXMutableArray>>> _groups;
};

// The cast is unchecked and an empty group has no first entity, so callers test for a null or
// empty group before they come here.
MWEntity* firstEntity(const BXArray* group) { return static_cast<MWEntity*>(group->firstObject()); }

// The names joined by ", ", each through the expression's quoting.
Ref<BXString> nameList(MWSQLExpression* expression, const BXArray* names) {
    // The separator is written before a name once the list has text, which leaves none at the end:
    // ID and NAME become "ID, NAME" when quoting leaves them unchanged.
    auto list = BXMutableString::string();
    for (BXString* name : BXEach<BXString>(names)) {
        if (!list->isEmpty()) list->appendString(", ");
        list->appendString(expression->sqlStringForSchemaObjectName(name));
    }
    return list;
}

// The column names of the attributes, sorted with compare: and joined by "," (the key under
// which foreign-key constraints are made once).
std::string sortedColumns(const BXArray* attributes) {
    // Sorting makes the result independent of the order of the attributes: columns B, A and
    // columns A, B both give "A,B". Attributes without a column name are left out. The text serves
    // for comparison and does not go into a statement.
    auto columns = BXMutableArray::array();
    for (MWAttribute* attribute : BXEach<MWAttribute>(attributes))
        if (attribute->columnName()) columns->addObject(attribute->columnName());
    columns->sortUsingSelector(BXSelectorFromString("compare:"));
    return columns->componentsJoinedByString(",")->utf8();
}

// The statements of `each` for every group, in order.
template <class Statements>
Ref<BXArray> concatenated(const BXArray* groups, Statements each) {
    // A group for which the function answers an empty array adds nothing. Group order carries over
    // to the statements, which the dropping of tables depends on.
    auto statements = BXMutableArray::array();
    for (BXArray* group : BXEach<BXArray>(groups)) statements->addObjectsFromArray(each(group));
    return statements;
}

// The name of the sequence that generates the primary keys of the entity's inheritance tree.
Ref<BXString> sequenceName(MWSQLExpression* expression, MWEntity* entity) {
    // The suffix is added before quoting, so the whole name is quoted as one: the root name Person
    // gives Person_SEQ inside the quotes. Creating and dropping both take the name from here and
    // so agree on it.
    return expression->sqlStringForSchemaObjectName(BXString::stringWithFormat("%@_SEQ", entity->primaryKeyRootName()));
}

bool hasSubEntities(MWEntity* entity) { return static_cast<bool>(entity->subEntities()); }

// A new expression of the receiver's class for the entity, holding the statement.
Ref<BXArray> statementOfClass(const MWSQLExpression* receiver, MWEntity* entity, Ref<BXString> statement) {
    // The class comes from the receiver at run time, so an adaptor's subclass gets statements of
    // its own class. The receiver's own statement is left alone.
    Ref<MWSQLExpression> expression = MWSQLExpression::expressionOfClass(receiver->classObject());
    expression->initWithEntity(entity);
    expression->setStatement(statement);
    return BXArray::arrayWithObject(expression);
}

// The foreign-key constraints of the tables: each relationship of each entity from the last to
// the first, once for each pair of tables and columns.
Ref<BXArray> foreignKeyConstraintStatements(MWSQLExpression* receiver, BXArray* tableGroups) {
    // The receiver decides through foreignKeyConstraintStatementsForRelationship whether a
    // relationship gives a constraint; this loop filters out unsuitable entities and relationships
    // first and removes repeats. Repeats arise when several entities share a table and have
    // relationships over the same columns.
    auto statements = BXMutableArray::array();
    std::set<std::string> made;
    for (BXArray* group : BXEach<BXArray>(tableGroups)) {
        for (MWEntity* entity : BXEach<MWEntity>(group)) {
            if (!hasName(entity->externalName())) continue;
            Ref<BXArray> relationships = entity->relationships();
            // The index is unsigned, so it is tested before it is lowered: a count of 3 visits 2,
            // 1, 0 and stops. A null array counts as zero.
            for (size_t i = relationships ? relationships->count() : 0; i-- > 0;) {
                auto relationship = static_cast<MWRelationship*>(relationships->objectAtIndex(i));
                MWEntity* destination = relationship->destinationEntity();
                if (relationship->isFlattened() || !destination || !hasName(destination->externalName())) continue;
                // Models are compared by identity. A foreign key cannot reach a table in another
                // database, and a destination with sub-entities gets no constraint from here.
                if (destination->model() != entity->model() || hasSubEntities(destination)) continue;
                // The key names both tables and their columns, not the relationship:
                // EMP(DEPT_ID)DEPT(ID) is the same for two relationships with different names, and
                // the first one that yields a constraint gives it its name.
                std::string key = BXFormat("%@(%s)%@(%s)", entity->externalName(),
                                           sortedColumns(relationship->sourceAttributes()).c_str(),
                                           destination->externalName(),
                                           sortedColumns(relationship->destinationAttributes()).c_str());
                if (made.contains(key)) continue;
                Ref<BXArray> constraint = receiver->foreignKeyConstraintStatementsForRelationship(relationship);
                if (constraint->isEmpty()) continue;
                // The key is recorded after a constraint was really made, so a relationship that
                // yields none does not block a later one over the same tables and columns.
                made.insert(key);
                statements->addObjectsFromArray(constraint);
            }
        }
    }
    return statements;
}

}  // namespace

// --- Building one statement ------------------------------------------------------------------

Ref<BXString> MWSQLExpression::columnTypeStringForAttribute(MWAttribute* attribute) {
    // Precision is tested before width, so it wins when both are set. NUMBER with precision 10 and
    // scale 2 gives NUMBER(10,2); VARCHAR with no precision and width 40 gives VARCHAR(40); with
    // both zero the type stands alone, as in DATE. The type is required because a column cannot be
    // created without one, and the error names the attribute and entity to correct.
    BXString* type = attribute->externalType();
    if (!hasName(type))
        BXException::raise(BXInternalInconsistencyException,
                           "attribute \"%@\" of entity \"%@\" has no external type to create its column with",
                           attribute->name(), attribute->entity() ? attribute->entity()->name() : nullptr);
    if (attribute->precision())
        return BXString::stringWithFormat("%@(%d,%d)", type, attribute->precision(), attribute->scale());
    if (attribute->width()) return BXString::stringWithFormat("%@(%d)", type, attribute->width());
    return Ref<BXString>(type);
}

// A column that allows null gets an empty clause instead of the word NULL; an adaptor whose
// database wants it spelled out can change it here.
Ref<BXString> MWSQLExpression::allowsNullClauseForConstraint(bool allowsNull) {
    return BXStr(allowsNull ? "" : "NOT NULL");
}

void MWSQLExpression::addCreateClauseForAttribute(MWAttribute* attribute) {
    // The three parts are joined by fixed spaces, so a column that allows null ends in one, as in
    // "NAME VARCHAR(40) ". The clause goes into this expression's own list string, which
    // createTableStatementsForEntityGroup reads after the last attribute.
    appendItem(BXString::stringWithFormat("%@ %@ %@", sqlStringForSchemaObjectName(attribute->columnName()),
                                          columnTypeStringForAttribute(attribute),
                                          allowsNullClauseForConstraint(attribute->allowsNull())),
               listString());
}

void MWSQLExpression::prepareConstraintStatementForRelationship(MWRelationship* relationship, BXArray* sourceColumns,
                                                                BXArray* destinationColumns) {
    MWEntity* source = relationship->entity();
    MWEntity* destination = relationship->destinationEntity();
    // Both entities must exist and belong to the same model object.
    // foreignKeyConstraintStatementsForRelationship makes the same test beforehand and answers no
    // statements, so this error meets those who call the method directly.
    if (!source || !destination || source->model() != destination->model())
        BXException::raise(BXInvalidArgumentException,
                           "*** %@ unable to create a constraint for %@ because the source and destination entities "
                           "reside in different databases",
                           BXStr("prepareConstraintStatementForRelationship:sourceColumns:destinationColumns:"),
                           BXString::stringWithFormat("relationship \"%@\" of entity \"%@\"", relationship->name(),
                                                      source ? source->name() : nullptr));
    // The name joins table and relationship, so EMP with toDepartment gives EMP_toDepartment_FK,
    // and it is quoted as a whole below. The two column lists are matched by position in the
    // statement, so callers must pass them in corresponding order.
    Ref<BXString> constraint = BXString::stringWithFormat("%@_%@_FK", source->externalName(), relationship->name());
    setStatement(BXString::stringWithFormat("ALTER TABLE %@ ADD CONSTRAINT %@ FOREIGN KEY (%@) REFERENCES %@ (%@)",
                                            sqlStringForSchemaObjectName(source->externalName()),
                                            sqlStringForSchemaObjectName(constraint), nameList(this, sourceColumns),
                                            sqlStringForSchemaObjectName(destination->externalName()),
                                            nameList(this, destinationColumns)));
}

// --- Entity groups -----------------------------------------------------------------------------

Ref<BXArray> MWSQLExpression::tableEntityGroupsForEntities(BXArray* entities) {
    // Entities without a table name or without real attributes are left out and so get no table.
    // Grouping by external name puts entities that share a table together, and the order of the
    // argument decides the order of the groups.
    EntityGroups groups;
    for (MWEntity* entity : BXEach<MWEntity>(entities))
        if (hasName(entity->externalName()) && hasRealAttributes(entity)) groups.add(entity->externalName(), entity);
    return groups.groups();
}

Ref<BXArray> MWSQLExpression::primaryKeyEntityGroupsForEntities(BXArray* entities) {
    // The key is the root of the inheritance tree, not the table. If Employee and Customer both
    // descend from Person, the three form one group and share a sequence even when their tables
    // differ. Entities without a table name or a simple primary key take no part.
    EntityGroups groups;
    for (MWEntity* entity : BXEach<MWEntity>(entities))
        if (hasName(entity->externalName()) && hasSimplePrimaryKey(entity)) groups.add(entity->rootParent(), entity);
    return groups.groups();
}

// --- Statements for one group, and for several --------------------------------------------------

Ref<BXArray> MWSQLExpression::createTableStatementsForEntityGroup(BXArray* group) {
    if (!group || group->isEmpty()) return BXArray::array();
    // The column clauses gather in a new expression, so the receiver's list string stays untouched
    // and one receiver can serve many groups.
    Ref<MWSQLExpression> expression = expressionOfClass(classObject());
    expression->initWithEntity(firstEntity(group));
    // Entities that share a table often repeat columns, such as inherited ones. The first
    // attribute with a given column name sets its type and null rule, and later ones are skipped,
    // since a table cannot have two columns of one name.
    std::set<std::string> columns;
    for (MWEntity* entity : BXEach<MWEntity>(group)) {
        for (MWAttribute* attribute : BXEach<MWAttribute>(entity->attributes())) {
            // Derived and flattened attributes are not stored as columns of this table, and an
            // attribute without a column name has nothing to create.
            if (attribute->isDerived() || attribute->isFlattened() || !hasName(attribute->columnName())) continue;
            if (!columns.insert(attribute->columnName()->utf8()).second) continue;
            expression->addCreateClauseForAttribute(attribute);
        }
    }
    // Entities grouped by tableEntityGroupsForEntities have equal external names, so the last one
    // names the same table as the first.
    auto last = static_cast<MWEntity*>(group->lastObject());
    expression->setStatement(BXString::stringWithFormat(
        "CREATE TABLE %@ (%@)", sqlStringForSchemaObjectName(last->externalName()), expression->listString()));
    return BXArray::arrayWithObject(expression);
}

// One statement is enough for the group because its entities share the table, so the first entity
// speaks for all of them.
Ref<BXArray> MWSQLExpression::dropTableStatementsForEntityGroup(BXArray* group) {
    if (!group || group->isEmpty()) return BXArray::array();
    MWEntity* entity = firstEntity(group);
    return statementOfClass(this, entity,
                            BXString::stringWithFormat("DROP TABLE %@", sqlStringForSchemaObjectName(entity->externalName())));
}

Ref<BXArray> MWSQLExpression::primaryKeyConstraintStatementsForEntityGroup(BXArray* group) {
    if (!group || group->isEmpty()) return BXArray::array();
    MWEntity* entity = firstEntity(group);
    // An entity without primary key has no constraint to add: "ADD PRIMARY KEY ()" is no SQL.
    Ref<BXArray> key = entity->primaryKeyAttributes();
    if (!key) return BXArray::array();
    // The key is taken whole or not at all: if one attribute has no column name, no statement is
    // made, because a constraint over the remaining columns would demand uniqueness of a part of
    // the key.
    auto columns = BXMutableArray::array();
    for (MWAttribute* attribute : BXEach<MWAttribute>(key)) {
        if (!hasName(attribute->columnName())) return BXArray::array();
        columns->addObject(attribute->columnName());
    }
    return statementOfClass(this, entity,
                            BXString::stringWithFormat("ALTER TABLE %@ ADD PRIMARY KEY (%@)",
                                                       sqlStringForSchemaObjectName(entity->externalName()),
                                                       nameList(this, columns)));
}

// Expects a group from primaryKeyEntityGroupsForEntities. The sequence is named after the root of
// the tree, so the first entity is enough to find it.
Ref<BXArray> MWSQLExpression::primaryKeySupportStatementsForEntityGroup(BXArray* group) {
    if (!group || group->isEmpty()) return BXArray::array();
    MWEntity* entity = firstEntity(group);
    return statementOfClass(this, entity, BXString::stringWithFormat("create sequence %@", sequenceName(this, entity)));
}

Ref<BXArray> MWSQLExpression::dropPrimaryKeySupportStatementsForEntityGroup(BXArray* group) {
    if (!group || group->isEmpty()) return BXArray::array();
    MWEntity* entity = firstEntity(group);
    return statementOfClass(this, entity, BXString::stringWithFormat("drop sequence %@", sequenceName(this, entity)));
}

// The forms for several groups call the form for one group on the receiver, so an adaptor that
// overrides the latter changes both.
Ref<BXArray> MWSQLExpression::createTableStatementsForEntityGroups(BXArray* groups) {
    return concatenated(groups, [this](BXArray* group) { return createTableStatementsForEntityGroup(group); });
}

Ref<BXArray> MWSQLExpression::dropTableStatementsForEntityGroups(BXArray* groups) {
    return concatenated(groups, [this](BXArray* group) { return dropTableStatementsForEntityGroup(group); });
}

Ref<BXArray> MWSQLExpression::primaryKeyConstraintStatementsForEntityGroups(BXArray* groups) {
    return concatenated(groups, [this](BXArray* group) { return primaryKeyConstraintStatementsForEntityGroup(group); });
}

Ref<BXArray> MWSQLExpression::primaryKeySupportStatementsForEntityGroups(BXArray* groups) {
    return concatenated(groups, [this](BXArray* group) { return primaryKeySupportStatementsForEntityGroup(group); });
}

Ref<BXArray> MWSQLExpression::dropPrimaryKeySupportStatementsForEntityGroups(BXArray* groups) {
    return concatenated(groups, [this](BXArray* group) { return dropPrimaryKeySupportStatementsForEntityGroup(group); });
}

// --- Foreign keys ----------------------------------------------------------------------------------

Ref<BXArray> MWSQLExpression::foreignKeyConstraintStatementsForRelationship(MWRelationship* relationship) {
    MWEntity* source = relationship->entity();
    MWEntity* destination = relationship->destinationEntity();
    MWRelationship* inverse = relationship->inverseRelationship();
    // The constraint belongs to the table that holds the foreign key, which is the to-one side
    // with a to-many inverse. Employee.toDepartment with the inverse Department.employees
    // qualifies; the inverse itself, a one-to-one pair and a relationship without inverse give no
    // statement.
    if (relationship->isToMany() || !inverse || !inverse->isToMany()) return BXArray::array();
    if (!source || !destination || source->model() != destination->model()) return BXArray::array();
    Ref<BXArray> joins = relationship->joins();
    auto sourceColumns = BXMutableArray::array();
    auto destinationColumns = BXMutableArray::array();
    // The destination's key attributes set the order, not the joins. With one join to each key
    // attribute, a key (A, B) and joins listed as B, A still yield both column lists in the order
    // A, B, as the statement needs.
    for (MWAttribute* key : BXEach<MWAttribute>(destination->primaryKeyAttributes())) {
        if (!hasName(key->columnName())) return BXArray::array();
        destinationColumns->addObject(key->columnName());
        for (size_t i = joins ? joins->count() : 0; i-- > 0;) {
            auto join = static_cast<MWJoin*>(joins->objectAtIndex(i));
            if (join->destinationAttribute() != key) continue;
            if (!hasName(join->sourceAttribute()->columnName())) return BXArray::array();
            sourceColumns->addObject(join->sourceAttribute()->columnName());
        }
    }
    // A join to an attribute outside the primary key adds no source column, so the counts differ:
    // two joins, one to ID and one to NAME, give 1 against 2 and no constraint is made.
    if (!joins || sourceColumns->count() != joins->count()) return BXArray::array();
    Ref<MWSQLExpression> expression = expressionOfClass(classObject());
    expression->initWithEntity(source);
    expression->prepareConstraintStatementForRelationship(relationship, sourceColumns, destinationColumns);
    return BXArray::arrayWithObject(expression);
}

// --- All statements and the script --------------------------------------------------------------

Ref<BXArray> MWSQLExpression::schemaCreationStatementsForEntities(BXArray* entities, BXDictionary* options) {
    // Both groupings start from the dependency order, in which a table comes before those that
    // refer to it. The steps below run in a fixed sequence: old objects are dropped first, then
    // tables and sequences are created, and constraints follow once their tables exist.
    Ref<BXArray> ordered = internal::MWEntitiesInDependencyOrder(entities);
    Ref<BXArray> tableGroups = tableEntityGroupsForEntities(ordered);
    Ref<BXArray> keyGroups = primaryKeyEntityGroupsForEntities(ordered);
    auto statements = BXMutableArray::array();
    if (option(options, "dropPrimaryKeySupport", true))
        statements->addObjectsFromArray(dropPrimaryKeySupportStatementsForEntityGroups(keyGroups));
    if (option(options, "dropTables", true)) {
        // Tables that refer to others go first, so that no table is dropped while one refers to it.
        auto reversed = BXMutableArray::arrayWithCapacity(tableGroups->count());
        // The groups are copied in reverse into a separate array because tableGroups is needed
        // again in its first order for the creation steps.
        for (size_t i = tableGroups->count(); i-- > 0;) reversed->addObject(tableGroups->objectAtIndex(i));
        statements->addObjectsFromArray(dropTableStatementsForEntityGroups(reversed));
    }
    if (option(options, "createTables", true))
        statements->addObjectsFromArray(createTableStatementsForEntityGroups(tableGroups));
    if (option(options, "createPrimaryKeySupport", true))
        statements->addObjectsFromArray(primaryKeySupportStatementsForEntityGroups(keyGroups));
    if (option(options, "primaryKeyConstraints", true))
        statements->addObjectsFromArray(primaryKeyConstraintStatementsForEntityGroups(tableGroups));
    // Foreign keys come last, since they need both tables and the primary key they refer to.
    // Unlike the other steps this one is off unless the options ask for it.
    if (option(options, "foreignKeyConstraints", false))
        statements->addObjectsFromArray(foreignKeyConstraintStatements(this, tableGroups));
    return statements;
}

// The script has the same statements in the same order as schemaCreationStatementsForEntities, and
// the options act there. No statements give an empty script.
Ref<BXString> MWSQLExpression::schemaCreationScriptForEntities(BXArray* entities, BXDictionary* options) {
    auto script = BXMutableString::string();
    for (MWSQLExpression* expression : BXEach<MWSQLExpression>(schemaCreationStatementsForEntities(entities, options)))
        _appendExpression(expression, script);
    return script;
}

// Statements carry no terminator of their own; it is added here, so DROP TABLE EMP becomes "DROP
// TABLE EMP;" and a blank line. An adaptor with another separator can replace this step. The
// expression must not be null.
void MWSQLExpression::appendExpression(MWSQLExpression* expression, BXMutableString* script) {
    script->appendFormat("%@;\n\n", expression->statement());
}

// The null test sits here, ahead of the call, so an override of appendExpression need not repeat
// it for scripts built by schemaCreationScriptForEntities.
void MWSQLExpression::_appendExpression(MWSQLExpression* expression, BXMutableString* script) {
    if (expression) appendExpression(expression, script);
}

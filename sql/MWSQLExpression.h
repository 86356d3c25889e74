// MWSQLExpression.h - the text of one SQL statement for one entity, built piece by piece.
//
// An expression builds a SELECT, INSERT, UPDATE or DELETE for an entity, or holds a statement
// given as text. It keeps the pieces as it builds them (column list, value list, WHERE clause,
// join clause, ORDER BY list), gives every relationship path the statement touches a table alias
// ("t0" for the entity's own table, then "t1", "t2", ... in order of first use), adds the join
// conditions of those paths, and assembles the statement from the pieces with fixed templates.
// Each step is a virtual member, so that an adaptor's expression subclass changes one piece (the
// lock clause, the join syntax, the literal syntax, the assembly) and keeps the rest.
//
// Who calls it: concrete adaptor channels make their statements with the four statement factories
// below, passing their adaptor's expression class; the database channel turns a raw SQL hint into
// an expression with `expressionForString`; schema generation fills statements with `setStatement`;
// qualifiers render their conditions through the `sqlStringFor...Qualifier` members
// (sql/MWQualifierSQLGeneration.h); attributes and definitions render themselves through
// `sqlStringForAttribute` and `sqlStringForAttributePath`, which are registered for calls by name.
//
// Class operations. The statement factories are static and take the expression class to make
// (none: MWSQLExpression itself). The other operations that a subclass may change are virtual
// members; a caller that has only the class asks any expression of it (`expressionOfClass`). The
// pure text helpers (`formatStringValue`, `formatSQLString`, `sqlPatternFromShellPattern`) and
// the two process-wide switches are static.
//
// Values never become SQL text unescaped. With bind variables in use (the process-wide switch
// "MWAdaptorUseBindVariables", absent means yes) a value whose attribute the class wants bound
// becomes a placeholder and a bind-variable dictionary (`bindVariableDictionaries`); every other
// value becomes a safe literal (`formatValue`): a string with its quotes doubled, a number in
// canonical text (not-a-number and the infinities refused), MWNull as NULL, and data and dates
// through hooks that an adaptor's subclass supplies (the abstract class refuses them). Names that
// are not plain identifiers are always quoted, with a quote inside doubled; with the user default
// "MWAdaptorQuotesExternalNames" every table and column name of every statement is quoted.
//
// What does not change from one SELECT to the next is kept with the entity until it is edited
// (sql/internal/MWSQLEntityNames.h), per expression class and quoting switch: the table and column
// names the class's `sqlStringForSchemaObjectName` gives, the column list that its
// `addSelectListAttribute` makes of an immutable attribute array (when that touched nothing but the
// list), and the ORDER BY items of those columns. A subclass's members are asked once for these and
// must answer the same for the same entity; a subclass that renders attributes itself
// (`sqlStringForAttribute`) does not meet the kept columns.
//
// States: made (pieces empty) -> prepared (one prepare member filled the pieces and the statement)
// -> read (`statement`, `bindVariableDictionaries`). Preparing twice appends to the same pieces.
//
//   Ref<MWSQLExpression> select = MWSQLExpression::selectStatementForAttributes(
//       entity->attributesToFetch(), false, fetchSpecification, entity, adaptor->expressionClass());
//   run(select->statement(), select->bindVariableDictionaries());
#ifndef SQL_MWSQLEXPRESSION_H
#define SQL_MWSQLEXPRESSION_H

#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXConstant.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"

#include <iosfwd>
#include <string>
#include <vector>

class BXData;
class BXDate;
class MWAttribute;
class MWEntity;
class MWFetchSpecification;
class MWKeyComparisonQualifier;
class MWKeyValueQualifier;
class MWQualifier;
class MWRelationship;
class MWSortOrdering;
enum MWJoinSemantic : int;

namespace internal {
class MWSQLClassNames;
class MWSQLEntityNames;
struct MWSQLColumnNames;
}  // namespace internal

// The keys of a bind-variable dictionary.
MWACCESS_EXPORT inline constinit const BXConstant MWBindVariableNameKey{"BindVariableName"};
MWACCESS_EXPORT inline constinit const BXConstant MWBindVariablePlaceHolderKey{"BindVariablePlaceholder"};
MWACCESS_EXPORT inline constinit const BXConstant MWBindVariableAttributeKey{"BindVariableAttribute"};
MWACCESS_EXPORT inline constinit const BXConstant MWBindVariableValueKey{"BindVariableValue"};
MWACCESS_EXPORT inline constinit const BXConstant MWBindVariableColumnKey{"BindVariableColumn"};

class MWACCESS_EXPORT MWSQLExpression : public BXObject {
    BX_CLASS(MWSQLExpression, BXObject)

    // An empty expression: no entity, the alias of the empty path "t0", an empty path prefix.
    MWSQLExpression();
    ~MWSQLExpression() override;

    // --- Statement factories -----------------------------------------------------------------
    //
    // Each makes a new expression of `expressionClass` (a subclass of MWSQLExpression; none: this
    // class), initialised with the entity, and prepares the statement. The arguments are checked
    // first and raise BXInvalidArgumentException.

    // "nothing to select", "fetchSpecification is nil", "invalid (nil) entity". With aliases.
    static Ref<MWSQLExpression> selectStatementForAttributes(BXArray* attributes, bool lock,
                                                             MWFetchSpecification* fetchSpecification, MWEntity* entity,
                                                             BXClass* expressionClass = nullptr);
    // "entity may not be nil". Without aliases.
    static Ref<MWSQLExpression> insertStatementForRow(BXDictionary* row, MWEntity* entity,
                                                      BXClass* expressionClass = nullptr);
    // "nothing to update", "entity may not be nil", "qualifier may not be nil", in that order.
    static Ref<MWSQLExpression> updateStatementForRow(BXDictionary* row, MWQualifier* qualifier, MWEntity* entity,
                                                      BXClass* expressionClass = nullptr);
    // "entity may not be nil", "qualifier may not be nil": a DELETE without a condition is
    // refused, as is an UPDATE (see `prepareDeleteExpressionForQualifier`).
    static Ref<MWSQLExpression> deleteStatementWithQualifier(MWQualifier* qualifier, MWEntity* entity,
                                                             BXClass* expressionClass = nullptr);
    // An expression whose statement is the string, without entity.
    static Ref<MWSQLExpression> expressionForString(BXString* string, BXClass* expressionClass = nullptr);
    // A new, empty expression of the class (none: this class). Raises BXInvalidArgumentException
    // for a class that is not MWSQLExpression or a subclass of it.
    static Ref<MWSQLExpression> expressionOfClass(BXClass* expressionClass);

    // --- Initialising and the pieces -----------------------------------------------------------

    MWSQLExpression* initWithEntity(MWEntity* entity);

    MWEntity* entity() const { return _entity.get(); }
    BXString* statement() const { return _statement.get(); }
    void setStatement(BXString* statement);
    BXString* whereClauseString() const { return _whereClauseString.get(); }
    void setWhereClauseString(BXString* whereClause);
    // The pieces, each made empty on first use.
    BXMutableString* listString();
    BXMutableString* valueList();
    BXMutableString* joinClauseString();
    BXMutableString* orderByString();
    // Relationship path -> table alias; the empty path maps to "t0".
    BXMutableDictionary* aliasesByRelationshipPath();
    bool useAliases() const { return _useAliases; }
    void setUseAliases(bool useAliases) { _useAliases = useAliases; }

    // "<MWSQLExpression: "SELECT ..." withBindings: {1 = 'x'; }>"; the bindings part only when
    // the expression made bind variables.
    Ref<BXString> description() const override;
    // An indented tree of the statement and its bind variables, for debugging and tools.
    void print(std::ostream& out, unsigned indent = 0) const;
    void dump() const;

    // --- Statements ----------------------------------------------------------------------------

    // The text a locking SELECT carries after its table list: "HOLDLOCK".
    virtual Ref<BXString> lockClause();
    // Without aliases the entity's table name; with aliases "table alias" for every aliased
    // path, in order of first use, separated by ", " (with join syntax, once `joinExpression` has
    // run, the root's "table t0" followed by the joins).
    virtual Ref<BXString> tableListWithRootEntity(MWEntity* entity);

    // Build the pieces and the statement. An entity with an external query (`externalQuery`)
    // selects with that text when the select has no condition, no ordering and no lock.
    virtual void prepareSelectExpressionWithAttributes(BXArray* attributes, bool lock,
                                                       MWFetchSpecification* fetchSpecification);
    // Raises BXInternalInconsistencyException for a row key that names no attribute.
    virtual void prepareInsertExpressionWithRow(BXDictionary* row);
    // Both raise BXInvalidArgumentException when the qualifier renders to no condition (it
    // would change every row of the table) or names a key along a relationship path (the
    // statement names one table, so it would change rows that the qualifier does not describe).
    virtual void prepareUpdateExpressionWithRow(BXDictionary* row, MWQualifier* qualifier);
    virtual void prepareDeleteExpressionForQualifier(MWQualifier* qualifier);

    // Join the pieces with the templates. Arguments the templates do not use are for subclasses.
    virtual Ref<BXString> assembleSelectStatementWithAttributes(BXArray* attributes, bool lock, MWQualifier* qualifier,
                                                                BXArray* fetchOrder, BXString* selectString,
                                                                BXString* columnList, BXString* tableList,
                                                                BXString* whereClause, BXString* joinClause,
                                                                BXString* orderByClause, BXString* lockClause);
    virtual Ref<BXString> assembleInsertStatementWithRow(BXDictionary* row, BXString* tableList, BXString* columnList,
                                                         BXString* valueList);
    virtual Ref<BXString> assembleUpdateStatementWithRow(BXDictionary* row, MWQualifier* qualifier,
                                                         BXString* tableList, BXString* updateList,
                                                         BXString* whereClause);
    virtual Ref<BXString> assembleDeleteStatementWithQualifier(MWQualifier* qualifier, BXString* tableList,
                                                               BXString* whereClause);

    // The column through the attribute's read format.
    virtual void addSelectListAttribute(MWAttribute* attribute);
    // The column, and the value's SQL through the attribute's write format.
    virtual void addInsertListAttribute(MWAttribute* attribute, BXObject* value);
    // "column = value", the value through the write format.
    virtual void addUpdateListAttribute(MWAttribute* attribute, BXObject* value);
    // Appends the item, after ", " when the list is not empty.
    virtual void appendItem(BXString* item, BXMutableString* listString);
    // "upper(col) asc", "upper(col) desc", "col asc", "col desc", or "(col)" for another
    // selector. Raises BXInternalInconsistencyException for a key that reaches no attribute.
    virtual void addOrderByAttributeOrdering(MWSortOrdering* sortOrdering);

    // Whether joins are written into the table list, "T0 t0 LEFT OUTER JOIN T1 t1 ON t0.A = t1.B",
    // rather than as conditions of the WHERE clause ("t0.A *= t1.B"): no here. A concrete class
    // for a server that reads only the joined form answers yes.
    virtual bool usesJoinSyntax();
    // Adds the join conditions of every aliased path: to the join clause, or with join syntax to
    // the table list, one "INNER JOIN", "LEFT OUTER JOIN", "RIGHT OUTER JOIN" or "FULL OUTER JOIN"
    // per path by its relationship's join semantic, with the path's joins (and its auxiliary
    // qualifier, when that reaches no further path) in its ON.
    virtual void joinExpression();
    // "left = right", "left *=* right" (full outer), "left *= right" (left outer), "left =* right".
    virtual Ref<BXString> assembleJoinClauseWithLeftName(BXString* leftName, BXString* rightName,
                                                         MWJoinSemantic semantic);
    // Appends one condition to the join clause, after " and ".
    virtual void addJoinClauseWithLeftName(BXString* leftName, BXString* rightName, MWJoinSemantic semantic);

    // --- Names -----------------------------------------------------------------------------------

    // An attribute name or dotted key path of the entity; none when a name on the path is not found.
    virtual Ref<BXString> sqlStringForAttributeNamed(BXString* name);
    // A derived or flattened attribute as its definition; a column "t0.col" with aliases, the
    // bare column without. Raises BXInternalInconsistencyException for a column attribute
    // without column name.
    virtual Ref<BXString> sqlStringForAttribute(MWAttribute* attribute);
    // Relationships ending with an attribute, aliased by their path.
    virtual Ref<BXString> sqlStringForAttributePath(BXArray* path);
    // A table or column name, each dot-separated part quoted when quoting is on or when the part
    // is not a plain identifier (letters, digits and "_", not starting with a digit).
    virtual Ref<BXString> sqlStringForSchemaObjectName(BXString* name);
    // The double quotation mark when `useQuotedExternalNames`, else the empty string.
    virtual Ref<BXString> externalNameQuoteCharacter();

    // Whether every name is quoted; first read from the user default
    // "MWAdaptorQuotesExternalNames" (absent: no).
    static bool useQuotedExternalNames();
    static void setUseQuotedExternalNames(bool flag);

    // --- Qualifier conditions (what each qualifier kind's SQL is made of) ------------------------

    // "column operator value"; like patterns converted and escaped (see `likeEscapeCharacter`).
    // Raises BXInternalInconsistencyException for a key that reaches no attribute.
    virtual Ref<BXString> sqlStringForKeyValueQualifier(MWKeyValueQualifier* qualifier);
    // "left operator right". A like matches the left column with the right column's text read as a
    // shell pattern (`sqlPatternForShellPatternColumn`), "ESCAPE" declared; a case-insensitive one
    // goes through `sqlStringForValueCaseInsensitiveLikeKey` with that pattern upper-cased.
    virtual Ref<BXString> sqlStringForKeyComparisonQualifier(MWKeyComparisonQualifier* qualifier);
    virtual Ref<BXString> sqlStringForConjoinedQualifiers(BXArray* qualifiers);
    virtual Ref<BXString> sqlStringForDisjoinedQualifiers(BXArray* qualifiers);
    // The members' texts joined by `operation`, blank ones skipped, in parentheses when two or
    // more; none when no text remains.
    virtual Ref<BXString> sqlStringForArrayOfQualifiers(BXArray* qualifiers, BXString* operation);
    // "not (inner)"; none when the inner text is none or blank.
    virtual Ref<BXString> sqlStringForNegatedQualifier(MWQualifier* qualifier);
    // The SQL operator of a qualifier's selector; "is" and "is not" for MWNull. Raises
    // BXInternalInconsistencyException for a selector without one.
    virtual Ref<BXString> sqlStringForSelector(BXSelector selector, BXObject* value);
    // A case-insensitive match of the column with the value's SQL, which is in upper case (a
    // pattern upper-cased by BXString::simpleUppercaseString, or `sqlStringForUppercase` of a
    // column's pattern for a key comparison). The abstract class has no
    // upper-case function and raises MWGeneralAdaptorException; a subclass answers its condition,
    // typically "upper(column) like value".
    virtual Ref<BXString> sqlStringForValueCaseInsensitiveLikeKey(BXString* valueSQL, BXString* columnSQL);
    // The SQL of a text upper-cased as a case-insensitive like compares: "upper(text)". A
    // subclass whose database maps fewer letters than the simple mapping names a function of its own.
    virtual Ref<BXString> sqlStringForUppercase(BXString* textSQL);
    // The character that escapes "%", "_" and itself in like patterns: a backslash. A condition
    // whose pattern needed it carries "ESCAPE '\'".
    virtual char16_t likeEscapeCharacter();
    // SQL that turns the text of a column (its SQL given) from a shell pattern into a LIKE pattern
    // escaped with `likeEscapeCharacter`, as `sqlPatternFromShellPattern` turns a constant; NULL
    // stays NULL. The abstract class has no such SQL and raises MWGeneralAdaptorException naming
    // the qualifier's form, so a like between two keys is refused rather than read as LIKE syntax.
    virtual Ref<BXString> sqlPatternForShellPatternColumn(BXString* columnSQL);

    // A shell pattern ("*" any run, "?" one character, backslash for a plain character) in LIKE
    // syntax, a literal "%", "_" or escape character preceded by the escape character. The form
    // without one escapes with the backslash.
    static Ref<BXString> sqlPatternFromShellPattern(const BXString* pattern);
    static Ref<BXString> sqlPatternFromShellPattern(const BXString* pattern, char16_t escapeCharacter);

    // --- Values and bind variables -----------------------------------------------------------------

    // The SQL of a value for the attribute at the name or key path: a placeholder with a bind
    // variable when the class binds it, else `formatValue`. MWNull is always a literal.
    virtual Ref<BXString> sqlStringForValue(BXObject* value, BXString* attributeName);
    // A safe literal: strings through `formatStringValue`, numbers in canonical text, MWNull as
    // "NULL", data and dates through the two hooks below. Raises BXInvalidArgumentException for
    // not-a-number, an infinity or a value without a literal form.
    virtual Ref<BXString> formatValue(BXObject* value, MWAttribute* attribute);
    // The literals of data and dates; the abstract class has none and raises
    // BXInvalidArgumentException naming the attribute. An adaptor's subclass overrides them.
    virtual Ref<BXString> formatDataValue(BXData* value, MWAttribute* attribute);
    virtual Ref<BXString> formatDateValue(BXDate* value, MWAttribute* attribute);
    // 'text' with every single quotation mark doubled. Raises BXInternalInconsistencyException
    // for none.
    static Ref<BXString> formatStringValue(const BXString* string);
    // The string wrapped by a read or write format: "%V" and "%P" stand for the string, "%%" for
    // "%". A blank or missing format leaves the string as it is; another "%" sequence raises
    // BXInvalidArgumentException.
    static Ref<BXString> formatSQLString(const BXString* string, const BXString* format);

    // Whether values are bound where the class wants it; first read from the user default
    // "MWAdaptorUseBindVariables" (absent: yes).
    static bool useBindVariables();
    static void setUseBindVariables(bool flag);
    // No in the abstract class, which writes literals; a subclass answers yes for what it binds.
    virtual bool shouldUseBindVariableForAttribute(MWAttribute* attribute);
    // No in the abstract class; yes for values that can only be bound, whatever the switch says.
    virtual bool mustUseBindVariableForAttribute(MWAttribute* attribute);
    // A new bind-variable dictionary with the five keys above. Must be supplied by a subclass:
    // the abstract class raises the must-implement error.
    virtual Ref<BXDictionary> bindVariableDictionaryForAttribute(MWAttribute* attribute, BXObject* value);
    void addBindVariableDictionary(BXDictionary* dictionary);
    // A copy of the bind-variable dictionaries in placeholder order; none when there are none.
    Ref<BXArray> bindVariableDictionaries() const;

    // --- Schema generation (MWSchemaGeneration, MWSchemaGenerationEntityExtras) ---------------
    //
    // The statements that create the tables of a list of entities (and first drop them), their
    // primary-key support (sequences, unless a subclass says otherwise) and their primary- and
    // foreign-key constraints (sql/MWSchemaGeneration.cpp). They are fixed templates filled with
    // the model's table names, column names and external types; names go through
    // `sqlStringForSchemaObjectName`. The operations for the class are virtual members that an
    // adaptor's subclass may change, asked of any expression of the class
    // (`expressionOfClass(adaptor->expressionClass())->schemaCreationScriptForEntities(...)`);
    // every statement they make is a new expression of the receiver's class.
    //
    // Options: a dictionary whose values are read as booleans; a key that is absent takes its
    // default. "dropPrimaryKeySupport" (yes), "dropTables" (yes), "createTables" (yes),
    // "createPrimaryKeySupport" (yes), "primaryKeyConstraints" (yes), "foreignKeyConstraints" (no).

    // The statements of each option that is yes, in the order above. Tables are created in
    // dependency order, each after the tables its foreign keys refer to, and dropped in the
    // reverse order (sql/internal/MWSchemaOrder.h). A foreign-key constraint is made once for
    // the relationships over the same columns between the same tables.
    virtual Ref<BXArray> schemaCreationStatementsForEntities(BXArray* entities, BXDictionary* options);
    // The same statements as one script, each followed by ";" and an empty line.
    virtual Ref<BXString> schemaCreationScriptForEntities(BXArray* entities, BXDictionary* options);
    // Appends the expression's statement followed by ";\n\n".
    virtual void appendExpression(MWSQLExpression* expression, BXMutableString* script);

    // Each operation for one group of entities (one table, or one tree of entities sharing a
    // primary key) answers an array of expressions, possibly empty; its plural form answers the
    // concatenation over the groups in order.
    //
    // "CREATE TABLE table (columns)": the columns of every entity of the group, in order, each
    // once; derived and flattened attributes and attributes without column are left out.
    virtual Ref<BXArray> createTableStatementsForEntityGroup(BXArray* group);
    virtual Ref<BXArray> createTableStatementsForEntityGroups(BXArray* groups);
    // "DROP TABLE table".
    virtual Ref<BXArray> dropTableStatementsForEntityGroup(BXArray* group);
    virtual Ref<BXArray> dropTableStatementsForEntityGroups(BXArray* groups);
    // "ALTER TABLE table ADD PRIMARY KEY (columns)"; nothing for an entity without primary key,
    // or with a key attribute without column.
    virtual Ref<BXArray> primaryKeyConstraintStatementsForEntityGroup(BXArray* group);
    virtual Ref<BXArray> primaryKeyConstraintStatementsForEntityGroups(BXArray* groups);
    // "create sequence ROOT_SEQ" and "drop sequence ROOT_SEQ", ROOT the first entity's
    // `primaryKeyRootName`.
    virtual Ref<BXArray> primaryKeySupportStatementsForEntityGroup(BXArray* group);
    virtual Ref<BXArray> primaryKeySupportStatementsForEntityGroups(BXArray* groups);
    virtual Ref<BXArray> dropPrimaryKeySupportStatementsForEntityGroup(BXArray* group);
    virtual Ref<BXArray> dropPrimaryKeySupportStatementsForEntityGroups(BXArray* groups);
    // At most one constraint: for a to-one relationship whose inverse is to-many, within one
    // model, whose joins reach every primary-key column of the destination.
    virtual Ref<BXArray> foreignKeyConstraintStatementsForRelationship(MWRelationship* relationship);
    // Entities with an external name and a column (`hasRealAttributes`), grouped by table; the
    // groups in order of each table's first entity, entities in input order.
    virtual Ref<BXArray> tableEntityGroupsForEntities(BXArray* entities);
    // Entities with an external name and a simple primary key (`hasSimplePrimaryKey`), grouped
    // by the root of their inheritance tree, in order of each root's first appearance.
    virtual Ref<BXArray> primaryKeyEntityGroupsForEntities(BXArray* entities);

    // Building one statement. "TYPE(precision,scale)" with a precision, else "TYPE(width)" with a
    // width, else "TYPE". Raises BXInternalInconsistencyException for an attribute without
    // external type.
    virtual Ref<BXString> columnTypeStringForAttribute(MWAttribute* attribute);
    // The empty string when nulls are allowed, else "NOT NULL".
    virtual Ref<BXString> allowsNullClauseForConstraint(bool allowsNull);
    // Appends "column type null-clause" to the list.
    virtual void addCreateClauseForAttribute(MWAttribute* attribute);
    // "ALTER TABLE source ADD CONSTRAINT source_relationship_FK FOREIGN KEY (columns) REFERENCES
    // destination (columns)". Raises BXInvalidArgumentException when the destination entity is
    // in another model.
    virtual void prepareConstraintStatementForRelationship(MWRelationship* relationship, BXArray* sourceColumns,
                                                           BXArray* destinationColumns);
    // `appendExpression` for an expression that is present.
    void _appendExpression(MWSQLExpression* expression, BXMutableString* script);

    // --- End of schema generation ----------------------------------------------------------------

    // === For the other parts of the access layer (not for applications) ======================

    // The alias of a relationship path, made (with those of its prefixes) on first use.
    Ref<BXString> _aliasForRelationshipPath(BXString* path);
    // "alias.column" with aliases, the column alone without; the path gets its alias either way.
    Ref<BXString> _aliasForRelatedAttribute(MWAttribute* attribute, BXString* path);
    // The path with flattened relationships replaced by their definitions, from `entity`.
    Ref<BXString> _flattenRelPath(BXString* path, MWEntity* entity);
    // The destination of the path's last relationship from `origin`; `origin` for the empty path.
    MWEntity* _entityForRelationshipPath(BXString* path, MWEntity* origin);
    MWEntity* _rootEntityForExpression();
    // The entity's attribute at a key path (`attributeForPath`), kept for the next ask of the same path.
    MWAttribute* _attributeForKeyPath(BXString* keyPath);
    // "*" when the semantic is the full outer join or `matchSemantic`, else the empty string.
    Ref<BXString> _sqlStringForJoinSemantic(MWJoinSemantic semantic, MWJoinSemantic matchSemantic);

private:
    // The condition followed by "ESCAPE" and the escape character as a literal.
    static Ref<BXString> withEscapeClause(BXString* condition, BXString* escapeText);
    // The entity's table and column names as this class writes them (sql/internal/MWSQLEntityNames.h),
    // none for no entity. Those of the expression's own entity are held for the next ask.
    const internal::MWSQLClassNames* namesOf(MWEntity* entity);
    // Adds the column list of a SELECT of the attributes, the one kept for the array when there
    // is one.
    void addSelectList(BXArray* attributes);
    // The column of an attribute of the entity as this class writes it, or none.
    const internal::MWSQLColumnNames* keptColumnOf(MWAttribute* attribute);

    Ref<BXMutableDictionary> _aliasesByRelationshipPath;  // made on first use
    Ref<MWEntity> _entity;
    Ref<BXMutableString> _listString;
    Ref<BXMutableString> _valueListString;
    Ref<BXString> _whereClauseString;
    Ref<BXMutableString> _joinClauseString;
    // With join syntax: " LEFT OUTER JOIN T1 t1 ON ..." for every joined path, in alias order.
    std::string _joinedTables;
    Ref<BXMutableString> _orderByString;
    Ref<BXMutableArray> _bindings;  // none until the first bind variable
    // The relationship-path prefixes in force while attribute paths are rendered, the innermost
    // last; empty while none is (the prefix is then the empty path).
    std::vector<std::string> _contextStack;
    Ref<BXString> _statement;
    bool _useAliases = false;
    // The attribute of the key path last looked up: a condition asks for its column, its read
    // format and its value's attribute by the same key.
    std::string _lastKeyPath;
    MWAttribute* _lastKeyAttribute = nullptr;
    size_t _lastKeyPosition = 0;  // the attribute's position in the entity's names, for its column
    // The names of `_entity` last asked for, and the entity's names object they belong to; while
    // `_namesHeld` (a SELECT being prepared, during which the entity cannot be edited) they are
    // taken without asking the entity again.
    Ref<internal::MWSQLEntityNames> _entityNames;
    const internal::MWSQLClassNames* _entityClassNames = nullptr;
    bool _namesHeld = false;
};

#endif

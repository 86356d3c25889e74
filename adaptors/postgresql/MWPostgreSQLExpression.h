// MWPostgreSQLExpression.h - the SQL expression class of the PostgreSQL adaptor.
//
// Statements keep the abstract class's templates; what changes is what PostgreSQL needs:
//
// - every value is bound as a numbered parameter "$1", "$2", ... in statement order (a write
//   format that names its value twice uses the same number twice), a NULL to insert included,
//   so a statement's text depends only on its shape and is prepared once per connection; with
//   bind variables switched off, values are PostgreSQL literals: 'text' with quotes doubled,
//   numbers, '\x...'::bytea for data and, for dates, text in the attribute's server zone
//   without a cast, so that it takes the type of the column it meets (MWPostgreSQLValues.h);
// - a number in a condition is bound with its own type ("$1::int8", "::float8", "::numeric"), so
//   that it compares by value with a column of another number type; a number written into a
//   column takes the column's type, so that what the column cannot hold is refused;
// - a locking select ends with "FOR UPDATE": the rows stay locked until the transaction ends;
// - a case-insensitive match is "upper(column) LIKE pattern", the pattern upper-cased by the
//   simple mapping; the server's upper() maps the letters its locale (LC_CTYPE) knows, only ASCII
//   in the C locale; a like between two keys turns the right column's shell pattern into LIKE
//   syntax in SQL (`sqlPatternForShellPatternColumn`);
// - ascending orderings put NULL first and descending ones last ("NULLS FIRST", "NULLS LAST"),
//   as the in-memory sort orderings do, so a fetch sorts the same on the server and in memory;
// - schema: the types are PostgreSQL's (a width only for character types, a precision only for
//   numeric); tables are dropped with "DROP TABLE IF EXISTS ... CASCADE", so a script runs on a
//   database that lacks some of them; primary-key support is a sequence ROOT_SEQ per
//   primary-key root entity ("CREATE SEQUENCE", "DROP SEQUENCE IF EXISTS"); primary- and
//   foreign-key constraints are the abstract class's ALTER TABLE statements, a foreign key's
//   name quoted so that it keeps its case.
#ifndef ADAPTORS_POSTGRESQL_MWPOSTGRESQLEXPRESSION_H
#define ADAPTORS_POSTGRESQL_MWPOSTGRESQLEXPRESSION_H

#include "sql/MWSQLExpression.h"

class MWPostgreSQLExpression : public MWSQLExpression {
    BX_CLASS(MWPostgreSQLExpression, MWSQLExpression)

    // The sequence that keys an entity's rows: its primary-key root name followed by "_SEQ".
    static Ref<BXString> sequenceName(MWEntity* entity);

    // Joins in the table list ("LEFT OUTER JOIN ... ON ..."): PostgreSQL reads no "*=".
    bool usesJoinSyntax() override { return true; }
    Ref<BXString> lockClause() override;
    Ref<BXString> assembleSelectStatementWithAttributes(BXArray* attributes, bool lock, MWQualifier* qualifier,
                                                        BXArray* fetchOrder, BXString* selectString,
                                                        BXString* columnList, BXString* tableList,
                                                        BXString* whereClause, BXString* joinClause,
                                                        BXString* orderByClause, BXString* lockClause) override;
    void addOrderByAttributeOrdering(MWSortOrdering* sortOrdering) override;
    void addInsertListAttribute(MWAttribute* attribute, BXObject* value) override;
    void addUpdateListAttribute(MWAttribute* attribute, BXObject* value) override;
    Ref<BXString> sqlStringForValue(BXObject* value, BXString* attributeName) override;

    bool shouldUseBindVariableForAttribute(MWAttribute* attribute) override;
    Ref<BXDictionary> bindVariableDictionaryForAttribute(MWAttribute* attribute, BXObject* value) override;
    Ref<BXString> formatDataValue(BXData* value, MWAttribute* attribute) override;
    Ref<BXString> formatDateValue(BXDate* value, MWAttribute* attribute) override;
    Ref<BXString> sqlStringForValueCaseInsensitiveLikeKey(BXString* valueSQL, BXString* columnSQL) override;
    Ref<BXString> sqlPatternForShellPatternColumn(BXString* columnSQL) override;

    Ref<BXString> columnTypeStringForAttribute(MWAttribute* attribute) override;
    // The abstract class's ALTER TABLE ... ADD CONSTRAINT, the constraint's name quoted.
    void prepareConstraintStatementForRelationship(MWRelationship* relationship, BXArray* sourceColumns,
                                                   BXArray* destinationColumns) override;
    Ref<BXArray> dropTableStatementsForEntityGroup(BXArray* group) override;
    Ref<BXArray> primaryKeySupportStatementsForEntityGroup(BXArray* group) override;
    Ref<BXArray> dropPrimaryKeySupportStatementsForEntityGroup(BXArray* group) override;

private:
    int _bindCount = 0;
    bool _writingRow = false;  // the values bound are a row's, not a condition's
};

#endif

// MWSQLiteExpression.h - the SQL expression class of the SQLite adaptor.
//
// Statements keep the abstract class's templates; what changes is what SQLite needs:
//
// - every value is bound, MWNull included (as "?N" placeholders numbered in statement order, so
//   a write format that names its value twice binds it once), so a statement's text depends
//   only on its shape and is prepared once (MWSQLiteConnection); with bind variables switched
//   off, values are SQLite literals: 'text' with quotes doubled, numbers, X'hex' for data and
//   the kept text of a date (MWSQLiteValues.h);
// - SQLite has no row locks: a locking select has no lock clause (`lockClause` is empty) and is
//   protected instead by the write transaction that every transaction of the adaptor is
//   (BEGIN IMMEDIATE), which keeps every other writer out until it ends;
// - a date column compared with a date or another date column compares instants
//   (`sqlStringForKeyValueQualifier`);
// - a case-insensitive match is "mw_upper(column) LIKE pattern", the pattern in upper case by the
//   simple mapping, which the connection's mw_upper() uses too (SQLite's upper() maps only
//   ASCII); LIKE itself matches case (the connection sets case_sensitive_like);
// - schema: SQLite cannot add constraints to a table, so the primary key ("PRIMARY KEY (...)"),
//   when the option "primaryKeyConstraints" is yes, and the foreign keys ("CONSTRAINT name
//   FOREIGN KEY (...) REFERENCES table (...)"), when "foreignKeyConstraints" is yes, are clauses
//   of CREATE TABLE, and the separate constraint statements are none. A single INTEGER primary
//   key so becomes the table's rowid. Primary-key support is a table ROOT_SEQ of one row
//   holding the next key (NEXT_KEY), started after the largest key the table holds; dropping
//   tables and key tables tolerates their absence (IF EXISTS).
#ifndef ADAPTORS_SQLITE_MWSQLITEEXPRESSION_H
#define ADAPTORS_SQLITE_MWSQLITEEXPRESSION_H

#include "sql/MWSQLExpression.h"

class MWSQLiteExpression : public MWSQLExpression {
    BX_CLASS(MWSQLiteExpression, MWSQLExpression)

    // The name of the key table of an entity: its primary-key root name followed by "_SEQ".
    static Ref<BXString> primaryKeyTableName(MWEntity* entity);

    // Joins in the table list ("LEFT OUTER JOIN ... ON ..."): SQLite reads no "*=".
    bool usesJoinSyntax() override { return true; }
    // Empty: the write transaction is the lock.
    Ref<BXString> lockClause() override;

    Ref<BXString> sqlStringForValue(BXObject* value, BXString* attributeName) override;
    bool shouldUseBindVariableForAttribute(MWAttribute* attribute) override;
    Ref<BXDictionary> bindVariableDictionaryForAttribute(MWAttribute* attribute, BXObject* value) override;
    Ref<BXString> formatDataValue(BXData* value, MWAttribute* attribute) override;
    Ref<BXString> formatDateValue(BXDate* value, MWAttribute* attribute) override;
    Ref<BXString> sqlStringForValueCaseInsensitiveLikeKey(BXString* valueSQL, BXString* columnSQL) override;
    // "mw_upper(text)" (MWSQLiteFunctions.h): SQLite's upper() maps only ASCII.
    Ref<BXString> sqlStringForUppercase(BXString* textSQL) override;
    // "mw_like_pattern(column, '\')" (MWSQLiteFunctions.h).
    Ref<BXString> sqlPatternForShellPatternColumn(BXString* columnSQL) override;
    // A date column compared with a date, or with another date column, compares instants
    // ("mw_instant(column, 'zone') < ?N", the value's microseconds since the reference date
    // bound; MWSQLiteFunctions.h), so that one instant kept in two time zones, or written in
    // another form by another program, is equal; every other condition is the abstract class's.
    Ref<BXString> sqlStringForKeyValueQualifier(MWKeyValueQualifier* qualifier) override;
    Ref<BXString> sqlStringForKeyComparisonQualifier(MWKeyComparisonQualifier* qualifier) override;

    Ref<BXArray> schemaCreationStatementsForEntities(BXArray* entities, BXDictionary* options) override;
    Ref<BXArray> createTableStatementsForEntityGroup(BXArray* group) override;
    Ref<BXArray> dropTableStatementsForEntityGroup(BXArray* group) override;
    // None: the key is a clause of CREATE TABLE.
    Ref<BXArray> primaryKeyConstraintStatementsForEntityGroup(BXArray* group) override;
    Ref<BXArray> primaryKeySupportStatementsForEntityGroup(BXArray* group) override;
    Ref<BXArray> dropPrimaryKeySupportStatementsForEntityGroup(BXArray* group) override;
    // The clause "CONSTRAINT name FOREIGN KEY (columns) REFERENCES table (columns)" of CREATE TABLE.
    void prepareConstraintStatementForRelationship(MWRelationship* relationship, BXArray* sourceColumns,
                                                   BXArray* destinationColumns) override;

private:
    // The date attribute at a key that reaches a column, or none.
    MWAttribute* dateAttributeForKey(BXString* key);
    Ref<BXString> instantOfDateColumn(BXString* key, MWAttribute* attribute);
    // The foreign-key clauses of a table's entities, each pair of column lists once.
    void addForeignKeyClauses(BXArray* group, std::string& clauses);

    int _bindCount = 0;
    // The options of the schema being generated; none outside `schemaCreationStatementsForEntities`.
    Ref<BXDictionary> _schemaOptions;
};

#endif

// MWQualifierSQLGeneration.h - the SQL condition of every qualifier kind.
//
// The control layer's qualifiers know nothing of SQL; the access layer renders them through the
// visitor the control layer offers (MWQualifierVisitor). Each kind hands itself to the matching
// member of the expression, so that an adaptor's expression subclass changes the SQL of any kind:
//
//   key-value qualifier       sqlStringForKeyValueQualifier
//   key comparison            sqlStringForKeyComparisonQualifier
//   and / or                  sqlStringForConjoinedQualifiers / sqlStringForDisjoinedQualifiers
//   not                       sqlStringForNegatedQualifier
//   any other kind            its own "sqlStringForSQLExpression:", registered for calls by name
//
// "sqlStringForSQLExpression:" is registered on MWQualifier for calls by name; a qualifier class
// of this library that renders itself (qualifiers given as SQL text) registers its own.
#ifndef SQL_MWQUALIFIERSQLGENERATION_H
#define SQL_MWQUALIFIERSQLGENERATION_H

#include "access/MWAccessExport.h"
#include "plinth/BXString.h"

class MWQualifier;
class MWSQLExpression;

// The condition's SQL text for the expression; none when the qualifier gives no condition (an
// empty conjunction, say). A qualifier kind without SQL raises the must-implement error.
MWACCESS_EXPORT Ref<BXString> sqlStringForSQLExpression(MWQualifier* qualifier, MWSQLExpression* expression);

#endif

// MWSQLExtras.h - the plain text of strings, numbers and data for adaptors writing SQL.
//
// `sqlString` (operation groups MWSQLExtras on strings and numbers, MWSQLFormatting on data) is
// the text of a value as a concrete adaptor may put it into its own literal syntax. It is NOT a
// literal: a string answers itself, unquoted and unescaped, so pasting it into a statement is an
// injection. Literals come from MWSQLExpression::formatValue and formatStringValue. The operations
// are registered for calls by name on BXString, BXNumber and BXData.
#ifndef SQL_MWSQLEXTRAS_H
#define SQL_MWSQLEXTRAS_H

#include "access/MWAccessExport.h"
#include "plinth/BXString.h"

class BXData;
class BXNumber;

// The string itself.
MWACCESS_EXPORT Ref<BXString> sqlString(const BXString* string);
// Its stringValue.
MWACCESS_EXPORT Ref<BXString> sqlString(const BXNumber* number);
// Its hexString.
MWACCESS_EXPORT Ref<BXString> sqlString(const BXData* data);
// Two upper-case hexadecimal digits per byte, high half first, no prefix: 0x0A 0xFF is "0AFF".
MWACCESS_EXPORT Ref<BXString> hexString(const BXData* data);

#endif

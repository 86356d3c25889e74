// MWDatabaseNameConversion.h - converting between database names and model names.
//
// Two operations that the access layer adds to strings (class operations
// "nameForExternalName:separatorString:initialCaps:" and
// "externalNameForInternalName:separatorString:useAllCaps:" on BXString, registered by the
// library). Model editors and `beautifyName` use them to turn EMP_NAME into empName or
// EmpName, and back.
#ifndef MODEL_MWDATABASENAMECONVERSION_H
#define MODEL_MWDATABASENAMECONVERSION_H

#include "access/MWAccessExport.h"
#include "plinth/BXString.h"

// A name that mixes upper and lower case and holds no "_" is answered unchanged. Otherwise the
// name is split at the separator, empty pieces are dropped, each piece is capitalised (first
// letter upper case, the rest lower case) and the pieces are joined; the first piece is all in
// lower case unless initial capitals are wanted.
MWACCESS_EXPORT Ref<BXString> nameForExternalName(const BXString* name, const BXString* separator, bool initialCaps);
// The separator inserted at each change from lower to upper case, then all in upper case when
// asked, else all in lower case: empName gives EMP_NAME or emp_name.
MWACCESS_EXPORT Ref<BXString> externalNameForInternalName(const BXString* name, const BXString* separator, bool useAllCaps);

#endif

// MWQualifierKeyPrefix.h - a qualifier written for a path's destination, rooted at its source.
//
// A relationship's auxiliary qualifier names keys of the relationship's destination. When a
// statement joins the relationship along a path, the same condition on the root entity names
// each key behind that path ("status" along "department" is "department.status").
#ifndef SQL_INTERNAL_MWQUALIFIERKEYPREFIX_H
#define SQL_INTERNAL_MWQUALIFIERKEYPREFIX_H

#ifndef MW_INSIDE_MWACCESS
#error "sql/internal/MWQualifierKeyPrefix.h is internal to MWAccess"
#endif

#include "plinth/BXObject.h"

class BXString;
class MWQualifier;

namespace internal {

// A new qualifier with "path." in front of every key; the qualifier itself for an empty path.
// Raises BXInvalidArgumentException for a qualifier kind whose keys it cannot reach (a
// qualifier given as SQL text).
Ref<MWQualifier> MWQualifierWithKeysPrefixed(MWQualifier* qualifier, const BXString* path);

}  // namespace internal

#endif

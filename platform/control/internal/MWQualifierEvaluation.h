// MWQualifierEvaluation.h - the SQL meaning of one comparison, computed in memory.
//
// Shared by the key-value and key-comparison qualifiers and by the operator selectors that are
// registered on every object for calls by name.
#ifndef CONTROL_INTERNAL_MWQUALIFIEREVALUATION_H
#define CONTROL_INTERNAL_MWQUALIFIEREVALUATION_H

#ifndef MW_INSIDE_MWCONTROL
#error "control/internal/MWQualifierEvaluation.h is internal to MWControl"
#endif

#include "control/MWQualifier.h"

namespace internal {

// The value a qualifier reads at `keyPath` of `object`; null (none or MWNull) comes back as
// MWNull, so that the result is never none.
Ref<BXObject> MWQualifierValueAtKeyPath(BXObject* object, const BXString* keyPath);

// The truth value of `left <operator> right`:
// - `right` is a constant (a key-value qualifier): "= nil" is true exactly for null, "!= nil"
//   exactly for a non-null value;
// - otherwise any null operand makes the comparison unknown, as in SQL;
// - equality is isEqual (numbers by value across types; strings exactly), ordering is compare
//   (strings by code point), which raises BXInvalidArgumentException for values without a
//   common order; a decimal number and a double compare as doubles, as a database compares a
//   numeric literal with a floating-point column;
// - like matches the shell pattern (MWShellPattern.h), case-insensitive like in upper case;
// - a left value that is an array (a key path through a to-many relationship) holds when the
//   comparison holds for any element (nested arrays likewise); an empty array gives false;
// - any other selector is sent to the left value with the right one and answers a boolean.
MWTruthValue MWCompareForQualifier(BXObject* left, MWQualifierOperatorKind kind, BXSelector selector,
                                   BXObject* right, bool rightIsConstant);

}  // namespace internal

#endif

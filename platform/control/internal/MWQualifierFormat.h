// MWQualifierFormat.h - reading and writing the text form of qualifiers.
//
// The parser behind `MWQualifier::qualifierWithQualifierFormat` and the value and key printers
// behind `description`. The two are kept side by side because every rule of one has its mirror
// in the other: whatever the printer writes, the parser reads back to an equal value.
#ifndef CONTROL_INTERNAL_MWQUALIFIERFORMAT_H
#define CONTROL_INTERNAL_MWQUALIFIERFORMAT_H

#ifndef MW_INSIDE_MWCONTROL
#error "control/internal/MWQualifierFormat.h is internal to MWControl"
#endif

#include "plinth/BXObject.h"

#include <string>
#include <string_view>

class BXArray;
class MWQualifier;

namespace internal {

// Parses `text`, feeding the directives from `arguments` (none: no arguments). Blank text
// answers none; errors raise BXParseErrorException with the position of the error.
Ref<MWQualifier> MWParseQualifierFormat(std::string_view text, const BXArray* arguments);

// Appends a value as a literal: strings quoted with their quotes, backslashes and percent signs
// escaped, numbers in a form that reads back to the same value (decimal numbers in their exact
// digits), MWNull as nil, booleans as true
// and false. Other objects have no literal and are written as the quoted text of their
// description (they read back as strings).
void MWAppendQualifierValue(std::string& out, const BXObject* value);

}  // namespace internal

#endif

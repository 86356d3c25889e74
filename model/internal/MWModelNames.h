// MWModelNames.h - character rules of model names, and names that become file names.
//
// Entity, attribute and relationship names share one set of character rules (which characters
// may start a name, which may follow). Entity and stored-procedure names also name files in a
// model directory, so a name that could leave the directory or name no file is refused there.
#ifndef MODEL_INTERNAL_MWMODELNAMES_H
#define MODEL_INTERNAL_MWMODELNAMES_H

#ifndef MW_INSIDE_MWACCESS
#error "model/internal/MWModelNames.h is internal to MWAccess"
#endif

#include "plinth/BXString.h"

#include <string_view>

namespace internal {

enum class MWNameCheck { Valid, Empty, BadInitialCharacter, BadCharacter };

// Not a control character, not white space, and not ASCII punctuation other than "#", "@"
// and "_".
bool MWIsIdentifierStartingCharacter(char32_t c);
// A starting character or "$".
bool MWIsIdentifierCharacter(char32_t c);
MWNameCheck MWCheckNameCharacters(const BXString* name);

// True when the name can name a file inside a model directory: not empty, not "." or "..",
// and without "/" or NUL.
bool MWIsSafeFileName(const BXString* name);
// Raises BXInvalidArgumentException for a name that fails MWIsSafeFileName; `kind` is
// "entity" or "stored procedure".
void MWCheckSafeFileName(std::string_view kind, const BXString* name);

}  // namespace internal

#endif

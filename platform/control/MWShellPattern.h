// MWShellPattern.h - the shell-style patterns of "like" qualifiers, read and matched.
//
// A pattern is text in which "*" stands for any run of characters (also none) and "?" for
// exactly one character; a backslash makes the character after it plain ("\*" is a star), and a
// backslash at the very end stands for itself. Every other character, brackets included, is
// plain. The SQL layer translates patterns into LIKE syntax through the same reader, so that a
// pattern selects the same rows in the database as it selects objects in memory.
#ifndef CONTROL_MWSHELLPATTERN_H
#define CONTROL_MWSHELLPATTERN_H

#include "control/MWControlExport.h"

#include <cstddef>
#include <string_view>

class BXString;

namespace internal {

// Reads the character at `index` of `pattern` and moves `index` past it (and past the backslash
// that made it plain). `isPatternCharacter` tells whether it is a wildcard. Answers 0, with
// `index` left at the end, when the pattern is used up.
MWCONTROL_EXPORT char32_t MWFNextCharacterInPattern(std::u32string_view pattern, size_t& index, bool& isPatternCharacter);

}  // namespace internal

// Whether the whole of `text` matches `pattern`; with `caseInsensitive` both are compared in
// upper case by the simple mapping (BXString::simpleUppercaseString), as the SQL layer compares
// upper(column) with the pattern upper-cased so.
MWCONTROL_EXPORT bool MWShellPatternMatches(const BXString* text, const BXString* pattern, bool caseInsensitive);

#endif

// MWSQLText.h - the one test of whether a piece of SQL text says anything.
//
// A qualifier whose SQL is only blanks and line ends gives no condition: conjunctions drop it, a
// negation of it is none, and an UPDATE or DELETE refuses it. A read or write format of only such
// characters wraps nothing.
#ifndef SQL_INTERNAL_MWSQLTEXT_H
#define SQL_INTERNAL_MWSQLTEXT_H

#ifndef MW_INSIDE_MWACCESS
#error "sql/internal/MWSQLText.h is internal to MWAccess"
#endif

#include "plinth/BXString.h"

#include <string_view>

namespace internal {

// Whether the text is none, empty, or only blanks, tabs and line ends.
inline bool MWIsBlankSQLText(const BXString* text) {
    return !text || text->view().find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace internal

#endif

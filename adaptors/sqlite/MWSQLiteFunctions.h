// MWSQLiteFunctions.h - the SQL functions each connection registers, so that a qualifier selects
// in SQL the rows it selects in memory.
//
//   mw_upper(text)                 each character upper-cased by Unicode's simple mapping
//                                  (BXString::simpleUppercaseString), as a case-insensitive like
//                                  compares in memory, where SQLite's upper() maps only ASCII
//                                  (SQLite's own stays, for the index expressions and views of
//                                  other programs)
//   mw_like_pattern(text, escape)  a column's shell pattern ("*", "?", a backslash for a plain
//                                  character) as a LIKE pattern escaped with `escape`, for a like
//                                  between two keys
//   mw_instant(value, zone)        the instant a date column's value stands for, in microseconds
//                                  since the reference date, whatever form its text has (text
//                                  without a zone read in the named zone, as a fetch reads it); a
//                                  text that is no date raises, as its fetch does
//
// All three are deterministic; NULL gives NULL.
#ifndef ADAPTORS_SQLITE_MWSQLITEFUNCTIONS_H
#define ADAPTORS_SQLITE_MWSQLITEFUNCTIONS_H

#include <sqlite3.h>

namespace mwsqlite {

// Registers the functions on the connection; raises naming the function that SQLite refused.
void registerFunctions(sqlite3* db);

}  // namespace mwsqlite

#endif

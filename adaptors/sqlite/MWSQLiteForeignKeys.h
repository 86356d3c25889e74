// MWSQLiteForeignKeys.h - naming the foreign keys a refused change may have broken.
//
// SQLite reports a broken foreign key only as "FOREIGN KEY constraint failed". The adaptor adds
// the names of the constraints that can have failed: those of the changed table for an insert or
// an update, those of the tables that refer to it for a delete. A constraint is named as its
// CREATE TABLE names it ("CONSTRAINT EMPLOYEE_department_FK FOREIGN KEY ..."), else by what it
// joins ("EMPLOYEE (DEPT_ID) REFERENCES DEPARTMENT").
#ifndef ADAPTORS_SQLITE_MWSQLITEFOREIGNKEYS_H
#define ADAPTORS_SQLITE_MWSQLITEFOREIGNKEYS_H

#include <string>
#include <string_view>

class MWSQLiteConnection;

namespace mwsqlite {

// The names, separated by ", ", of the foreign keys of `table` (`referringToTable` no) or of
// the foreign keys of other tables that refer to it (yes).
std::string foreignKeyNames(MWSQLiteConnection& connection, std::string_view table, bool referringToTable);

}  // namespace mwsqlite

#endif

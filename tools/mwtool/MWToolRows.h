// MWToolRows.h - printing fetched rows as a table or as property lists.
#ifndef TOOLS_MWTOOL_MWTOOLROWS_H
#define TOOLS_MWTOOL_MWTOOLROWS_H

#include "plinth/BXArray.h"

#include <iosfwd>

class MWEntity;

// The names of the entity's attributes that its rows hold, in the entity's attribute order; the
// hidden keys a fetch also carries for flattened attributes ("NeededByMWF0") are left out.
Ref<BXArray> MWToolColumnNames(MWEntity* entity);
// A header of the column names, a rule, and one line per row with each column padded to its
// widest value.
void MWToolPrintTable(std::ostream& out, BXArray* rows, BXArray* columns);
// One property list per row: attribute name -> the value's text, or its data; the attributes
// that are NULL are left out.
void MWToolPrintPropertyLists(std::ostream& out, BXArray* rows, BXArray* columns);

#endif

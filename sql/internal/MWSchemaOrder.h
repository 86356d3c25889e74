// MWSchemaOrder.h - the order in which schema statements write the tables of a list of entities.
//
// A table that refers to another through a foreign key is created after it and dropped before
// it, so that a script with foreign-key constraints runs on a database that checks them.
#ifndef SQL_INTERNAL_MWSCHEMAORDER_H
#define SQL_INTERNAL_MWSCHEMAORDER_H

#ifndef MW_INSIDE_MWACCESS
#error "sql/internal/MWSchemaOrder.h is internal to MWAccess"
#endif

#include "plinth/BXArray.h"

namespace internal {

// The entities, each once, every entity after the entities its table refers to: the
// destinations, among `entities`, of its simple to-one relationships whose joins end at the
// destination's whole primary key in another table (the foreign key sits in this entity's
// table). Otherwise the input order is kept; a cycle of references is broken where it is met
// first.
Ref<BXArray> MWEntitiesInDependencyOrder(const BXArray* entities);

}  // namespace internal

#endif

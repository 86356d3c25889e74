// MWObjectSnapshots.h - an object's property values as a dictionary, and back; copying objects
// between editing contexts.
//
// A snapshot maps every property key of the object's class description to its value (MWNull
// for none), read and written with stored key-value access. To-many values are kept as
// immutable shallow copies, so that a later change of the relationship's array cannot reach
// the snapshot; an unfired array fault is kept as its lazy copy and is not loaded.
#ifndef CONTROL_INTERNAL_MWOBJECTSNAPSHOTS_H
#define CONTROL_INTERNAL_MWOBJECTSNAPSHOTS_H

#ifndef MW_INSIDE_MWCONTROL
#error "control/internal/MWObjectSnapshots.h is internal to MWControl"
#endif

#include "plinth/BXObject.h"

class BXDictionary;
class MWEditingContext;

namespace internal {

// Reading fires the object's fault.
Ref<BXDictionary> MWSnapshotOfObject(BXObject* object);
// Writes every value of the snapshot into the object; to-many values become mutable arrays.
void MWApplySnapshot(BXObject* object, BXDictionary* snapshot);
// True when the two snapshots hold the same values (arrays that are the same object, or hold
// the same objects, are the same).
bool MWSnapshotsEqual(BXDictionary* a, BXDictionary* b);
// The keys whose values differ between `committed` and `current`, with their current values.
Ref<BXDictionary> MWChangesFromSnapshot(BXDictionary* committed, BXDictionary* current);

// Writes the properties of `from` (an object of `fromContext`) into `to` (of `toContext`):
// attributes as they are, related objects as the objects of `toContext` registered under the
// same global identifiers (faults made through `toContext` when it has none yet).
void MWCopyProperties(BXObject* from, MWEditingContext* fromContext, BXObject* to, MWEditingContext* toContext);

}  // namespace internal

#endif

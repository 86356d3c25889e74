// MWCheapCopyArray.h - to-many relationship arrays whose copies cost nothing until they change.
//
// An editing context snapshots every to-many array of an object it changes, and the access
// layer copies them again when it records changes. These arrays make that cheap:
//
// - MWCheapCopyMutableArray is the array a to-many relationship holds. `shallowCopy` (and
//   `copy`) answers an immutable MWCheapCopyArray of its contents and keeps it: as long as the
//   array holds the same objects, every further copy is that same array. The access layer hands
//   it a lazy copy made before the contents were loaded (`_setCopy`).
// - MWCheapCopyArray is the immutable copy. `_mutableCopyFromSnapshot` turns it back into a
//   mutable array whose first copy is this one (reverting an object to its snapshot).
//
// Faults of arrays (a to-many relationship not yet fetched) are these classes with a fault
// handler (MWFault.h): the first operation that reaches the elements fires the fault, which
// fills the array in place. An unfired array describes itself through its handler without
// loading.
#ifndef CONTROL_MWCHEAPCOPYARRAY_H
#define CONTROL_MWCHEAPCOPYARRAY_H

#include "control/MWControlExport.h"
#include "control/MWFault.h"
#include "plinth/BXArray.h"
#include "plinth/BXWeak.h"

class MWCheapCopyMutableArray;

class MWCONTROL_EXPORT MWCheapCopyArray : public BXArray, public MWFaultable {
    BX_CLASS(MWCheapCopyArray, BXArray)

    using BXArray::BXArray;

    // Replaces the contents with those of `array` (none empties it); answers this array.
    MWCheapCopyArray* initWithArray(const BXArray* array);

    Ref<BXArray> shallowCopy() const { return Ref<BXArray>(const_cast<MWCheapCopyArray*>(this)); }
    Ref<BXObject> mutableCopy() const override;
    Ref<BXString> description() const override;

    // === For the layers above the control layer (not for applications) =======================

    Ref<MWCheapCopyMutableArray> _mutableCopyFromSnapshot() const;

protected:
    void faultStateChanged(bool isFault) override { _loadsOnFirstUse = isFault; }
    void loadContents() const override;
};

class MWCONTROL_EXPORT MWCheapCopyMutableArray : public BXMutableArray, public MWFaultable {
    BX_CLASS(MWCheapCopyMutableArray, BXMutableArray)

    using BXMutableArray::BXMutableArray;

    // The kept copy while it holds the same objects in the same order, else a new one, kept.
    // An unfired fault answers a copy that is a fault itself and loads this array when it is
    // used; while that copy lives, every further shallow copy is the same one.
    Ref<BXArray> shallowCopy() const;

    Ref<BXObject> copy() const override { return shallowCopy(); }
    Ref<BXString> description() const override;

    // === For the layers above the control layer (not for applications) =======================

    // Hands the array the copy to answer from now on (none forgets it).
    void _setCopy(BXArray* copy) { _copy = copy; }

protected:
    void faultStateChanged(bool isFault) override { _loadsOnFirstUse = isFault; }
    void loadContents() const override;

private:
    mutable Ref<BXArray> _copy;
    // The copy handed out while this array is an unfired fault; held weakly, since the copy
    // holds this array until it loads.
    mutable BXWeak<MWCheapCopyArray> _lazyCopy;
};

#endif

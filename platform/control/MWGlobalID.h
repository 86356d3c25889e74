// MWGlobalID.h - the identity of an object in the object graph, independent of its address.
//
// Every object an editing context holds is registered under a global identifier: a key-based
// one (MWKeyGlobalID.h) for a row that exists in a store, a temporary one
// (MWTemporaryGlobalID.h) for an object inserted but not yet saved. Identifiers are immutable
// values: equal identifiers have equal hashes, so they serve as keys of BXDictionary and, with
// BXObjectHash and BXObjectEqual, of std:: containers. The hash is computed once, when the
// identifier is made, and kept in it: registries read it on every look-up.
#ifndef CONTROL_MWGLOBALID_H
#define CONTROL_MWGLOBALID_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

class MWCONTROL_EXPORT MWGlobalID : public BXObject {
    BX_CLASS(MWGlobalID, BXObject)

    // True for an object that no store has saved yet.
    virtual bool isTemporary() const { return false; }
    // True when the identifier names the object's exact entity (always, except for a row of an
    // inheritance tree whose sub-entity is still open; see MWKeySubclassGlobalID).
    virtual bool isFinal() const { return true; }

    // Identifiers never change.
    Ref<BXObject> copy() const override { return Ref<BXObject>(const_cast<MWGlobalID*>(this)); }

    // Final, so that a call through an identifier is a plain read of the kept hash.
    size_t hash() const final { return _hash; }

protected:
    MWGlobalID() = default;
    // Set by each subclass's constructor from the parts its equality compares.
    size_t _hash = 0;
};

#endif

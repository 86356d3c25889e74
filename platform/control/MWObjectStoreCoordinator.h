// MWObjectStoreCoordinator.h - the root object store of editing contexts, joining the stores below.
//
// A coordinator stands between editing contexts and the cooperating object stores that answer
// their fetches and saves (the access layer's database contexts). Libraries above the control
// layer keep their own per-coordinator state in its user info; the access layer's model group
// lives there, reached through `modelGroup` and `setModelGroup:`, which it adds to this class.
//
// This is the coordinator's first part: its user info. The object-store operations come with
// editing contexts.
#ifndef CONTROL_MWOBJECTSTORECOORDINATOR_H
#define CONTROL_MWOBJECTSTORECOORDINATOR_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

class BXDictionary;

class MWCONTROL_EXPORT MWObjectStoreCoordinator : public BXObject {
    BX_CLASS(MWObjectStoreCoordinator, BXObject)

    MWObjectStoreCoordinator() = default;
    MWObjectStoreCoordinator* init() { return this; }

    // None until set.
    BXDictionary* userInfo() const { return _userInfo.get(); }
    // Keeps an immutable copy; none clears it.
    void setUserInfo(BXDictionary* userInfo);

private:
    Ref<BXDictionary> _userInfo;
};

#endif

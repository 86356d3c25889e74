// MWObjectStoreCoordinator.cpp - the root object store of editing contexts, joining the stores below.
#include "control/MWObjectStoreCoordinator.h"

#include "plinth/BXDictionary.h"

BX_DEFINE_CLASS(MWObjectStoreCoordinator, BXObject)

void MWObjectStoreCoordinator::setUserInfo(BXDictionary* userInfo) {
    _userInfo = userInfo ? Ref<BXDictionary>(BXCast<BXDictionary>(userInfo->copy().get())) : nullptr;
}

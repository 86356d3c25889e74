// BXNotification.cpp - a named event with the object it concerns and optional details.
#include "plinth/BXNotification.h"

#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

// Builds a notification in one step, with the name copied and the object and details kept as
// given; either of those two may be none.
BX_DEFINE_CLASS(BXNotification, BXObject)

BXNotification::BXNotification(BXString* name, BXObject* object, BXDictionary* userInfo)
    : _object(object), _userInfo(userInfo) {
    // Checked before the copy below, which calls through the pointer.
    if (!name) BXException::raise(BXInvalidArgumentException, "a notification needs a name");
    _name = Ref<BXString>(BXCast<BXString>(name->copy()));
}

// Defined here because the header only forward-declares BXDictionary, which is complete at this
// point.
BXNotification::~BXNotification() = default;

Ref<BXNotification> BXNotification::notificationWithName(BXString* name, BXObject* object, BXDictionary* userInfo) {
    return make<BXNotification>(name, object, userInfo);
}

Ref<BXString> BXNotification::description() const {
    return BXString::stringWithFormat("<%s 0x%x {name = %@; object = %@; userInfo = %@}>", className(), this, _name,
                                      _object, _userInfo);
}

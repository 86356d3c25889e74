// BXNotification.h - a named event with the object it concerns and optional details.
//
// Posted through a BXNotificationCenter. A notification owns its name (a copy), its object and
// its user-info dictionary; it never changes once made.
#ifndef PLINTH_BXNOTIFICATION_H
#define PLINTH_BXNOTIFICATION_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

class BXDictionary;

class PLINTH_EXPORT BXNotification : public BXObject {
    BX_CLASS(BXNotification, BXObject)

    BXNotification() = default;
    // Raises BXInvalidArgumentException when `name` is none.
    BXNotification(BXString* name, BXObject* object, BXDictionary* userInfo = nullptr);
    ~BXNotification() override;

    static Ref<BXNotification> notificationWithName(BXString* name, BXObject* object, BXDictionary* userInfo = nullptr);

    BXString* name() const noexcept { return _name.get(); }
    BXObject* object() const noexcept { return _object.get(); }
    BXDictionary* userInfo() const noexcept { return _userInfo.get(); }

    Ref<BXString> description() const override;

private:
    Ref<BXString> _name;
    Ref<BXObject> _object;
    Ref<BXDictionary> _userInfo;
};

#endif

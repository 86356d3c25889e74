// MWEnterpriseObject.h - the common base of generic records and business classes.
//
// An enterprise object is an object of the object graph that an editing context tracks: a
// generic record, or an instance of an application's own business class. Key-value access
// treats every object alike; this base adds the two things that only graph objects have:
//
// - `willRead()`, called by key-value access before any property is read or written. It is the
//   one place where an object that still stands in for unfetched data (a fault) will load itself,
//   so that a property is never read from an object that has not been filled.
// - `classDescription()`, the description of its properties. A business class answers the one
//   registered for its class; a generic record answers the one it was made with.
//
// Objects are made in two steps, as everywhere: the class's allocation, then
// `initWithEditingContext(...)`, which may answer another object.
#ifndef CONTROL_MWENTERPRISEOBJECT_H
#define CONTROL_MWENTERPRISEOBJECT_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

class MWClassDescription;
class MWEditingContext;
class MWGlobalID;

class MWCONTROL_EXPORT MWEnterpriseObject : public BXObject {
    BX_CLASS(MWEnterpriseObject, BXObject)

    // Initialises an object made for `editingContext` under `globalID` (either may be none).
    // The base keeps nothing and answers the object itself; subclasses that keep the class
    // description or the context override it and call the base.
    virtual MWEnterpriseObject* initWithEditingContext(MWEditingContext* editingContext,
                                                       MWClassDescription* classDescription,
                                                       MWGlobalID* globalID);

    // Called before every property access through key-value access. The base does nothing.
    virtual void willRead() {}

    // The description registered for the object's class (none when there is none).
    virtual Ref<MWClassDescription> classDescription() const;
};

// `willRead()` of an enterprise object; nothing for any other object (and for none).
MWCONTROL_EXPORT void willRead(BXObject* object);

#endif

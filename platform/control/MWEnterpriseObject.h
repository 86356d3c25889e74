// MWEnterpriseObject.h - the common base of generic records and business classes.
//
// An enterprise object is an object of the object graph that an editing context tracks: a
// generic record, or an instance of an application's own business class (MWCustomObject.h for
// classes written in C++). Key-value access treats every object alike; this base adds what only
// graph objects have:
//
// - `willRead()`, called by key-value access before any property is read or written, and by the
//   typed accessors of business classes. An object that still stands for data not loaded yet (a
//   fault, MWFault.h) loads itself there, so that a property is never read from an object that
//   has not been filled.
// - `classDescription()`, the description of its properties. A business class answers the one
//   registered for its class; a generic record answers the one it was made with.
// - `editingContext()`, the context that holds it (none until one records it, and again once
//   the context forgets it or goes away). An object belongs to one context at a time. The
//   context observes the object's changes from its first `willRead()` on: an object announces
//   a change (`willChange`) only after it has been read, as key-value access and the typed
//   accessors of MWCustomObject.h do, so a context pays for observing only the objects used.
//   The context is told of a change through this link, before the object's other observers,
//   and is listed first among them (MWObserverCenter.h); it takes no entry in the center.
//
// Objects are made in two steps, as everywhere: the class's allocation, then
// `initWithEditingContext(...)`, which may answer another object.
#ifndef CONTROL_MWENTERPRISEOBJECT_H
#define CONTROL_MWENTERPRISEOBJECT_H

#include "control/MWControlExport.h"
#include "control/MWFault.h"
#include "plinth/BXObject.h"

class MWClassDescription;
class MWEditingContext;
class MWGlobalID;

class MWCONTROL_EXPORT MWEnterpriseObject : public BXObject, public MWFaultable {
    BX_CLASS(MWEnterpriseObject, BXObject)

    // Initialises an object made for `editingContext` under `globalID` (either may be none).
    // The base keeps nothing and answers the object itself; subclasses that keep the class
    // description override it and call the base.
    virtual MWEnterpriseObject* initWithEditingContext(MWEditingContext* editingContext,
                                                       MWClassDescription* classDescription,
                                                       MWGlobalID* globalID);

    // Called before every property access through key-value access and the typed accessors:
    // fires the object's fault, if it is one, and has the object's editing context start
    // observing it (a context observes the objects it holds from their first use, which comes
    // before every change). Subclasses that override it call the base.
    virtual void willRead();

    // The description registered for the object's class (none when there is none).
    virtual Ref<MWClassDescription> classDescription() const;

    // MWFault::isFault for an enterprise object, without a cast.
    bool isFault() const noexcept { return hasFaultHandler(); }

    // Not owned; set and cleared by the editing context that records and forgets the object.
    MWEditingContext* editingContext() const noexcept { return _editingContext; }

    // An unfired fault describes itself through its handler, without loading.
    Ref<BXString> description() const override;

protected:
    // The description the object keeps itself, borrowed, or none when it has none of its own
    // (the base asks the registry by class). A context going away asks each of its objects, and
    // counting one shared description once per object was a sixth of that time.
    virtual MWClassDescription* keptClassDescription() const noexcept { return nullptr; }

private:
    friend class MWEditingContext;
    friend class MWObserverCenter;
    // The context to tell of a change: the object's own, once it observes the object.
    MWEditingContext* observingContext() const noexcept { return _observedByContext ? _editingContext : nullptr; }
    MWEditingContext* _editingContext = nullptr;
    // The identifier the context registered the object under (the context owns it): the
    // context's way back from object to identifier, with no second table.
    MWGlobalID* _globalID = nullptr;
    bool _observedByContext = false;
};

// `willRead()` of an enterprise object; nothing for any other object (and for none). Arrays
// that are faults load from their own element access.
MWCONTROL_EXPORT void willRead(BXObject* object);

#endif

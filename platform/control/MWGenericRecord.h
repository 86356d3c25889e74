// MWGenericRecord.h - an enterprise object whose values live in the record, keyed by property name.
//
// A generic record stands for an object of an entity that has no class of its own: it keeps its
// class description and one value per property key of it (the description's attribute, to-one
// and to-many relationship keys). Key-value access on a record reads and writes those values;
// keys that are not properties go to the accessors of the record's class (a subclass may add
// some), then to the unbound-key handlers. Writing a property announces the change
// (`willChange`) first; MWNull is stored as none.
//
// Made in two steps: `MWGenericRecord::staticClass()->alloc()` (or a class description's
// `createInstanceWithEditingContext`), then `initWithEditingContext(context, description, gid)`.
// The access layer adds `entity` to this class; the control layer knows no entities.
#ifndef CONTROL_MWGENERICRECORD_H
#define CONTROL_MWGENERICRECORD_H

#include "control/MWControlExport.h"
#include "control/MWEnterpriseObject.h"

class BXMutableDictionary;
class BXString;

class MWCONTROL_EXPORT MWGenericRecord : public MWEnterpriseObject {
    BX_CLASS(MWGenericRecord, MWEnterpriseObject)

    MWGenericRecord();
    ~MWGenericRecord() override;

    // Keeps `classDescription`, which must not be none (BXInvalidArgumentException).
    MWEnterpriseObject* initWithEditingContext(MWEditingContext* editingContext, MWClassDescription* classDescription,
                                               MWGlobalID* globalID) override;

    Ref<MWClassDescription> classDescription() const override;

    // Whether `key` is one of the description's property keys, whose value the record keeps.
    bool isPropertyKey(BXString* key) const;
    // The kept value of a property key (none when unset); does not fire a fault.
    BXObject* storedPropertyValue(BXString* key) const;
    // Sets a property key's value: loads the record if it is a fault (`willRead`), announces the
    // change, then keeps it (none and MWNull clear).
    void setPropertyValue(BXObject* value, BXString* key);

    // "<MWGenericRecord 0x... Employee>"
    Ref<BXString> description() const override;

protected:
    MWClassDescription* keptClassDescription() const noexcept override { return _classDescription.get(); }

private:
    Ref<MWClassDescription> _classDescription;
    Ref<BXMutableDictionary> _values;  // set values only, by key
};

#endif

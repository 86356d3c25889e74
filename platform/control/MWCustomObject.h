// MWCustomObject.h - the base of business classes written in C++.
//
// A business class keeps its properties in C++ members and reaches them through typed
// accessors. Deriving from MWCustomObject gives it what the object graph needs:
//
// - `readProperty(member)` in every getter: fires the object's fault first (a fault is an object
//   of the final class whose members are not filled yet), so a getter never answers an unloaded
//   value;
// - `writeProperty(member, value)` in every setter: fires the fault, announces the change
//   (`willChange`, which the editing context records for saving and undo), then stores;
// - the class description it was made with (`initWithEditingContext`), else the one registered
//   for its class.
//
// The accessors are registered by name, so that key-value access, qualifiers and stores reach
// them too (docs/CustomObjects.md has a complete example):
//
//   cls->addMethod("name", BXMethod(&Employee::name));
//   cls->addMethod("setName:", MWSetter(&Employee::setName));
#ifndef CONTROL_MWCUSTOMOBJECT_H
#define CONTROL_MWCUSTOMOBJECT_H

#include "control/MWControlExport.h"
#include "control/MWEnterpriseObject.h"
#include "control/MWKeyValueArchiving.h"
#include "control/MWObserverCenter.h"
#include "plinth/BXArchiver.h"

#include <utility>

// Archived by its editing context's rules (MWEditingContext::encodeObject and initObject): its
// entity and attribute values, or its global identifier. Archived by key through the operations
// of the same names that its class answers by name (a Java subclass's methods, say), since the
// object's state lives in its subclass: `encodeWithKeyValueArchiver:` and
// `initWithKeyValueUnarchiver:` raise BXInvalidArgumentException for a class that answers none;
// the finishing and awaking hooks do nothing then.
class MWCONTROL_EXPORT MWCustomObject : public MWEnterpriseObject, public BXCoding, public MWKeyValueArchiving {
    BX_CLASS(MWCustomObject, MWEnterpriseObject)

    MWEnterpriseObject* initWithEditingContext(MWEditingContext* editingContext, MWClassDescription* classDescription,
                                               MWGlobalID* globalID) override;
    Ref<MWClassDescription> classDescription() const override;
    void encodeWithCoder(BXCoder* coder) const override;
    Ref<BXObject> initWithCoder(BXCoder* coder) override;
    void encodeWithKeyValueArchiver(MWKeyValueArchiver* archiver) const override;
    Ref<BXObject> initWithKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) override;
    void finishInitializationWithKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) override;
    void awakeFromKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) override;

protected:
    template <class T>
    const T& readProperty(const T& member) const {
        const_cast<MWCustomObject*>(this)->willRead();
        return member;
    }
    template <class T, class V>
    void writeProperty(T& member, V&& value) {
        willRead();
        willChange(this);
        member = std::forward<V>(value);
    }
    // The description given to `initWithEditingContext`, if any.
    MWClassDescription* keptClassDescription() const noexcept override { return _classDescription.get(); }

private:
    Ref<MWClassDescription> _classDescription;
};

#endif

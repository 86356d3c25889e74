// MWCustomObject.cpp - the base of business classes written in C++.
#include "control/MWCustomObject.h"

#include "control/MWClassDescription.h"
#include "control/MWEditingContext.h"
#include "control/MWKeyValueArchiver.h"
#include "control/MWKeyValueUnarchiver.h"

// Lets subclasses of a business object be archived through hooks they register by name. The two
// coder methods hand the object to the editing context's shared routines. The four key-value hooks
// go through forward, which looks the operation up in the object's own class and calls it. The
// kept class description takes precedence over the inherited lookup.
BX_DEFINE_CLASS(MWCustomObject, MWEnterpriseObject)

MWEnterpriseObject* MWCustomObject::initWithEditingContext(MWEditingContext* editingContext,
                                                           MWClassDescription* classDescription, MWGlobalID* globalID) {
    // Stored before the base initializer runs, so that code asking for the description during it
    // already gets this one.
    _classDescription = classDescription;
    return MWEnterpriseObject::initWithEditingContext(editingContext, classDescription, globalID);
}

Ref<MWClassDescription> MWCustomObject::classDescription() const {
    return _classDescription ? _classDescription : MWEnterpriseObject::classDescription();
}

void MWCustomObject::encodeWithCoder(BXCoder* coder) const {
    MWEditingContext::encodeObject(const_cast<MWCustomObject*>(this), coder);
}

Ref<BXObject> MWCustomObject::initWithCoder(BXCoder* coder) { return MWEditingContext::initObject(this, coder); }

namespace {

// The operation a subclass gives for a key-value archiving hook, or none: not the one every
// custom object inherits, which would be this object's own virtual again.
const BXInvoker* subclassOperation(const BXObject* object, const char* name) {
    // A name registered nowhere gives null in both lookups, so they compare equal and the answer
    // is null as well.
    BXSelector selector = BXSelectorFromString(name);
    const BXInvoker* found = object->classObject()->methodForSelector(selector);
    return found != MWCustomObject::staticClass()->methodForSelector(selector) ? found : nullptr;
}

Ref<BXObject> forward(const MWCustomObject* object, const char* name, BXObject* argument, bool required) {
    const BXInvoker* operation = subclassOperation(object, name);
    if (!operation) {
        // Encoding and initializing pass true, since skipping them would silently lose the
        // object's state; the finishing and awaking hooks pass false and accept null.
        if (required)
            BXException::raise(BXInvalidArgumentException, "class \"%s\" cannot be archived by key: it has no operation \"%s\"",
                               object->className(), name);
        return nullptr;
    }
    // One argument, matching the single colon in each of the forwarded names.
    BXObject* const arguments[] = {argument};
    return (*operation)(const_cast<MWCustomObject*>(object), arguments);
}

}  // namespace

void MWCustomObject::encodeWithKeyValueArchiver(MWKeyValueArchiver* archiver) const {
    forward(this, "encodeWithKeyValueArchiver:", archiver, true);
}

Ref<BXObject> MWCustomObject::initWithKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) {
    // The operation's answer is passed on as it is, so callers go by the returned object.
    return forward(this, "initWithKeyValueUnarchiver:", unarchiver, true);
}

void MWCustomObject::finishInitializationWithKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) {
    forward(this, "finishInitializationWithKeyValueUnarchiver:", unarchiver, false);
}

void MWCustomObject::awakeFromKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) {
    forward(this, "awakeFromKeyValueUnarchiver:", unarchiver, false);
}

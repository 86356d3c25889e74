// MWEditingContext.cpp - registration and insertion of the objects of an editing context.
#include "control/MWEditingContext.h"

#include "control/MWClassDescription.h"
#include "control/MWRelationshipManipulation.h"
#include "control/MWTemporaryGlobalID.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"

BX_DEFINE_CLASS(MWEditingContext, BXObject)

MWEditingContext::MWEditingContext() : _objectsByGlobalID(make<BXMutableDictionary>()) {}

MWEditingContext::~MWEditingContext() {
    // Related objects hold each other; breaking the links lets each of them go.
    for (const auto& entry : *_objectsByGlobalID) clearProperties(entry.value.get());
}

void MWEditingContext::insertObject(BXObject* object) {
    if (!object || globalIDForObject(object)) return;
    insertObject(object, MWTemporaryGlobalID::temporaryGlobalID());
}

void MWEditingContext::insertObject(BXObject* object, MWGlobalID* globalID) {
    if (!object || globalIDForObject(object)) return;
    recordObject(object, globalID);
    _insertedObjects.emplace_back(object);
    if (Ref<MWClassDescription> description = classDescription(object)) description->awakeObject(object, this);
}

Ref<BXArray> MWEditingContext::insertedObjects() const {
    BXArray::Storage objects(_insertedObjects.begin(), _insertedObjects.end());
    return make<BXArray>(std::move(objects));
}

void MWEditingContext::recordObject(BXObject* object, MWGlobalID* globalID) {
    if (!object || !globalID)
        BXException::raise(BXInvalidArgumentException, "recording needs an object and its global identifier");
    BXObject* present = objectForGlobalID(globalID);
    MWGlobalID* presentID = globalIDForObject(object);
    if (present == object && presentID && presentID->isEqual(globalID)) return;
    if (present || presentID)
        BXException::raise(BXInvalidArgumentException,
                           "global identifier %@ or object 0x%x is registered already with another partner",
                           globalID, object);
    _objectsByGlobalID->setObject(object, globalID);
    _globalIDsByObject.emplace(object, globalID);
}

BXObject* MWEditingContext::objectForGlobalID(const MWGlobalID* globalID) const {
    return globalID ? _objectsByGlobalID->objectForKey(globalID) : nullptr;
}

MWGlobalID* MWEditingContext::globalIDForObject(const BXObject* object) const {
    auto found = _globalIDsByObject.find(object);
    return found == _globalIDsByObject.end() ? nullptr : found->second.get();
}

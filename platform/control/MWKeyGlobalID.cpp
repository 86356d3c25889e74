// MWKeyGlobalID.cpp - global identifiers made of an entity name and primary-key values.
#include "control/MWKeyGlobalID.h"

#include "control/MWNull.h"
#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

// Builds immutable identifiers from an entity name and key values, and compares them by those
// parts. The constructor copies the parts and computes the hash in the same pass, so later lookups
// only read it. The subclass adds two further names that affect the entity reported and the
// description, but takes no part in equality or hashing, which stay with the base class and the
// root name.
BX_DEFINE_CLASS(MWGlobalID, BXObject)
BX_DEFINE_CLASS(MWKeyGlobalID, MWGlobalID)
BX_DEFINE_CLASS(MWKeySubclassGlobalID, MWKeyGlobalID)

namespace {

size_t combine(size_t seed, size_t value) {
    // Mixes the shifted seed into each step, so the order of the values counts: keys (1, 2) and
    // (2, 1) normally hash differently.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

Ref<BXString> copiedName(BXString* name) {
    // Lets none through, so that the base constructor can refuse it with its own message and the
    // subclass can keep it as "not known".
    return name ? Ref<BXString>(BXCast<BXString>(name->copy().get())) : nullptr;
}

}  // namespace

MWKeyGlobalID::MWKeyGlobalID(BXString* entityName, BXObject* const* keys, size_t keyCount)
    : _entityName(copiedName(entityName)) {
    if (!_entityName)
        BXException::raise(BXInvalidArgumentException, "a global identifier needs an entity name");
    if (keyCount > 0 && !keys)
        BXException::raise(BXInvalidArgumentException, "%u key values announced but none given", keyCount);
    _keyValues.reserve(keyCount);
    _hash = _entityName->hash();
    for (size_t i = 0; i < keyCount; ++i) {
        // With MWNull in place of a missing value, the hash here and the comparison in isEqual can
        // call every element without testing for none.
        Ref<BXObject> value = keys[i] ? keys[i]->copy() : Ref<BXObject>(MWNull::null());
        _hash = combine(_hash, value->hash());
        _keyValues.push_back(std::move(value));
    }
}

Ref<MWKeyGlobalID> MWKeyGlobalID::globalIDWithEntityName(BXString* entityName, BXObject* const* keys, size_t keyCount) {
    return make<MWKeyGlobalID>(entityName, keys, keyCount);
}

Ref<BXArray> MWKeyGlobalID::keyValuesArray() const { return make<BXArray>(BXArray::Storage(_keyValues)); }

bool MWKeyGlobalID::isEqual(const BXObject* other) const {
    if (other == this) return true;
    auto key = BXCast<const MWKeyGlobalID>(other);
    // The cast accepts subclasses and the exact class is not compared, which lets a plain and a
    // subclass identifier be equal. The stored hashes rule out most unequal pairs cheaply; equal
    // hashes prove nothing, so the parts are still compared below.
    if (!key || key->_hash != _hash || key->_keyValues.size() != _keyValues.size()) return false;
    // Uses the stored root name, not the virtual entityName(), which could differ between two
    // identifiers of the same row.
    if (!_entityName->isEqualToString(key->_entityName.get())) return false;
    for (size_t i = 0; i < _keyValues.size(); ++i)
        if (!_keyValues[i]->isEqual(key->_keyValues[i].get())) return false;
    return true;
}

Ref<BXString> MWKeyGlobalID::keyValuesText() const { return keyValuesArray()->componentsJoinedByString(", "); }

Ref<BXString> MWKeyGlobalID::description() const {
    return BXString::stringWithFormat("<%@ %@ (%@)>", className(), _entityName, keyValuesText());
}

// The best name falls back to the member _subEntityName, so that member must stay declared before
// _bestEntityName. With root "Person", sub-entity "Customer" and no best name, both members hold
// "Customer"; with neither given, both are none.
MWKeySubclassGlobalID::MWKeySubclassGlobalID(BXString* entityName, BXString* subEntityName, BXString* bestEntityName,
                                             BXObject* const* keys, size_t keyCount)
    : MWKeyGlobalID(entityName, keys, keyCount),
      _subEntityName(copiedName(subEntityName)),
      _bestEntityName(bestEntityName ? copiedName(bestEntityName) : _subEntityName) {}

Ref<MWKeySubclassGlobalID> MWKeySubclassGlobalID::globalIDWithEntityName(BXString* entityName, BXString* subEntityName,
                                                                         BXString* bestEntityName, BXObject* const* keys,
                                                                         size_t keyCount) {
    return make<MWKeySubclassGlobalID>(entityName, subEntityName, bestEntityName, keys, keyCount);
}

BXString* MWKeySubclassGlobalID::entityName() const {
    // For root "Person" and best "Customer" without a sub-entity the answer is "Customer", though
    // isFinal() is still false.
    if (_subEntityName) return _subEntityName.get();
    if (_bestEntityName) return _bestEntityName.get();
    return rootEntityName();
}

Ref<BXString> MWKeySubclassGlobalID::description() const {
    return BXString::stringWithFormat("<%@ %@ (%@) %s %@>", className(), rootEntityName(), keyValuesText(),
                                      isFinal() ? "entity" : "best entity", entityName());
}

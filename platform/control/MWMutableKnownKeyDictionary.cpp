// MWMutableKnownKeyDictionary.cpp - rows and snapshots: dictionaries with a fixed, shared key layout.
//
// Storage: the base class's entry array holds one entry per layout slot, in slot order, whose
// key is the layout's key and whose value is none while the slot is unset; keys outside the
// layout follow as ordinary entries, found through the base class's index, which holds only
// them. `_valueCount` counts the slots that hold a value.
//
// The slots' keys are borrowed: the initializer, which the dictionary holds, owns them, so a
// slot's key is adopted without taking a count and given up (leaked) before the slot goes
// away. That halves the count changes of making and destroying a row. Only this file creates
// and destroys slots; copies of an entry made elsewhere own their key as usual.
#include "control/MWMutableKnownKeyDictionary.h"

#include "plinth/BXException.h"

#include <algorithm>

namespace internal {

namespace {

BXDictionary::Entry slotEntry(const Ref<BXObject>& key, BXObject* value) {
    return {Ref<BXObject>::adopt(key.get()), Ref<BXObject>(value)};
}

}  // namespace

BX_DEFINE_CLASS_NAMED(MWMutableKnownKeyDictionary, BXMutableDictionary, "_MWMutableKnownKeyDictionary")

MWMutableKnownKeyDictionary::MWMutableKnownKeyDictionary(MWKnownKeyDictionaryInitializer* initializer) {
    if (!initializer)
        BXException::raise(BXInvalidArgumentException, "%s: no known-key layout given", "newWithInitializer:");
    layOut(initializer);
}

MWMutableKnownKeyDictionary::MWMutableKnownKeyDictionary(const MWMutableKnownKeyDictionary& other)
    : BXMutableDictionary(), _initializer(other._initializer), _valueCount(other._valueCount) {
    size_t slots = layoutCount();
    _entries.reserve(other._entries.size());
    for (size_t i = 0; i < slots; ++i) _entries.push_back(slotEntry(other._entries[i].key, other._entries[i].value.get()));
    _entries.insert(_entries.end(), other._entries.begin() + static_cast<ptrdiff_t>(slots), other._entries.end());
    _index = other._index;
}

MWMutableKnownKeyDictionary::~MWMutableKnownKeyDictionary() { giveUpSlotKeys(_entries); }

void MWMutableKnownKeyDictionary::giveUpSlotKeys(Storage& entries) const {
    size_t slots = std::min(layoutCount(), entries.size());
    for (size_t i = 0; i < slots; ++i) (void)entries[i].key.leak();
}

void MWMutableKnownKeyDictionary::layOut(MWKnownKeyDictionaryInitializer* initializer) {
    _initializer = initializer;
    _entries.reserve(initializer->count());
    for (const auto& key : initializer->keys()) _entries.push_back(slotEntry(key, nullptr));
}

MWMutableKnownKeyDictionary* MWMutableKnownKeyDictionary::initWithInitializer(MWKnownKeyDictionaryInitializer* initializer) {
    if (!initializer)
        BXException::raise(BXInvalidArgumentException, "%s: no known-key layout given", "initWithInitializer:");
    if (initializer == _initializer) return this;
    Storage held;  // owned copies of the entries, whose keys survive the old layout
    held.reserve(count());
    for (const auto& e : *this) held.push_back(e);
    giveUpSlotKeys(_entries);
    _entries.clear();
    _index.clear();
    _valueCount = 0;
    layOut(initializer);
    for (const auto& e : held) set(e.key.get(), e.value.get());
    return this;
}

Ref<MWKnownKeyDictionaryInitializer> MWMutableKnownKeyDictionary::initializerFromKeyArray(const BXArray* keys) {
    return make<MWKnownKeyDictionaryInitializer>(keys);
}

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::newWithInitializer(MWKnownKeyDictionaryInitializer* initializer) {
    return make<MWMutableKnownKeyDictionary>(initializer);
}

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::withRoomForValues(MWKnownKeyDictionaryInitializer* initializer,
                                                                                size_t count) {
    if (!initializer)
        BXException::raise(BXInvalidArgumentException, "%s: no known-key layout given", "newWithInitializer:objects:zone:");
    if (count != initializer->count())
        BXException::raise(BXInvalidArgumentException, "%s: %u objects for a layout of %u keys",
                           "newWithInitializer:objects:zone:", count, initializer->count());
    auto d = make<MWMutableKnownKeyDictionary>();
    d->_initializer = initializer;
    d->_entries.reserve(count);
    return d;
}

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::newWithInitializer(MWKnownKeyDictionaryInitializer* initializer,
                                                                                 std::span<BXObject* const> objects) {
    auto d = withRoomForValues(initializer, objects.size());
    const auto& keys = initializer->keys();
    for (size_t i = 0; i < objects.size(); ++i) {
        d->_entries.push_back(slotEntry(keys[i], objects[i]));
        if (objects[i]) ++d->_valueCount;
    }
    return d;
}

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::newWithInitializer(MWKnownKeyDictionaryInitializer* initializer,
                                                                                 std::span<const Ref<BXObject>> objects) {
    auto d = withRoomForValues(initializer, objects.size());
    const auto& keys = initializer->keys();
    for (size_t i = 0; i < objects.size(); ++i) {
        d->_entries.push_back(slotEntry(keys[i], objects[i].get()));
        if (objects[i]) ++d->_valueCount;
    }
    return d;
}

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::newDictionaryFromDictionary(const BXDictionary* source,
                                                                                          const MWKnownKeySubsetMapping* mapping) {
    if (!mapping)
        BXException::raise(BXInvalidArgumentException, "%s: no subset mapping given", "newDictionaryFromDictionary:subsetMapping:zone:");
    auto d = make<MWMutableKnownKeyDictionary>(mapping->destinationInitializer());
    if (!source) return d;
    auto row = BXCast<const MWMutableKnownKeyDictionary>(source);
    bool bySlot = row && row->_initializer == mapping->sourceInitializer();
    MWKnownKeyDictionaryInitializer* from = mapping->sourceInitializer();
    for (size_t i = 0; i < d->_entries.size(); ++i) {
        size_t s = mapping->sourceIndexForDestinationIndex(i);
        if (s == MWKnownKeySubsetMapping::NotFound) continue;
        BXObject* value = bySlot ? row->_entries[s].value.get() : source->objectForKey(from->keyAtIndex(s));
        if (!value) continue;
        d->_entries[i].value = value;
        ++d->_valueCount;
    }
    return d;
}

void MWMutableKnownKeyDictionary::checkSlot(size_t index, const char* operation) const {
    if (index >= layoutCount())
        BXException::raise(BXRangeException, "%s: index %u beyond a layout of %u keys", operation, index, layoutCount());
}

BXObject* MWMutableKnownKeyDictionary::objectAtIndex(size_t index) const {
    checkSlot(index, "objectAtIndex:");
    return _entries[index].value.get();
}

void MWMutableKnownKeyDictionary::setObjectAtIndex(BXObject* value, size_t index) {
    checkSlot(index, "setObject:atIndex:");
    Ref<BXObject>& slot = _entries[index].value;
    if (slot && !value) --_valueCount;
    if (!slot && value) ++_valueCount;
    slot = value;
}

BXObject* MWMutableKnownKeyDictionary::objectForKey(const BXObject* key) const {
    if (!key) return nullptr;
    if (_initializer) {
        size_t index = _initializer->indexForKey(key);
        if (index != MWKnownKeyDictionaryInitializer::NotFound) return _entries[index].value.get();
    }
    return _index.empty() ? nullptr : BXMutableDictionary::objectForKey(key);
}

BXObject* MWMutableKnownKeyDictionary::objectForKey(std::string_view key) const {
    if (_initializer) {
        size_t index = _initializer->indexForKey(key);
        if (index != MWKnownKeyDictionaryInitializer::NotFound) return _entries[index].value.get();
    }
    return _index.empty() ? nullptr : BXMutableDictionary::objectForKey(key);
}

Ref<BXObject> MWMutableKnownKeyDictionary::copy() const { return make<BXDictionary>(*this); }
Ref<BXObject> MWMutableKnownKeyDictionary::mutableCopy() const { return make<MWMutableKnownKeyDictionary>(*this); }

void MWMutableKnownKeyDictionary::set(BXObject* key, BXObject* value) {
    if (key && value && _initializer) {
        size_t index = _initializer->indexForKey(key);
        if (index != MWKnownKeyDictionaryInitializer::NotFound) return setObjectAtIndex(value, index);
    }
    BXMutableDictionary::set(key, value);  // an extra key; also raises for none
}

void MWMutableKnownKeyDictionary::remove(const BXObject* key) {
    if (key && _initializer) {
        size_t index = _initializer->indexForKey(key);
        if (index != MWKnownKeyDictionaryInitializer::NotFound) return setObjectAtIndex(nullptr, index);
    }
    BXMutableDictionary::remove(key);
}

void MWMutableKnownKeyDictionary::removeAll() {
    size_t slots = layoutCount();
    _entries.resize(slots);
    for (auto& e : _entries) e.value = nullptr;
    _index.clear();
    _valueCount = 0;
}

}  // namespace internal

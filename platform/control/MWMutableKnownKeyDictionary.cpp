// MWMutableKnownKeyDictionary.cpp - rows and snapshots: dictionaries with a fixed, shared key layout.
//
// Storage: the base class's slots hold one entry per layout key, in slot order, whose key is the
// layout's key and whose value is none while the slot is unset; keys outside the layout are the
// base class's ordinary entries and index, untouched by the layout. `_valueCount` counts the
// slots that hold a value.
//
// A row made by the factories is a single allocation: the object, then its slots (constructed
// in the room sized for them), given back by `destroy`. Rows made with a constructor, or given
// another layout later, keep their slots in an allocation of their own.
//
// The slots' keys are borrowed: the initializer, which the dictionary holds, owns them, so a
// slot's key is adopted without taking a count and given up (leaked) before the slot goes
// away. That halves the count changes of making and destroying a row. Only this file creates
// and destroys slots; copies of an entry made elsewhere own their key as usual.
//
// A fetched row (`newWithRowValues`) is one allocation too: the object, its slots, a kept value
// per slot (MWRowValue) and the bytes of its strings and data. A slot whose value is not made
// yet has no value and a kept value of a kind other than None; `_valueCount` counts it. Making
// the value stores it into the empty slot under a lock of the row's own, so that readers of a
// shared row on several threads agree on one object, and a slot once set is never written again
// while it is shared. Setting or removing a slot's value drops its kept value.
#include "control/MWMutableKnownKeyDictionary.h"

#include "control/MWRowValues.h"
#include "plinth/BXException.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <type_traits>

namespace internal {

BX_DEFINE_CLASS_NAMED(MWMutableKnownKeyDictionary, BXMutableDictionary, "_MWMutableKnownKeyDictionary")

namespace {

// Checks a layout and a count of values for it.
void checkValues(const MWKnownKeyDictionaryInitializer* initializer, size_t count) {
    if (!initializer) BXException::raise(BXInvalidArgumentException, "no known-key layout given");
    if (count != initializer->count())
        BXException::raise(BXInvalidArgumentException, "%u objects for a layout of %u keys", count,
                           initializer->count());
}

}  // namespace

MWMutableKnownKeyDictionary::MWMutableKnownKeyDictionary(MWKnownKeyDictionaryInitializer* initializer) {
    if (!initializer)
        BXException::raise(BXInvalidArgumentException, "no known-key layout given");
    layOutOnHeap(initializer);
}

MWMutableKnownKeyDictionary::MWMutableKnownKeyDictionary(MWKnownKeyDictionaryInitializer* initializer,
                                                         Entry* inlineSlots) noexcept
    : _inlineStorage(true) {
    if (initializer) layOut(initializer, inlineSlots);
}

MWMutableKnownKeyDictionary::MWMutableKnownKeyDictionary(const MWMutableKnownKeyDictionary& other)
    : BXMutableDictionary() {
    if (other._initializer) layOutOnHeap(other._initializer);
    for (size_t i = 0; i < _slotCount; ++i) _slots[i].value = other.valueInSlot(i);
    _valueCount = other._valueCount;
    copyEntries(other);
}

MWMutableKnownKeyDictionary::~MWMutableKnownKeyDictionary() { dropSlots(); }

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::withInlineSlots(MWKnownKeyDictionaryInitializer* initializer) {
    static_assert(sizeof(MWMutableKnownKeyDictionary) % alignof(Entry) == 0);
    static_assert(alignof(MWMutableKnownKeyDictionary) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    size_t slots = initializer ? initializer->count() : 0;
    void* memory = ::operator new(sizeof(MWMutableKnownKeyDictionary) + slots * sizeof(Entry));
    auto* room = reinterpret_cast<Entry*>(static_cast<std::byte*>(memory) + sizeof(MWMutableKnownKeyDictionary));
    return BXTakeNew(::new (memory) MWMutableKnownKeyDictionary(initializer, room));
}

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::withKeptValues(MWKnownKeyDictionaryInitializer* initializer,
                                                                              size_t bytes, const MWRowValue* values) {
    static_assert(sizeof(Entry) % alignof(MWRowValue) == 0);
    static_assert(std::is_trivially_copyable_v<MWRowValue> && MWRowValue::None == 0);
    size_t slots = initializer->count();
    size_t valuesAt = sizeof(MWMutableKnownKeyDictionary) + slots * sizeof(Entry);
    size_t bytesAt = valuesAt + slots * sizeof(MWRowValue);
    void* memory = ::operator new(bytesAt + bytes);
    auto* room = reinterpret_cast<Entry*>(static_cast<std::byte*>(memory) + sizeof(MWMutableKnownKeyDictionary));
    Ref<MWMutableKnownKeyDictionary> d = BXTakeNew(::new (memory) MWMutableKnownKeyDictionary(initializer, room));
    // Copied, or all zero bytes: a value of kind None.
    void* kept = static_cast<std::byte*>(memory) + valuesAt;
    if (values) std::memcpy(kept, values, slots * sizeof(MWRowValue));
    else std::memset(kept, 0, slots * sizeof(MWRowValue));
    d->_keepsValues = true;
    d->_lazySlots = true;
    d->_bytes = reinterpret_cast<const char*>(static_cast<std::byte*>(memory) + bytesAt);
    return d;
}

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::sharingValuesOf(MWKnownKeyDictionaryInitializer* initializer,
                                                                               const MWMutableKnownKeyDictionary& source) {
    auto d = withKeptValues(initializer, 0, nullptr);
    d->_bytesOwner = source._bytesOwner ? source._bytesOwner : Ref(const_cast<MWMutableKnownKeyDictionary*>(&source));
    d->_bytes = source._bytes;
    return d;
}

void MWMutableKnownKeyDictionary::destroy() const noexcept {
    auto* self = const_cast<MWMutableKnownKeyDictionary*>(this);
    if (!_inlineStorage) {
        delete self;
        return;
    }
    self->~MWMutableKnownKeyDictionary();
    ::operator delete(static_cast<void*>(self));
}

void MWMutableKnownKeyDictionary::layOut(MWKnownKeyDictionaryInitializer* initializer, Entry* slots) noexcept {
    _initializer = initializer;
    const auto& keys = initializer->keys();
    for (size_t i = 0; i < keys.size(); ++i)
        std::construct_at(slots + i, Entry{Ref<BXObject>::adopt(keys[i].get()), nullptr});
    _slots = slots;
    _slotCount = keys.size();
}

void MWMutableKnownKeyDictionary::layOutOnHeap(MWKnownKeyDictionaryInitializer* initializer) {
    size_t slots = initializer->count();
    Entry* storage = slots ? std::allocator<Entry>().allocate(slots) : nullptr;
    layOut(initializer, storage);
    _slotsOnHeap = storage != nullptr;
}

void MWMutableKnownKeyDictionary::dropSlots() noexcept {
    for (size_t i = 0; i < _slotCount; ++i) {
        (void)_slots[i].key.leak();
        std::destroy_at(_slots + i);
    }
    if (_slotsOnHeap) std::allocator<Entry>().deallocate(_slots, _slotCount);
    _slots = nullptr;
    _slotCount = 0;
    _slotsOnHeap = false;
    _valueCount = 0;
    _keepsValues = false;
    _lazySlots = false;
    _bytes = nullptr;
    _bytesOwner = nullptr;
}

MWMutableKnownKeyDictionary* MWMutableKnownKeyDictionary::initWithInitializer(MWKnownKeyDictionaryInitializer* initializer) {
    if (!initializer)
        BXException::raise(BXInvalidArgumentException, "no known-key layout given");
    if (initializer == _initializer) return this;
    Storage held;  // owned copies of the entries, whose keys survive the old layout
    held.reserve(count());
    for (const auto& e : *this) held.push_back(e);
    dropSlots();
    BXDictionary::removeAll();
    layOutOnHeap(initializer);
    for (const auto& e : held) set(e.key.get(), e.value.get());
    return this;
}

Ref<MWKnownKeyDictionaryInitializer> MWMutableKnownKeyDictionary::initializerFromKeyArray(const BXArray* keys) {
    return make<MWKnownKeyDictionaryInitializer>(keys);
}

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::newWithInitializer(MWKnownKeyDictionaryInitializer* initializer) {
    if (!initializer)
        BXException::raise(BXInvalidArgumentException, "no known-key layout given");
    return withInlineSlots(initializer);
}

template <class Objects>
Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::withValues(MWKnownKeyDictionaryInitializer* initializer,
                                                                         Objects objects) {
    checkValues(initializer, objects.size());
    auto d = withInlineSlots(initializer);
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i]) continue;
        d->_slots[i].value = objects[i];
        ++d->_valueCount;
    }
    return d;
}

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::newWithInitializer(MWKnownKeyDictionaryInitializer* initializer,
                                                                                 std::span<BXObject* const> objects) {
    return withValues(initializer, objects);
}

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::newWithInitializer(MWKnownKeyDictionaryInitializer* initializer,
                                                                                 std::span<const Ref<BXObject>> objects) {
    return withValues(initializer, objects);
}

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::newDictionaryFromDictionary(const BXDictionary* source,
                                                                                          const MWKnownKeySubsetMapping* mapping) {
    if (!mapping)
        BXException::raise(BXInvalidArgumentException, "no subset mapping given");
    const std::vector<size_t>& from = mapping->sourceIndexes();
    // The class is final, so comparing classes is an exact and cheap test for a row.
    if (source && source->classObject() == staticClass() &&
        static_cast<const MWMutableKnownKeyDictionary*>(source)->_initializer == mapping->sourceInitializer()) {
        const auto& row = *static_cast<const MWMutableKnownKeyDictionary*>(source);
        auto d = row._keepsValues ? sharingValuesOf(mapping->destinationInitializer(), row)
                                  : withInlineSlots(mapping->destinationInitializer());
        for (size_t i = 0; i < d->_slotCount; ++i)
            if (from[i] != MWKnownKeySubsetMapping::NotFound) d->takeSlot(i, row, from[i]);
        return d;
    }
    auto d = withInlineSlots(mapping->destinationInitializer());
    if (!source) return d;
    MWKnownKeyDictionaryInitializer* sourceLayout = mapping->sourceInitializer();
    for (size_t i = 0; i < d->_slotCount; ++i) {
        if (from[i] == MWKnownKeySubsetMapping::NotFound) continue;
        BXObject* value = source->objectForKey(sourceLayout->keyAtIndex(from[i]));
        if (!value) continue;
        d->_slots[i].value = value;
        ++d->_valueCount;
    }
    return d;
}

Ref<MWMutableKnownKeyDictionary> MWMutableKnownKeyDictionary::newWithRowValues(MWKnownKeyDictionaryInitializer* initializer,
                                                                                MWRowValues& values,
                                                                                std::span<const size_t> slots) {
    checkValues(initializer, slots.empty() ? values.count() : initializer->count());
    if (!slots.empty() && slots.size() != values.count())
        BXException::raise(BXInvalidArgumentException, "%u values for %u slots", values.count(), slots.size());
    std::string_view bytes = values.bytes();
    // Columns in slot order are copied at once, the others placed one by one.
    auto d = withKeptValues(initializer, bytes.size(), slots.empty() && values.count() ? &values.valueAt(0) : nullptr);
    if (!bytes.empty()) std::memcpy(const_cast<char*>(d->_bytes), bytes.data(), bytes.size());
    MWRowValue* kept = d->keptValues();
    for (size_t column = 0; column < values.count(); ++column) {
        size_t slot = slots.empty() ? column : slots[column];
        const MWRowValue& value = values.valueAt(column);
        if (!slots.empty()) {
            d->checkSlot(slot);
            kept[slot] = value;
        }
        if (value.kind == MWRowValue::None) continue;
        if (value.kind == MWRowValue::Object) {
            d->_slots[slot].value = values.takeObject(column);
            kept[slot].kind = MWRowValue::None;
        }
        ++d->_valueCount;
    }
    return d;
}

bool MWMutableKnownKeyDictionary::holdsValue(size_t index) const noexcept {
    return _slots[index].value || (_keepsValues && keptValues()[index].kind != MWRowValue::None);
}

void MWMutableKnownKeyDictionary::takeSlot(size_t to, const MWMutableKnownKeyDictionary& source, size_t from) {
    if (BXObject* value = std::atomic_ref<BXObject*>(source.slotValue(from)).load(std::memory_order_acquire)) {
        _slots[to].value = value;
        ++_valueCount;
    } else if (source._keepsValues && source.keptValues()[from].kind != MWRowValue::None) {
        keptValues()[to] = source.keptValues()[from];
        ++_valueCount;
    }
}

BXObject* MWMutableKnownKeyDictionary::makeValue(size_t index) const {
    const MWRowValue& kept = keptValues()[index];
    if (kept.kind == MWRowValue::None) return nullptr;
    Ref<BXObject> made = MWRowValueObject(kept, _bytes);
    // A slot is written once, under the row's lock, and only while it is empty: a reader that
    // saw its value (acquire) may then read it plainly, as iteration does.
    while (_makingValue.exchange(true, std::memory_order_acquire))
        while (_makingValue.load(std::memory_order_relaxed)) std::this_thread::yield();
    std::atomic_ref<BXObject*> slot(slotValue(index));
    BXObject* value = slot.load(std::memory_order_relaxed);
    if (!value) {
        value = made.leak();
        slot.store(value, std::memory_order_release);
    }
    _makingValue.store(false, std::memory_order_release);
    return value;  // when another thread made it first, ours goes
}

void MWMutableKnownKeyDictionary::makeSlotValues() const {
    if (!_keepsValues) return;
    for (size_t i = 0; i < _slotCount; ++i) valueInSlot(i);
}

void MWMutableKnownKeyDictionary::raiseBeyondLayout(size_t index) const {
    BXException::raise(BXRangeException, "index %u beyond a layout of %u keys", index, _slotCount);
}

void MWMutableKnownKeyDictionary::setObjectAtIndex(BXObject* value, size_t index) {
    checkSlot(index);
    bool held = holdsValue(index);
    if (_keepsValues) keptValues()[index].kind = MWRowValue::None;
    if (held && !value) --_valueCount;
    if (!held && value) ++_valueCount;
    _slots[index].value = value;
}

BXObject* MWMutableKnownKeyDictionary::objectForKey(std::string_view key) const {
    if (_initializer) {
        size_t index = _initializer->indexForKey(key);
        if (index != MWKnownKeyDictionaryInitializer::NotFound) return valueInSlot(index);
    }
    return _index.empty() ? nullptr : BXMutableDictionary::objectForKey(key);
}

Ref<BXObject> MWMutableKnownKeyDictionary::copy() const { return make<BXDictionary>(*this); }

Ref<BXObject> MWMutableKnownKeyDictionary::mutableCopy() const {
    auto d = _keepsValues ? sharingValuesOf(_initializer, *this) : withInlineSlots(_initializer);
    for (size_t i = 0; i < _slotCount; ++i) d->takeSlot(i, *this, i);
    d->copyEntries(*this);
    return d;
}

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
    for (size_t i = 0; i < _slotCount; ++i) {
        _slots[i].value = nullptr;
        if (_keepsValues) keptValues()[i].kind = MWRowValue::None;
    }
    _valueCount = 0;
    BXMutableDictionary::removeAll();
}

}  // namespace internal

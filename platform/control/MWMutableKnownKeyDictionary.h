// MWMutableKnownKeyDictionary.h - rows and snapshots: dictionaries with a fixed, shared key layout.
//
// Every row an adaptor channel fetches, every snapshot and every primary key of an entity has
// the same keys. A known-key dictionary keeps those keys once, in an initializer shared by all
// dictionaries of that layout; each dictionary holds only its values, in slots in layout order
// stored right after the object. Making a row from a fetched value array costs one allocation
// and no hashing, and a lookup finds the key's slot through the initializer's index (by identity
// first, so the layout's own key objects are found without hashing them).
//
//   using internal::MWMutableKnownKeyDictionary;
//   auto layout = MWMutableKnownKeyDictionary::initializerFromKeyArray(BXArray::arrayWithStrings({"id", "name"}));
//   BXObject* values[] = {number, name};
//   auto row = MWMutableKnownKeyDictionary::newWithInitializer(layout, values);
//   row->objectForKey("name");                      // found through the layout's index
//   row->objectAtIndex(layout->indexForKey("id"));  // by slot, no lookup at all
//
// A subset mapping copies values between two layouts by slot: made once per pair of layouts (for
// example from an entity's adaptor rows to its snapshots, or from a source row to the foreign
// key of a relationship's destination), it lets `newDictionaryFromDictionary` build the new
// dictionary without a lookup by name.
//
// The class is a mutable dictionary, so every dictionary operation works on rows. A key that is
// not in the layout is kept as an extra entry after the layout's slots, as a plain dictionary
// would keep it: a row never loses a value because its layout did not foresee the key. Unset
// slots are absent (`objectForKey` answers none, iteration and `count` skip them); MWNull is a
// value like any other. Iteration follows the layout, then the extra keys in insertion order.
//
// A fetched row keeps its column values in place (MWRowValues.h) and makes each value object the
// first time it is asked for, by key, by slot or by iterating; the object made is kept, so a
// value asked for twice is the same object. Making it is safe from several threads at once (the
// first one stored is kept, the others given back), as reading a shared row must be. A
// dictionary made from such a row by slot (`newDictionaryFromDictionary`, `mutableCopy`: the
// snapshots of fetched rows) takes the values not yet made as they are kept and shares the row's
// bytes, holding the row, instead of copying them; values already made are shared.
//
// The class is private to the system and registered as "_MWMutableKnownKeyDictionary"; its
// initializer and mapping as "_MWKnownKeyDictionaryInitializer" and "_MWKnownKeySubsetMapping".
#ifndef CONTROL_MWMUTABLEKNOWNKEYDICTIONARY_H
#define CONTROL_MWMUTABLEKNOWNKEYDICTIONARY_H

#include "control/MWControlExport.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXObject.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class BXArray;

namespace internal {

class MWKnownKeySubsetMapping;
class MWRowValues;
struct MWRowValue;

// The key layout shared by known-key dictionaries: keys in slot order and an index from key to
// slot. Immutable once made, and kept for the process with its keys, uncounted, so that rows
// refer to it without counting it.
class MWKnownKeyDictionaryInitializer : public BXObject {
    BX_CLASS(MWKnownKeyDictionaryInitializer, BXObject)

    static constexpr size_t NotFound = static_cast<size_t>(-1);

    // Keys in slot order; none makes an empty layout. Raises BXInvalidArgumentException for a
    // key listed twice.
    explicit MWKnownKeyDictionaryInitializer(const BXArray* keys);

    size_t count() const noexcept { return _keys.size(); }
    // The keys in slot order (copies of the keys given, as dictionary keys are).
    const std::vector<Ref<BXObject>>& keys() const noexcept { return _keys; }
    Ref<BXArray> keyArray() const;
    BXObject* keyAtIndex(size_t index) const;  // raises BXRangeException past the layout
    // The layout's own key objects are found by address, without hashing (inline: rows are read
    // this way once per key of every fetched row); other keys by hash and isEqual.
    size_t indexForKey(const BXObject* key) const {
        if (!key) return NotFound;
        for (size_t slot = addressSlot(key);; slot = (slot + 1) & _mask) {
            uint32_t entry = _byIdentity[slot];
            if (entry == 0) return indexForEqualKey(key);
            if (_keys[entry - 1].get() == key) return entry - 1;
        }
    }
    MWCONTROL_EXPORT size_t indexForKey(std::string_view key) const;

    // A mapping that fills dictionaries of this layout from dictionaries of `source`: each of
    // this layout's keys takes the value of the same key in the source (keys the source lacks
    // stay unset). None when `source` is none.
    MWCONTROL_EXPORT Ref<MWKnownKeySubsetMapping> subsetMappingForSourceDictionaryInitializer(
        const MWKnownKeyDictionaryInitializer* source) const;
    // The same with renaming: the key at position i of `destinationKeys` (in this layout) takes
    // the value of the key at position i of `sourceKeys` (in `source`); the other keys of this
    // layout stay unset. None when the arrays differ in length, when a destination key is not
    // in this layout or a source key not in the source's, or when a destination key is listed
    // twice.
    MWCONTROL_EXPORT Ref<MWKnownKeySubsetMapping> subsetMappingForSourceDictionaryInitializer(
        const MWKnownKeyDictionaryInitializer* source, const BXArray* sourceKeys, const BXArray* destinationKeys) const;

    Ref<BXString> description() const override;

private:
    // Spreads a hash, or an address (whose low bits are alignment zeros), over the tables.
    static size_t spread(uint64_t x) noexcept {
        x ^= x >> 31;
        x *= 0x9e3779b97f4a7c15ULL;
        return static_cast<size_t>(x ^ (x >> 29));
    }
    size_t addressSlot(const BXObject* key) const noexcept { return spread(reinterpret_cast<uintptr_t>(key)) & _mask; }
    size_t indexForEqualKey(const BXObject* key) const;

    std::vector<Ref<BXObject>> _keys;
    std::vector<size_t> _hashes;          // each key's hash, by slot
    // Each key's text when it is a string (the keys never change), for lookups by text.
    std::vector<std::string_view> _keyTexts;
    std::vector<bool> _keyIsString;
    // Open-addressing tables of slot + 1 (0 is empty), sized to a power of two at least twice
    // the key count: one probed by the key's address, one by its hash.
    std::vector<uint32_t> _byIdentity;
    std::vector<uint32_t> _byHash;
    size_t _mask = 0;
};

// How to fill a destination layout from a source layout: for each destination slot, the source
// slot whose value it takes (or none). Immutable once made.
class MWKnownKeySubsetMapping : public BXObject {
    BX_CLASS(MWKnownKeySubsetMapping, BXObject)

    static constexpr size_t NotFound = MWKnownKeyDictionaryInitializer::NotFound;

    MWKnownKeySubsetMapping(const MWKnownKeyDictionaryInitializer* source, const MWKnownKeyDictionaryInitializer* destination,
                            std::vector<size_t> sourceIndexes);

    MWKnownKeyDictionaryInitializer* sourceInitializer() const noexcept { return _source.get(); }
    MWKnownKeyDictionaryInitializer* destinationInitializer() const noexcept { return _destination.get(); }
    // The source slot that destination slot `index` copies, or NotFound.
    size_t sourceIndexForDestinationIndex(size_t index) const { return _sourceIndexes.at(index); }
    // The source slot of every destination slot, in destination order.
    const std::vector<size_t>& sourceIndexes() const noexcept { return _sourceIndexes; }

    Ref<BXString> description() const override;

private:
    Ref<MWKnownKeyDictionaryInitializer> _source;
    Ref<MWKnownKeyDictionaryInitializer> _destination;
    std::vector<size_t> _sourceIndexes;
};

// Final: a row made by the factories below is one allocation, its object followed by its slots.
class MWMutableKnownKeyDictionary final : public BXMutableDictionary {
    BX_CLASS(MWMutableKnownKeyDictionary, BXMutableDictionary)

    // Without a layout every key is an extra key; `initWithInitializer` gives it one.
    MWMutableKnownKeyDictionary() = default;
    explicit MWMutableKnownKeyDictionary(MWKnownKeyDictionaryInitializer* initializer);
    MWMutableKnownKeyDictionary(const MWMutableKnownKeyDictionary& other);
    MWMutableKnownKeyDictionary& operator=(const MWMutableKnownKeyDictionary&) = delete;
    ~MWMutableKnownKeyDictionary() override;

    // Takes `initializer` as layout; entries already held move into its slots where their key
    // belongs to it. None raises BXInvalidArgumentException.
    MWMutableKnownKeyDictionary* initWithInitializer(MWKnownKeyDictionaryInitializer* initializer);

    // The layout of the keys in `keys`, in that order (see MWKnownKeyDictionaryInitializer).
    MWCONTROL_EXPORT static Ref<MWKnownKeyDictionaryInitializer> initializerFromKeyArray(const BXArray* keys);
    // An empty dictionary of the layout.
    MWCONTROL_EXPORT static Ref<MWMutableKnownKeyDictionary> newWithInitializer(MWKnownKeyDictionaryInitializer* initializer);
    // A dictionary of the layout holding `objects` in slot order; none leaves its slot unset.
    // Raises BXInvalidArgumentException unless there is one object per key.
    MWCONTROL_EXPORT static Ref<MWMutableKnownKeyDictionary> newWithInitializer(MWKnownKeyDictionaryInitializer* initializer,
                                                                                std::span<BXObject* const> objects);
    static Ref<MWMutableKnownKeyDictionary> newWithInitializer(MWKnownKeyDictionaryInitializer* initializer,
                                                               std::span<const Ref<BXObject>> objects);
    // A dictionary of the mapping's destination layout filled from `source`: by slot when the
    // source is a known-key dictionary of the mapping's source layout, else by the source keys'
    // names. Absent source values leave their slots unset. None raises BXInvalidArgumentException.
    MWCONTROL_EXPORT static Ref<MWMutableKnownKeyDictionary> newDictionaryFromDictionary(const BXDictionary* source,
                                                                                         const MWKnownKeySubsetMapping* mapping);
    // A row of the layout keeping `values` in place: column i in slot i, or in slot `slots[i]`
    // when slots are given; slots no column fills stay unset, as do columns without a value.
    // Raises BXInvalidArgumentException unless there is one column per key (one per slot given).
    MWCONTROL_EXPORT static Ref<MWMutableKnownKeyDictionary> newWithRowValues(MWKnownKeyDictionaryInitializer* initializer,
                                                                              MWRowValues& values,
                                                                              std::span<const size_t> slots = {});

    MWKnownKeyDictionaryInitializer* initializer() const noexcept { return _initializer; }
    // The value in a slot of the layout, or none when unset; raises BXRangeException past it.
    BXObject* objectAtIndex(size_t index) const {
        checkSlot(index);
        return valueInSlot(index);
    }
    // Sets a slot of the layout; none unsets it. Raises BXRangeException past the layout.
    MWCONTROL_EXPORT void setObjectAtIndex(BXObject* value, size_t index);

    size_t count() const noexcept override { return _valueCount + _index.size(); }
    BXObject* objectForKey(const BXObject* key) const override {
        if (_initializer) {
            size_t index = _initializer->indexForKey(key);
            if (index != MWKnownKeyDictionaryInitializer::NotFound) return valueInSlot(index);
        }
        return _index.empty() || !key ? nullptr : BXMutableDictionary::objectForKey(key);
    }
    BXObject* objectForKey(std::string_view key) const override;
    // An immutable plain dictionary with the same entries.
    Ref<BXObject> copy() const override;
    // Another known-key dictionary of the same layout.
    Ref<BXObject> mutableCopy() const override;

protected:
    void set(BXObject* key, BXObject* value) override;
    void remove(const BXObject* key) override;
    void removeAll() override;
    void destroy() const noexcept override;
    void makeSlotValues() const override;

private:
    // A dictionary of the layout (none for no layout) with every slot unset, in one allocation
    // that holds the object and then its slots; `destroy` gives the allocation back.
    static Ref<MWMutableKnownKeyDictionary> withInlineSlots(MWKnownKeyDictionaryInitializer* initializer);
    // The same with room after the slots for a kept value each, copied from `values` (none
    // for values of kind None), and `bytes` bytes of their strings and data.
    static Ref<MWMutableKnownKeyDictionary> withKeptValues(MWKnownKeyDictionaryInitializer* initializer, size_t bytes,
                                                           const MWRowValue* values);
    // A row of `initializer`'s layout holding `objects` in layout order (none leaves a slot unset).
    template <class Objects>
    static Ref<MWMutableKnownKeyDictionary> withValues(MWKnownKeyDictionaryInitializer* initializer, Objects objects);
    MWMutableKnownKeyDictionary(MWKnownKeyDictionaryInitializer* initializer, Entry* inlineSlots) noexcept;
    // Takes `initializer` as layout and makes its slots, unset, in `slots` (room for its count).
    void layOut(MWKnownKeyDictionaryInitializer* initializer, Entry* slots) noexcept;
    // Lays out with slots of their own allocation.
    void layOutOnHeap(MWKnownKeyDictionaryInitializer* initializer);
    // Destroys the slots (giving up their borrowed keys) and frees them when they have an
    // allocation of their own.
    void dropSlots() noexcept;
    void checkSlot(size_t index) const {
        if (index >= _slotCount) raiseBeyondLayout(index);
    }
    [[noreturn]] void raiseBeyondLayout(size_t index) const;
    // The value of a slot, made now from the value kept in place when it has none yet.
    BXObject* valueInSlot(size_t index) const {
        BXObject* value = std::atomic_ref<BXObject*>(slotValue(index)).load(std::memory_order_acquire);
        return value || !_keepsValues ? value : makeValue(index);
    }
    BXObject* makeValue(size_t index) const;
    // The pointer a slot's value Ref holds (the Ref is that pointer and nothing else).
    BXObject*& slotValue(size_t index) const noexcept { return *reinterpret_cast<BXObject**>(&_slots[index].value); }
    // The values kept in place, one per slot, right after the slots (with `_keepsValues`).
    MWRowValue* keptValues() const noexcept { return reinterpret_cast<MWRowValue*>(_slots + _slotCount); }
    // Whether the slot holds a value, made or kept.
    bool holdsValue(size_t index) const noexcept;
    // Takes slot `from` of `source` into slot `to`: its value when made, else its kept value.
    void takeSlot(size_t to, const MWMutableKnownKeyDictionary& source, size_t from);
    // A dictionary of the layout with every slot unset and room for kept values, sharing the
    // bytes of `source`'s values.
    static Ref<MWMutableKnownKeyDictionary> sharingValuesOf(MWKnownKeyDictionaryInitializer* initializer,
                                                           const MWMutableKnownKeyDictionary& source);

    // Not counted: layouts live for the process (MWKnownKeyDictionaryInitializer).
    MWKnownKeyDictionaryInitializer* _initializer = nullptr;
    size_t _valueCount = 0;      // slots that hold a value
    bool _slotsOnHeap = false;   // the slots have an allocation of their own
    bool _inlineStorage = false; // the object was allocated with room for slots after it
    bool _keepsValues = false;   // a kept value per slot follows the slots (see MWRowValues.h)
    mutable std::atomic<bool> _makingValue{false};  // held while a made value is stored
    // The buffer the kept values' strings and data are ranges of: after the kept values, or the
    // buffer of `_bytesOwner`, which holds it.
    const char* _bytes = nullptr;
    Ref<MWMutableKnownKeyDictionary> _bytesOwner;
};

}  // namespace internal

#endif

// BXDictionary.h - key-value collections and their mutable form.
//
// Keys are compared with isEqual and hash; a dictionary keeps its keys in insertion order, so
// anything printed or written from one is deterministic. String keys can be looked up with a
// std::string_view without making a string. Keys are copied when stored (a mutable string used
// as a key cannot change under the dictionary).
//
// Lookup, insertion and removal take constant time on average. Removal leaves a hole in the
// entry list that iteration skips; the holes are squeezed out when a new key is added and they
// outnumber the entries. So removing entries (the current one included) while iterating is
// safe; adding keys while iterating is not.
//
// Subclasses may keep their own key layout (the control layer's known-key rows do): lookup,
// count and the protected mutators are virtual, and a subclass may keep entries of its own in
// slots (`_slots`) that iteration walks before the ordinary entries. A slot may lack a value;
// iteration skips it. A plain dictionary has no slots.
#ifndef PLINTH_BXDICTIONARY_H
#define PLINTH_BXDICTIONARY_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <cstdint>
#include <utility>
#include <vector>

class BXArray;

namespace internal {
// The index of a dictionary's entries: one open-addressing table (linear probing, removal by
// shifting back) of entry positions, each beside 32 bits of its key's spread hash. A probe
// compares keys only where those bits agree, and growing the table or renumbering the positions
// hashes no key again. No allocation per entry; the keys stay in the entries.
class BXEntryIndex {
public:
    static constexpr size_t NotFound = static_cast<size_t>(-1);

    size_t size() const noexcept { return _count; }
    bool empty() const noexcept { return _count == 0; }
    void clear() noexcept {
        _slots.clear();
        _count = 0;
    }
    // The position, among those indexed under `hash`, that `matches(position)` accepts.
    template <class Matches>
    size_t find(size_t hash, Matches matches) const {
        if (_count == 0) return NotFound;
        uint32_t tag = tagOf(hash);
        for (size_t i = tag & mask();; i = (i + 1) & mask()) {
            uint64_t slot = _slots[i];
            if (slot == 0) return NotFound;
            if (static_cast<uint32_t>(slot >> 32) == tag && matches(positionOf(slot))) return positionOf(slot);
        }
    }
    // Indexes `position` under `hash`; its key must not be indexed yet.
    void insert(size_t hash, size_t position);
    // Forgets `position`, indexed under `hash`.
    void erase(size_t hash, size_t position) noexcept;
    // Gives every indexed position p the position moved[p].
    void renumber(const std::vector<size_t>& moved) noexcept;

private:
    static uint32_t tagOf(size_t hash) noexcept {
        return static_cast<uint32_t>((static_cast<uint64_t>(hash) * 0x9e3779b97f4a7c15ULL) >> 32);
    }
    // A slot is the tag above the position + 1, so that 0 is an empty slot.
    static size_t positionOf(uint64_t slot) noexcept { return static_cast<uint32_t>(slot) - 1; }
    size_t mask() const noexcept { return _slots.size() - 1; }
    void place(uint64_t slot) noexcept;

    std::vector<uint64_t> _slots;  // empty, or a power of two of them
    size_t _count = 0;
};
}  // namespace internal

class PLINTH_EXPORT BXDictionary : public BXObject {
    BX_CLASS(BXDictionary, BXObject)

    struct Entry {
        Ref<BXObject> key;
        Ref<BXObject> value;
    };
    using Storage = std::vector<Entry>;

    // Walks the entries that hold a value: the slots, then the ordinary entries.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        // The end of the entries [rest, last).
        explicit const_iterator(const Entry* last) : _at(last), _end(last), _rest(last), _last(last), _inRest(true) {}
        const_iterator(const Entry* slots, const Entry* slotsEnd, const Entry* rest, const Entry* last)
            : _at(slots), _end(slotsEnd), _rest(rest), _last(last) { skipEmpty(); }
        reference operator*() const { return *_at; }
        pointer operator->() const { return _at; }
        const_iterator& operator++() { ++_at; skipEmpty(); return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++*this; return old; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a._at == b._at; }

    private:
        void skipEmpty() {
            for (;;) {
                while (_at != _end && !_at->value) ++_at;
                if (_at != _end || _inRest) return;
                _at = _rest;
                _end = _last;
                _inRest = true;
            }
        }
        const Entry* _at = nullptr;
        const Entry* _end = nullptr;
        const Entry* _rest = nullptr;
        const Entry* _last = nullptr;
        bool _inRest = false;
    };

    BXDictionary() = default;
    // Pairs of key and value; a later equal key replaces an earlier one.
    BXDictionary(std::initializer_list<std::pair<BXObject*, BXObject*>> entries);
    BXDictionary(const BXDictionary& other);

    static Ref<BXDictionary> dictionary() { return make<BXDictionary>(); }
    // {{key, value}, ...}
    static Ref<BXDictionary> dictionaryWithPairs(std::initializer_list<std::pair<BXObject*, BXObject*>> entries);
    static Ref<BXDictionary> dictionaryWithObjects(const BXArray* objects, const BXArray* keys);
    static Ref<BXDictionary> dictionaryWithDictionary(const BXDictionary* other);
    // Reads a property list file holding a dictionary: none when the file cannot be read or
    // holds another kind of value; BXParseErrorException naming the file and line on a syntax
    // error.
    static Ref<BXDictionary> dictionaryWithContentsOfFile(std::string_view path);

    virtual size_t count() const noexcept { return _index.size(); }
    bool isEmpty() const noexcept { return count() == 0; }
    virtual BXObject* objectForKey(const BXObject* key) const;
    virtual BXObject* objectForKey(std::string_view key) const;
    // The value as a string, array or dictionary; none when absent or of another class.
    BXString* stringForKey(std::string_view key) const;
    BXArray* arrayForKey(std::string_view key) const;
    BXDictionary* dictionaryForKey(std::string_view key) const;

    Ref<BXArray> allKeys() const;
    Ref<BXArray> allValues() const;
    Ref<BXArray> allKeysForObject(const BXObject* value) const;
    // Keys in code-point order (string keys) for deterministic output.
    Ref<BXArray> sortedKeys() const;
    const_iterator begin() const {
        if (_lazySlots) makeSlotValues();
        return {_slots, _slots + _slotCount, _entries.data(), _entries.data() + _entries.size()};
    }
    const_iterator end() const noexcept { return const_iterator(_entries.data() + _entries.size()); }
    bool isEqualToDictionary(const BXDictionary* other) const;
    // Writes the property-list text of the dictionary; atomically as BXData::writeToFile does.
    bool writeToFile(std::string_view path, bool atomically) const;

    bool isEqual(const BXObject* other) const override;
    size_t hash() const override { return count(); }
    Ref<BXString> description() const override;
    [[nodiscard]] Ref<BXObject> copy() const override;
    [[nodiscard]] Ref<BXObject> mutableCopy() const override;

protected:
    virtual void set(BXObject* key, BXObject* value);
    virtual void remove(const BXObject* key);
    virtual void removeAll() { _entries.clear(); _index.clear(); }
    // Takes the ordinary entries of `other`, in order and without holes.
    void copyEntries(const BXDictionary& other);

    // Set by a subclass whose slots make their values only when asked (the control layer's
    // fetched rows): iteration first has `makeSlotValues` make every one.
    bool _lazySlots = false;
    virtual void makeSlotValues() const {}
    // The ordinary entries in insertion order; a removed entry leaves a hole (no key, no value)
    // until the holes are squeezed out. `_index` maps every key present to its entry's position.
    Storage _entries;
    internal::BXEntryIndex _index;
    // A subclass's own entries, kept and looked up by the subclass and walked first by
    // iteration; none in a plain dictionary.
    Entry* _slots = nullptr;
    size_t _slotCount = 0;

private:
    // Removes the holes from the entries and renumbers the index.
    void squeeze();
    size_t positionOf(const BXObject* key, size_t hash) const;
    size_t positionOf(std::string_view key) const;
};

class PLINTH_EXPORT BXMutableDictionary : public BXDictionary {
    BX_CLASS(BXMutableDictionary, BXDictionary)

    using BXDictionary::BXDictionary;
    explicit BXMutableDictionary(const BXDictionary& other) : BXDictionary(other) {}
    static Ref<BXMutableDictionary> dictionary() { return make<BXMutableDictionary>(); }

    // Raises BXInvalidArgumentException for a none key or value.
    void setObject(BXObject* value, BXObject* key);
    void setObject(BXObject* value, std::string_view key);
    void removeObjectForKey(const BXObject* key) { remove(key); }
    void removeObjectForKey(std::string_view key);
    void removeObjectsForKeys(const BXArray* keys);
    void removeAllObjects() { removeAll(); }
    void addEntriesFromDictionary(const BXDictionary* other);
    void setDictionary(const BXDictionary* other);

    [[nodiscard]] Ref<BXObject> copy() const override;
};

#endif

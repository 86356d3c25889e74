// BXDictionary.cpp - key-value collections and their mutable form.
#include "plinth/BXDictionary.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXPropertyListWriter.h"
#include "plinth/BXString.h"

#include <algorithm>
#include <array>

// Stores key-value pairs in a vector of entries, with a hash index from each key to its entry's
// position. Additions go through set, which copies the key and appends, so iteration follows
// insertion order. Removing an entry empties its slot and drops its key from the index without
// shifting the others; the difference between the two sizes is therefore the number of holes.
// squeeze closes the holes and renumbers the index, either when a dictionary is copied or when
// holes outnumber live entries on insertion. Code that changes one table must keep the other in
// step.
BX_DEFINE_CLASS(BXDictionary, BXObject)
BX_DEFINE_CLASS(BXMutableDictionary, BXDictionary)

namespace internal {

void BXEntryIndex::insert(size_t hash, size_t position) {
    if (position >= UINT32_MAX) BXException::raise(BXRangeException, "a dictionary cannot hold %u entries", position + 1);
    // At most three quarters full, so that probes stay short.
    if ((_count + 1) * 4 > _slots.size() * 3) {
        std::vector<uint64_t> old(_slots.size() ? 2 * _slots.size() : 8, 0);
        old.swap(_slots);
        for (uint64_t slot : old)
            if (slot) place(slot);
    }
    place(static_cast<uint64_t>(tagOf(hash)) << 32 | (position + 1));
    ++_count;
}

void BXEntryIndex::place(uint64_t slot) noexcept {
    size_t i = static_cast<uint32_t>(slot >> 32) & mask();
    while (_slots[i]) i = (i + 1) & mask();
    _slots[i] = slot;
}

void BXEntryIndex::erase(size_t hash, size_t position) noexcept {
    size_t hole = tagOf(hash) & mask();
    while (positionOf(_slots[hole]) != position) hole = (hole + 1) & mask();
    // Each slot after the hole that probing could not reach past the hole moves back into it.
    for (size_t i = (hole + 1) & mask(); _slots[i]; i = (i + 1) & mask()) {
        size_t home = static_cast<uint32_t>(_slots[i] >> 32) & mask();
        if (((i - home) & mask()) >= ((i - hole) & mask())) {
            _slots[hole] = _slots[i];
            hole = i;
        }
    }
    _slots[hole] = 0;
    --_count;
}

void BXEntryIndex::renumber(const std::vector<size_t>& moved) noexcept {
    for (uint64_t& slot : _slots)
        if (slot) slot = (slot & 0xffffffff00000000ULL) | (moved[positionOf(slot)] + 1);
}

}  // namespace internal

namespace {
// Stored keys are immutable copies, so a string key is nearly always a plain BXString: test for
// that first, without the cost of a dynamic cast on every probe of a lookup.
bool isStringKey(const BXObject* key, std::string_view text) {
    const BXString* s = key->classObject() == BXString::staticClass() ? static_cast<const BXString*>(key)
                                                                      : BXCast<const BXString>(key);
    return s && s->view() == text;
}

// The key string of `text`. Dictionaries are filled with the same few names over and over (a
// row per record), so each thread keeps the last short key strings it made in a small table by
// hash and shares them among the dictionaries it fills, rather than making a string per entry.
Ref<BXString> keyString(std::string_view text) {
    constexpr size_t KeptLength = 64;
    if (text.size() > KeptLength) return BXStr(text);
    static thread_local std::array<Ref<BXString>, 64> kept;
    Ref<BXString>& slot = kept[BXStringHash(text) % kept.size()];
    if (!slot || slot->view() != text) slot = BXStr(text);
    return slot;
}
}  // namespace

size_t BXDictionary::positionOf(const BXObject* key, size_t hash) const {
    return _index.find(hash, [&](size_t position) { return key->isEqual(_entries[position].key.get()); });
}

size_t BXDictionary::positionOf(std::string_view key) const {
    return _index.find(BXStringHash(key), [&](size_t position) { return isStringKey(_entries[position].key.get(), key); });
}

BXDictionary::BXDictionary(std::initializer_list<std::pair<BXObject*, BXObject*>> entries) {
    for (const auto& [key, value] : entries) set(key, value);
}

BXDictionary::BXDictionary(const BXDictionary& other) : BXObject(other) {
    if (other._slotCount == 0) {
        copyEntries(other);
        return;
    }
    // A subclass with slots of its own: copy the entries that hold a value.
    _entries.reserve(other.count());
    for (const auto& e : other) {
        _index.insert(e.key->hash(), _entries.size());
        _entries.push_back(e);
    }
}

void BXDictionary::copyEntries(const BXDictionary& other) {
    _entries = other._entries;
    _index = other._index;
    // Copied positions still count the holes, so both tables are taken over whole before the holes
    // are closed.
    if (_entries.size() != _index.size()) squeeze();
}

void BXDictionary::squeeze() {
    // Each entry's new position, then the index renumbered from it: no key is hashed again.
    std::vector<size_t> moved(_entries.size());
    size_t kept = 0;
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (!_entries[i].key) continue;
        moved[i] = kept;
        if (kept != i) _entries[kept] = std::move(_entries[i]);
        ++kept;
    }
    _entries.resize(kept);
    _index.renumber(moved);
}

Ref<BXDictionary> BXDictionary::dictionaryWithPairs(std::initializer_list<std::pair<BXObject*, BXObject*>> entries) {
    return make<BXDictionary>(entries);
}

Ref<BXDictionary> BXDictionary::dictionaryWithObjects(const BXArray* objects, const BXArray* keys) {
    size_t n = objects ? objects->count() : 0;
    // A none array counts as empty, so two none arrays give an empty dictionary.
    if (n != (keys ? keys->count() : 0))
        BXException::raise(BXInvalidArgumentException, "%u objects for %u keys", n,
                           keys ? keys->count() : 0);
    auto d = make<BXDictionary>();
    for (size_t i = 0; i < n; ++i) d->set(keys->objectAtIndex(i), objects->objectAtIndex(i));
    return d;
}

Ref<BXDictionary> BXDictionary::dictionaryWithDictionary(const BXDictionary* other) {
    return other ? make<BXDictionary>(*other) : make<BXDictionary>();
}

BXObject* BXDictionary::objectForKey(const BXObject* key) const {
    if (!key) return nullptr;
    size_t position = positionOf(key, key->hash());
    return position == internal::BXEntryIndex::NotFound ? nullptr : _entries[position].value.get();
}

BXObject* BXDictionary::objectForKey(std::string_view key) const {
    size_t position = positionOf(key);
    return position == internal::BXEntryIndex::NotFound ? nullptr : _entries[position].value.get();
}

BXString* BXDictionary::stringForKey(std::string_view key) const { return BXCast<BXString>(objectForKey(key)); }
BXArray* BXDictionary::arrayForKey(std::string_view key) const { return BXCast<BXArray>(objectForKey(key)); }
BXDictionary* BXDictionary::dictionaryForKey(std::string_view key) const { return BXCast<BXDictionary>(objectForKey(key)); }

Ref<BXArray> BXDictionary::allKeys() const {
    BXArray::Storage keys;
    keys.reserve(count());
    for (const auto& e : *this) keys.push_back(e.key);
    return make<BXArray>(std::move(keys));
}

Ref<BXArray> BXDictionary::allValues() const {
    BXArray::Storage values;
    values.reserve(count());
    for (const auto& e : *this) values.push_back(e.value);
    return make<BXArray>(std::move(values));
}

Ref<BXArray> BXDictionary::allKeysForObject(const BXObject* value) const {
    BXArray::Storage keys;
    for (const auto& e : *this)
        if (BXEqualObjects(e.value.get(), value)) keys.push_back(e.key);
    return make<BXArray>(std::move(keys));
}

Ref<BXArray> BXDictionary::sortedKeys() const {
    BXArray::Storage keys;
    keys.reserve(count());
    for (const auto& e : *this) keys.push_back(e.key);
    // Keys order by their text, so 10 comes before 9. Keys of different types with the same text,
    // such as the number 1 and "1", keep their insertion order because the sort is stable.
    std::stable_sort(keys.begin(), keys.end(), [](const Ref<BXObject>& a, const Ref<BXObject>& b) {
        return a->description()->view() < b->description()->view();
    });
    return make<BXArray>(std::move(keys));
}

bool BXDictionary::isEqualToDictionary(const BXDictionary* other) const {
    if (!other || other->count() != count()) return false;
    // Checking one direction is enough: the counts match and keys are unique. A key absent from
    // the other side looks up as none, which no value stored through set can be.
    for (const auto& e : *this)
        if (!BXEqualObjects(e.value.get(), other->objectForKey(e.key.get()))) return false;
    return true;
}

bool BXDictionary::isEqual(const BXObject* other) const {
    return this == other || isEqualToDictionary(BXCast<const BXDictionary>(other));
}

Ref<BXString> BXDictionary::description() const { return BXStr(BXCollectionDescriptionText(this)); }
Ref<BXObject> BXDictionary::copy() const { return Ref<BXObject>(const_cast<BXDictionary*>(this)); }
Ref<BXObject> BXDictionary::mutableCopy() const { return make<BXMutableDictionary>(*this); }

void BXDictionary::set(BXObject* key, BXObject* value) {
    if (!key || !value)
        BXException::raise(BXInvalidArgumentException, "cannot insert none %s into a dictionary",
                           key ? "value" : "key");
    size_t hash = key->hash();
    if (size_t position = positionOf(key, hash); position != internal::BXEntryIndex::NotFound) {
        _entries[position].value = value;
        return;
    }
    if (size_t holes = _entries.size() - _index.size(); holes > _index.size()) squeeze();
    // Room for a row's worth of entries at once, rather than growing through 1, 2 and 4.
    if (_entries.empty()) _entries.reserve(4);
    _index.insert(hash, _entries.size());
    _entries.push_back({key->copy(), Ref<BXObject>(value)});
}

void BXDictionary::remove(const BXObject* key) {
    if (!key) return;
    size_t hash = key->hash();
    size_t position = positionOf(key, hash);
    if (position == internal::BXEntryIndex::NotFound) return;
    Entry removed = std::move(_entries[position]);  // released last: `key` may be its key
    _index.erase(hash, position);
}

void BXMutableDictionary::setObject(BXObject* value, BXObject* key) { set(key, value); }
void BXMutableDictionary::setObject(BXObject* value, std::string_view key) { set(keyString(key), value); }

void BXMutableDictionary::removeObjectForKey(std::string_view key) {
    // Looking up first avoids creating a string object when the key is absent.
    if (BXObject* value = objectForKey(key)) {
        (void)value;
        remove(BXStr(key));
    }
}

void BXMutableDictionary::removeObjectsForKeys(const BXArray* keys) {
    if (!keys) return;
    for (const auto& k : *keys) remove(k.get());
}

void BXMutableDictionary::addEntriesFromDictionary(const BXDictionary* other) {
    if (!other || other == this) return;
    for (const auto& e : *other) set(e.key.get(), e.value.get());
}

void BXMutableDictionary::setDictionary(const BXDictionary* other) {
    if (other == this) return;
    // This dictionary may hold the last reference to the other one as a value, so it is retained
    // before everything is removed. A none argument just empties the dictionary.
    Ref<const BXDictionary> keep(other);
    removeAll();
    addEntriesFromDictionary(other);
}

// Unlike the immutable form, which answers itself, this takes a separate snapshot that later
// changes here do not reach; the values themselves are shared.
Ref<BXObject> BXMutableDictionary::copy() const { return make<BXDictionary>(*this); }

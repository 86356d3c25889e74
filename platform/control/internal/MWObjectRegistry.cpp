// MWObjectRegistry.cpp - an editing context's objects by global identifier, in one flat table.
#include "control/internal/MWObjectRegistry.h"

#include <bit>
#include <new>
#include <utility>

namespace internal {

namespace {

constexpr size_t FirstCapacity = 16;

bool holds(const MWObjectRegistry::Entry& entry, const MWGlobalID* globalID, size_t hash) {
    return entry.hash == hash && (entry.globalID == globalID || entry.globalID->isEqual(globalID));
}

}  // namespace

MWObjectRegistry::MWObjectRegistry(MWObjectRegistry&& other) noexcept
    : _entries(std::move(other._entries)), _mask(std::exchange(other._mask, 0)),
      _indexBits(std::exchange(other._indexBits, 0)), _count(std::exchange(other._count, 0)) {}

MWObjectRegistry::Entry* MWObjectRegistry::find(const MWGlobalID* globalID) const noexcept {
    if (!_entries) return nullptr;
    size_t hash = globalID->hash();
    for (size_t i = slotOf(hash);; i = (i + 1) & _mask) {
        Entry& entry = _entries[i];
        if (!entry.globalID) return nullptr;
        if (holds(entry, globalID, hash)) return &entry;
    }
}

MWObjectRegistry::Entry& MWObjectRegistry::findOrEmptySlot(const MWGlobalID* globalID) {
    if ((_count + 1) * 5 > capacity() * 4) grow();
    size_t hash = globalID->hash();
    for (size_t i = slotOf(hash);; i = (i + 1) & _mask) {
        Entry& entry = _entries[i];
        if (!entry.globalID || holds(entry, globalID, hash)) return entry;
    }
}

void MWObjectRegistry::fill(Entry& emptySlot, MWGlobalID* globalID, BXObject* object) noexcept {
    globalID->retain();
    object->retain();
    emptySlot = Entry{globalID->hash(), globalID, object};
    ++_count;
}

void MWObjectRegistry::remove(Entry& entry) noexcept {
    // Released on return, when no entry is out of place: releasing may end objects whose
    // destruction reaches the context again.
    Ref<MWGlobalID> globalID = Ref<MWGlobalID>::adopt(entry.globalID);
    Ref<BXObject> object = Ref<BXObject>::adopt(entry.object);
    auto gap = static_cast<size_t>(&entry - _entries.get());
    // An entry after the gap moves into it unless its own slot lies after the gap: it would
    // then no longer be found from there.
    for (size_t i = (gap + 1) & _mask; _entries[i].globalID; i = (i + 1) & _mask) {
        size_t home = slotOf(_entries[i].hash);
        if (((i - home) & _mask) >= ((i - gap) & _mask)) {
            _entries[gap] = _entries[i];
            gap = i;
        }
    }
    _entries[gap] = Entry{};
    --_count;
}

void MWObjectRegistry::grow() {
    size_t oldCapacity = capacity();
    size_t newCapacity = oldCapacity ? oldCapacity * 2 : FirstCapacity;
    auto* grown = static_cast<Entry*>(std::calloc(newCapacity, sizeof(Entry)));
    if (!grown) throw std::bad_alloc();
    Entries old = std::exchange(_entries, Entries(grown));
    _mask = newCapacity - 1;
    _indexBits = static_cast<unsigned>(std::countr_zero(newCapacity));
    for (size_t j = 0; j < oldCapacity; ++j) {
        if (!old[j].globalID) continue;
        size_t i = slotOf(old[j].hash);
        while (_entries[i].globalID) i = (i + 1) & _mask;
        _entries[i] = old[j];
    }
}

}  // namespace internal

// MWSnapshotTable.cpp - what a database keeps per global identifier, in one open-addressing table.
#include "database/internal/MWSnapshotTable.h"

#include <utility>

namespace internal {

namespace {

// Identifier hashes may carry little in their low bits (small integer keys); mixing spreads them
// over the slots.
size_t mixed(size_t hash) noexcept {
    uint64_t h = hash;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<size_t>(h);
}

}  // namespace

MWSnapshotTable::Entry* MWSnapshotTable::find(const MWGlobalID* globalID) noexcept {
    if (_size == 0 || !globalID) return nullptr;
    size_t hash = mixed(globalID->hash());
    for (size_t i = slotFor(hash);; i = (i + 1) & (_slots.size() - 1)) {
        Entry& entry = _slots[i];
        if (!entry.globalID) return nullptr;
        if (entry.hash == hash && (entry.globalID.get() == globalID || entry.globalID->isEqual(globalID))) return &entry;
    }
}

MWSnapshotTable::Entry& MWSnapshotTable::findOrInsert(MWGlobalID* globalID) {
    if (Entry* entry = find(globalID)) return *entry;
    // At most three quarters full, so that probes stay short.
    if ((_size + 1) * 4 > _slots.size() * 3) grow();
    size_t hash = mixed(globalID->hash());
    size_t i = slotFor(hash);
    while (_slots[i].globalID) i = (i + 1) & (_slots.size() - 1);
    Entry& entry = _slots[i];
    entry.globalID = Ref<MWGlobalID>(globalID);
    entry.hash = hash;
    ++_size;
    return entry;
}

void MWSnapshotTable::erase(Entry* entry) noexcept {
    setSnapshot(*entry, nullptr);
    *entry = Entry();
    --_size;
    // Backward shift: each entry after the hole that could sit in it moves back, so that every
    // entry stays reachable from its home slot without passing a free slot.
    size_t mask = _slots.size() - 1;
    size_t hole = static_cast<size_t>(entry - _slots.data());
    for (size_t i = (hole + 1) & mask; _slots[i].globalID; i = (i + 1) & mask) {
        size_t home = slotFor(_slots[i].hash);
        bool reachesHole = ((i - home) & mask) >= ((i - hole) & mask);
        if (reachesHole) {
            _slots[hole] = std::move(_slots[i]);
            _slots[i] = Entry();
            hole = i;
        }
    }
}

void MWSnapshotTable::clear() noexcept {
    _slots.clear();
    _size = 0;
    _snapshotCount = 0;
}

void MWSnapshotTable::grow() {
    size_t slots = _slots.empty() ? 16 : _slots.size() * 2;
    std::vector<Entry> old = std::exchange(_slots, std::vector<Entry>(slots));
    for (Entry& entry : old) {
        if (!entry.globalID) continue;
        size_t i = slotFor(entry.hash);
        while (_slots[i].globalID) i = (i + 1) & (_slots.size() - 1);
        _slots[i] = std::move(entry);
    }
}

}  // namespace internal

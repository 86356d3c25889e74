// MWSnapshotTable.cpp - what a database keeps per global identifier, in one open-addressing table.
#include "database/internal/MWSnapshotTable.h"

#include <utility>

namespace internal {

namespace {

// Identifier hashes may carry little in their low bits (small integer keys); mixing spreads them
// over the slots.
uint32_t mixed(size_t hash) noexcept {
    uint64_t h = hash;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
}

}  // namespace

size_t MWSnapshotTable::probe(const MWGlobalID* globalID, uint32_t hash) const noexcept {
    for (size_t slot = home(hash);; slot = next(slot)) {
        uint64_t value = _index[slot];
        if (value == 0) return slot;
        if (hashIn(value) != hash) continue;
        const Entry& entry = _entries[positionIn(value)];
        if (entry.globalID.get() == globalID || entry.globalID->isEqual(globalID)) return slot;
    }
}

MWSnapshotTable::Entry* MWSnapshotTable::find(const MWGlobalID* globalID) noexcept {
    if (_entries.empty() || !globalID) return nullptr;
    uint64_t value = _index[probe(globalID, mixed(globalID->hash()))];
    return value == 0 ? nullptr : &_entries[positionIn(value)];
}

MWSnapshotTable::Entry& MWSnapshotTable::findOrInsert(MWGlobalID* globalID) {
    // At most three quarters of the index in use, so that probes stay short.
    if ((_entries.size() + 1) * 4 > _index.size() * 3) growIndex();
    uint32_t hash = mixed(globalID->hash());
    size_t slot = probe(globalID, hash);
    if (_index[slot] != 0) return _entries[positionIn(_index[slot])];
    _index[slot] = slotValue(hash, _entries.size());
    Entry& entry = _entries.emplace_back();
    entry.globalID = Ref<MWGlobalID>(globalID);
    entry.hash = hash;
    return entry;
}

size_t MWSnapshotTable::slotOf(size_t position) const noexcept {
    uint64_t wanted = slotValue(_entries[position].hash, position);
    size_t slot = home(_entries[position].hash);
    while (_index[slot] != wanted) slot = next(slot);
    return slot;
}

void MWSnapshotTable::erase(Entry* entry) noexcept {
    size_t position = static_cast<size_t>(entry - _entries.data());
    setSnapshot(*entry, nullptr);
    // Backward shift: each slot after the freed one whose entry could sit in it moves back, so that
    // every entry stays reachable from its home slot without passing a free slot.
    size_t mask = _index.size() - 1;
    size_t hole = slotOf(position);
    _index[hole] = 0;
    for (size_t slot = next(hole); _index[slot] != 0; slot = next(slot)) {
        size_t wanted = home(hashIn(_index[slot]));
        if (((slot - wanted) & mask) >= ((slot - hole) & mask)) {
            _index[hole] = std::exchange(_index[slot], 0);
            hole = slot;
        }
    }
    // The last entry fills the hole, so the entries stay dense.
    size_t last = _entries.size() - 1;
    if (position != last) {
        _index[slotOf(last)] = slotValue(_entries[last].hash, position);
        _entries[position] = std::move(_entries[last]);
    }
    _entries.pop_back();
}

void MWSnapshotTable::clear() noexcept {
    _entries.clear();
    _index.clear();
    _snapshotCount = 0;
}

void MWSnapshotTable::growIndex() {
    std::vector<uint64_t> old = std::exchange(_index, std::vector<uint64_t>(_index.empty() ? 16 : _index.size() * 2));
    for (uint64_t value : old) {
        if (value == 0) continue;
        size_t slot = home(hashIn(value));
        while (_index[slot] != 0) slot = next(slot);
        _index[slot] = value;
    }
}

}  // namespace internal

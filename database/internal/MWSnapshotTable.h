// MWSnapshotTable.h - what a database keeps per global identifier, in one open-addressing table.
//
// A database records a snapshot for every row it fetches, so recording and finding one is on the
// path of every fetched row. One table holds, per identifier, all that the database keeps of it:
// the row's snapshot, the count of its holders and its to-many snapshots. The entries (32 bytes
// each) lie side by side in one array, with no allocation per entry. An index of 8-byte slots,
// each an entry's position and hash, probed linearly by the hash the identifier keeps (it is
// hashed once, when it is made), finds them: a probe reads an entry only when its hash agrees,
// and compares the identifier with its own equality only then. A
// removal moves the last entry into the hole and shifts the index's run after the freed position
// back, so the entries stay dense and no tombstones build up in a table whose rows come and go.
//
// The table owns the identifiers and the values; a snapshot is stored as given, never copied, so
// it shares the storage of the fetched row it was made from.
#ifndef DATABASE_INTERNAL_MWSNAPSHOTTABLE_H
#define DATABASE_INTERNAL_MWSNAPSHOTTABLE_H

#ifndef MW_INSIDE_MWACCESS
#error "database/internal/MWSnapshotTable.h is internal to MWAccess"
#endif

#include "control/MWGlobalID.h"
#include "plinth/BXDictionary.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace internal {

class MWSnapshotTable {
public:
    struct Entry {
        Ref<MWGlobalID> globalID;  // none in a free slot
        Ref<BXDictionary> snapshot;
        // Relationship name -> array of destination identifiers, or MWNull for out of date.
        Ref<BXMutableDictionary> toManySnapshots;
        uint32_t hash = 0;   // the identifier's hash, mixed
        uint32_t count = 0;  // the holders' count; 0 when there is none

        bool isUnused() const noexcept { return !snapshot && !toManySnapshots && count == 0; }
    };

    // The entry of the identifier, or none.
    Entry* find(const MWGlobalID* globalID) noexcept;
    const Entry* find(const MWGlobalID* globalID) const noexcept {
        return const_cast<MWSnapshotTable*>(this)->find(globalID);
    }
    // The entry of the identifier, made empty when there is none. Entries move: an answer is valid
    // until the next insertion or removal.
    Entry& findOrInsert(MWGlobalID* globalID);
    // Removes the entry (one `find` or `findOrInsert` answered) and everything it holds.
    void erase(Entry* entry) noexcept;
    // Removes the entry when it holds nothing any more.
    void eraseIfUnused(Entry* entry) noexcept {
        if (entry->isUnused()) erase(entry);
    }
    void clear() noexcept;

    // The number of entries and of row snapshots.
    size_t size() const noexcept { return _entries.size(); }
    size_t snapshotCount() const noexcept { return _snapshotCount; }
    // Keeps the count of row snapshots; every change of an entry's snapshot goes through it.
    void setSnapshot(Entry& entry, Ref<BXDictionary> snapshot) noexcept {
        _snapshotCount += (snapshot ? 1 : 0) - (entry.snapshot ? 1 : 0);
        entry.snapshot = std::move(snapshot);
    }

    // Every entry; the body must not insert or remove.
    template <class Body>
    void forEach(Body body) const {
        for (const Entry& entry : _entries) body(entry);
    }

private:
    // An index slot: the entry's hash in the high half, its position + 1 in the low half; 0 is free.
    static uint64_t slotValue(uint32_t hash, size_t position) noexcept {
        return uint64_t(hash) << 32 | uint64_t(position + 1);
    }
    static uint32_t hashIn(uint64_t value) noexcept { return static_cast<uint32_t>(value >> 32); }
    static size_t positionIn(uint64_t value) noexcept { return static_cast<uint32_t>(value) - 1; }
    size_t next(size_t slot) const noexcept { return (slot + 1) & (_index.size() - 1); }
    size_t home(uint32_t hash) const noexcept { return hash & (_index.size() - 1); }
    // The free slot the probe for `hash` ends at, or the slot of the entry equal to `globalID`.
    size_t probe(const MWGlobalID* globalID, uint32_t hash) const noexcept;
    // The index slot that holds the entry at `position`.
    size_t slotOf(size_t position) const noexcept;
    void growIndex();

    std::vector<Entry> _entries;
    std::vector<uint64_t> _index;  // a power of two in size, or empty
    size_t _snapshotCount = 0;
};

}  // namespace internal

#endif

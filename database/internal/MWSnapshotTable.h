// MWSnapshotTable.h - what a database keeps per global identifier, in one open-addressing table.
//
// A database records a snapshot for every row it fetches, so recording and finding one is on the
// path of every fetched row. One table holds, per identifier, all that the database keeps of it:
// the row's snapshot, the count of its holders and its to-many snapshots. An entry is one slot of
// a flat array (no allocation per entry), found by the hash the identifier keeps (it is hashed
// once, when it is made) and compared with the identifier's own equality only when the hashes
// agree. Linear probing; a removal shifts the entries after it back, so no tombstones build up
// in a table whose rows come and go.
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
        size_t hash = 0;
        uint32_t count = 0;  // the holders' count; 0 when there is none

        bool isUnused() const noexcept { return !snapshot && !toManySnapshots && count == 0; }
    };

    // The entry of the identifier, or none.
    Entry* find(const MWGlobalID* globalID) noexcept;
    const Entry* find(const MWGlobalID* globalID) const noexcept {
        return const_cast<MWSnapshotTable*>(this)->find(globalID);
    }
    // The entry of the identifier, made empty when there is none. The answer is valid until the
    // next insertion or removal.
    Entry& findOrInsert(MWGlobalID* globalID);
    // Removes the entry (one `find` or `findOrInsert` answered) and everything it holds.
    void erase(Entry* entry) noexcept;
    // Removes the entry when it holds nothing any more.
    void eraseIfUnused(Entry* entry) noexcept {
        if (entry->isUnused()) erase(entry);
    }
    void clear() noexcept;

    // The number of entries and of row snapshots.
    size_t size() const noexcept { return _size; }
    size_t snapshotCount() const noexcept { return _snapshotCount; }
    // Keeps the count of row snapshots; every change of an entry's snapshot goes through it.
    void setSnapshot(Entry& entry, Ref<BXDictionary> snapshot) noexcept {
        _snapshotCount += (snapshot ? 1 : 0) - (entry.snapshot ? 1 : 0);
        entry.snapshot = std::move(snapshot);
    }

    // Every entry, in slot order; the body must not insert or remove.
    template <class Body>
    void forEach(Body body) const {
        for (const Entry& entry : _slots)
            if (entry.globalID) body(entry);
    }

private:
    size_t slotFor(size_t hash) const noexcept { return hash & (_slots.size() - 1); }
    void grow();

    std::vector<Entry> _slots;  // a power of two in size, or empty
    size_t _size = 0;
    size_t _snapshotCount = 0;
};

}  // namespace internal

#endif

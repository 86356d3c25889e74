// MWObjectRegistry.h - an editing context's objects by global identifier, in one flat table.
//
// Open addressing with linear probing over a power-of-two array of entries, at most four fifths
// full. An entry is three words: the identifier's hash (read once from the identifier, which
// computed it when it was made), the identifier and the object, so probing compares hashes
// before it touches an identifier and growing never touches one; no entry is allocated on its
// own, and the array starts zeroed, an empty slot being all zeroes. Removal shifts the entries
// after the gap back into it (no tombstones), so a look-up after many removals probes no
// further than it would have before them.
//
// The slot of a hash is its low bits with the bits above them folded in (xor). Identifiers of
// consecutive integer keys, the common case, then take consecutive slots: rows fetched in key
// order are recorded, looked up and released walking the table and their objects in memory
// order. Folding spreads keys that differ only above the slot bits (a stride of a power of
// two); a full mix would spread everything and make every access to a large table a cache miss.
//
// The table owns the identifiers and objects of its entries (one count each, taken in `fill`
// and given back when the entry goes).
#ifndef CONTROL_INTERNAL_MWOBJECTREGISTRY_H
#define CONTROL_INTERNAL_MWOBJECTREGISTRY_H

#ifndef MW_INSIDE_MWCONTROL
#error "control/internal/MWObjectRegistry.h is internal to MWControl"
#endif

#include "control/MWEnterpriseObject.h"
#include "control/MWGlobalID.h"
#include "control/internal/MWCachedCast.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <utility>

namespace internal {

class MWObjectRegistry {
public:
    struct Entry {
        size_t hash;
        MWGlobalID* globalID;  // none in an empty slot
        BXObject* object;
    };

    MWObjectRegistry() = default;
    // Takes the other table's entries and leaves it empty.
    MWObjectRegistry(MWObjectRegistry&& other) noexcept;
    MWObjectRegistry& operator=(MWObjectRegistry&&) = delete;
    ~MWObjectRegistry() {
        drain([](Entry&) {});
    }

    size_t size() const noexcept { return _count; }

    // The object as an enterprise object, none for any other object.
    MWEnterpriseObject* enterpriseObject(const BXObject* object) const noexcept { return _cast(object); }

    // The entry of an identifier equal to `globalID`, or none.
    Entry* find(const MWGlobalID* globalID) const noexcept;
    // The entry of an identifier equal to `globalID`, else the empty slot where it belongs (the
    // table grows first when it must), which `fill` takes before the table changes otherwise.
    Entry& findOrEmptySlot(const MWGlobalID* globalID);
    void fill(Entry& emptySlot, MWGlobalID* globalID, BXObject* object) noexcept;
    // Takes the entry out; its identifier and object are released once the table is whole again.
    void remove(Entry& entry) noexcept;

    template <class Visit>
    void forEach(Visit&& visit) const {
        for (size_t i = 0; i < capacity(); ++i)
            if (_entries[i].globalID) visit(static_cast<const Entry&>(_entries[i]));
    }
    // Shows each entry to `visit`, then releases its identifier and object while the entry is at
    // hand, and leaves the table empty. The objects and identifiers of the entries a little
    // ahead are fetched into the cache meanwhile: each is touched once, and a large registry's
    // objects are rarely still in the cache when it goes.
    template <class Visit>
    void drain(Visit&& visit) {
        constexpr size_t Ahead = 16;
        for (size_t i = 0; i < capacity(); ++i) {
            if (i + Ahead < capacity())
                if (const Entry& later = _entries[i + Ahead]; later.globalID) {
                    __builtin_prefetch(later.object, 1);
                    __builtin_prefetch(later.globalID, 1);
                }
            Entry& entry = _entries[i];
            if (!entry.globalID) continue;
            visit(entry);
            // Emptied before the release, so that a visit that raises leaves no entry to
            // release twice.
            Entry taken = std::exchange(entry, Entry{});
            taken.object->release();
            taken.globalID->release();
        }
        _entries.reset();
        _mask = 0;
        _indexBits = 0;
        _count = 0;
    }

private:
    static_assert(std::is_trivially_copyable_v<Entry>, "entries move as bytes and start as zeroes");
    struct Free {
        void operator()(Entry* entries) const noexcept { std::free(entries); }
    };
    using Entries = std::unique_ptr<Entry[], Free>;
    size_t capacity() const noexcept { return _entries ? _mask + 1 : 0; }
    size_t slotOf(size_t hash) const noexcept { return (hash ^ (hash >> _indexBits)) & _mask; }
    void grow();

    Entries _entries;
    mutable MWCachedCast<MWEnterpriseObject> _cast;
    size_t _mask = 0;         // capacity - 1
    unsigned _indexBits = 0;  // log2(capacity)
    size_t _count = 0;
};

}  // namespace internal

#endif

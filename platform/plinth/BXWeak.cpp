// BXWeak.cpp - the side table of weak references.
//
// One entry per weakly referenced object, shared by all its weak references and counted by them.
// The target field is cleared, under the table's lock, by the target's destructor; a load reads
// it and takes a count under the same lock, and only while the count is above zero, so a target
// whose last count is gone is never revived and its memory cannot be freed during a load.
#include "plinth/BXWeak.h"

#include <mutex>
#include <unordered_map>

struct BXWeakEntry {
    std::atomic<const BXObject*> target;  // written under the table's lock
    size_t references = 0;                // guarded by the table's lock
};

namespace internal {

// What the table needs of an object beyond its public face.
struct BXWeakAccess {
    static void markWeaklyReferenced(const BXObject* object) noexcept {
        object->_weaklyReferenced.store(true, std::memory_order_release);
    }
    // Takes a count only while the count is above zero: zero means the object is going away.
    static bool tryRetain(const BXObject* object) noexcept {
        uint32_t count = object->_retainCount.load(std::memory_order_relaxed);
        while ((count & ~BXObject::ObservedBit) != 0) {
            if (object->_retainCount.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
                if (count & BXObject::ObservedBit) object->observedCountChanged(count, count + 1);
                return true;
            }
        }
        return false;
    }
};

}  // namespace internal

namespace {

struct WeakTable {
    std::mutex lock;
    std::unordered_map<const BXObject*, BXWeakEntry*> entries;
};
WeakTable& weakTable() {
    static WeakTable* const table = new WeakTable;  // lives until the process ends
    return *table;
}

}  // namespace

BXWeakEntry* BXWeakEntryFor(const BXObject* object) {
    if (!object) return nullptr;
    WeakTable& table = weakTable();
    std::lock_guard guard(table.lock);
    BXWeakEntry*& entry = table.entries[object];
    if (!entry) {
        entry = new BXWeakEntry;
        entry->target.store(object, std::memory_order_release);
        internal::BXWeakAccess::markWeaklyReferenced(object);
    }
    ++entry->references;
    return entry;
}

void BXWeakEntryRetain(BXWeakEntry* entry) noexcept {
    if (!entry) return;
    std::lock_guard guard(weakTable().lock);
    ++entry->references;
}

void BXWeakEntryRelease(BXWeakEntry* entry) noexcept {
    if (!entry) return;
    {
        WeakTable& table = weakTable();
        std::lock_guard guard(table.lock);
        if (--entry->references > 0) return;
        // The last weak reference. The target's flag stays set: its sole owner's release must
        // not skip the atomic decrement while a weak load made just before may still hold a
        // count (BXObject::release), and its destructor then only finds no entry.
        if (const BXObject* target = entry->target.load(std::memory_order_relaxed)) table.entries.erase(target);
    }
    delete entry;
}

BXObject* BXWeakEntryLoad(const BXWeakEntry* entry) noexcept {
    if (!entry) return nullptr;
    std::lock_guard guard(weakTable().lock);
    const BXObject* target = entry->target.load(std::memory_order_relaxed);
    if (!target || !internal::BXWeakAccess::tryRetain(target)) return nullptr;
    return const_cast<BXObject*>(target);
}

const BXObject* BXWeakEntryAddress(const BXWeakEntry* entry) noexcept {
    return entry ? entry->target.load(std::memory_order_acquire) : nullptr;
}

namespace internal {

void BXClearWeakReferences(const BXObject* object) noexcept {
    WeakTable& table = weakTable();
    std::lock_guard guard(table.lock);
    auto found = table.entries.find(object);
    if (found == table.entries.end()) return;
    found->second->target.store(nullptr, std::memory_order_release);
    table.entries.erase(found);
}

}  // namespace internal

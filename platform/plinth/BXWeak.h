// BXWeak.h - weak references: a pointer that does not own, and turns to none when its target goes.
//
// `BXWeak<T>` keeps a non-owning reference (a delegate, an observer) without keeping the target
// alive and without dangling: `load()` answers a Ref to the target while anything else still
// owns it, and none from the moment its count has reached zero, also while another thread is
// still destroying it. A target is never revived.
//
//   BXWeak<BXObject> _delegate;
//   ...
//   if (Ref<BXObject> delegate = _delegate.load()) delegate->performSelector(...);
//
// Weak references live in a side table keyed by target: every weak reference to one object
// shares one entry, made when the first is taken. The table's lock is held while a load takes a
// count (only when the count is above zero) and while a dying object clears its entry, so a load
// and the final release cannot cross. An object that was never weakly referenced pays one flag
// test when it is destroyed, nothing on retain or release.
#ifndef PLINTH_BXWEAK_H
#define PLINTH_BXWEAK_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <utility>

// The side-table entry that every weak reference to one object shares. BXWeak's inline
// operations call these, so they are part of what Plinth exports to its users.
struct BXWeakEntry;
// The entry of `object`, with one more weak reference counted on it (none for none).
PLINTH_EXPORT BXWeakEntry* BXWeakEntryFor(const BXObject* object);
PLINTH_EXPORT void BXWeakEntryRetain(BXWeakEntry* entry) noexcept;
PLINTH_EXPORT void BXWeakEntryRelease(BXWeakEntry* entry) noexcept;
// The target with a count taken for the caller, or none once it is going away.
PLINTH_EXPORT BXObject* BXWeakEntryLoad(const BXWeakEntry* entry) noexcept;
// The target's address while it is alive, for identity only (never to be used as a pointer).
PLINTH_EXPORT const BXObject* BXWeakEntryAddress(const BXWeakEntry* entry) noexcept;

template <class T>
class BXWeak {
public:
    BXWeak() noexcept = default;
    BXWeak(std::nullptr_t) noexcept {}
    BXWeak(T* object) : _entry(BXWeakEntryFor(object)) {}
    BXWeak(const Ref<T>& object) : BXWeak(object.get()) {}
    BXWeak(const BXWeak& other) noexcept : _entry(other._entry) { BXWeakEntryRetain(_entry); }
    BXWeak(BXWeak&& other) noexcept : _entry(std::exchange(other._entry, nullptr)) {}
    ~BXWeak() { BXWeakEntryRelease(_entry); }

    BXWeak& operator=(BXWeak other) noexcept {
        std::swap(_entry, other._entry);
        return *this;
    }

    // The target, owned for as long as the answer is kept; none when there is none any more.
    [[nodiscard]] Ref<T> load() const noexcept {
        BXObject* object = BXWeakEntryLoad(_entry);
        return Ref<T>::adopt(static_cast<T*>(object));
    }
    // Whether this refers to `object`, which must be alive (compares addresses only).
    bool refersTo(const BXObject* object) const noexcept {
        return object && BXWeakEntryAddress(_entry) == object;
    }
    // True once the target has gone (or when there never was one).
    bool isCleared() const noexcept { return BXWeakEntryAddress(_entry) == nullptr; }

private:
    BXWeakEntry* _entry = nullptr;
};

#endif

// BXHashTable.h - a set of objects compared by address, retaining them or not.
//
// Where a BXSet compares members with isEqual, a hash table compares addresses: two equal strings
// are two members. With BXTableOwnership::Retain (the default) the table keeps its members alive;
// with Borrow it holds plain pointers, and a member must be removed before it goes away. Members
// iterate in the order they were added, so anything printed from a table is deterministic.
// Adding or removing members invalidates iterators; allObjects() answers a copy to change the
// table under.
#ifndef PLINTH_BXHASHTABLE_H
#define PLINTH_BXHASHTABLE_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <cstddef>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>

class BXArray;

enum class BXTableOwnership : unsigned char { Retain, Borrow };

namespace internal {
// One object held by a table: a counted reference when the table retains, a plain pointer
// otherwise.
class BXTableSlot {
public:
    BXTableSlot(BXObject* object, BXTableOwnership ownership) noexcept
        : _object(object), _retained(ownership == BXTableOwnership::Retain) {
        if (_retained) _object->retain();
    }
    BXTableSlot(const BXTableSlot&) = delete;
    BXTableSlot& operator=(const BXTableSlot&) = delete;
    ~BXTableSlot() {
        if (_retained) _object->release();
    }
    BXObject* get() const noexcept { return _object; }
    // Holds `object` instead; the old object is released after the new one is retained.
    void reset(BXObject* object) noexcept {
        if (_retained) object->retain();
        BXObject* old = std::exchange(_object, object);
        if (_retained) old->release();
    }

private:
    BXObject* _object;
    bool _retained;
};
}  // namespace internal

class PLINTH_EXPORT BXHashTable : public BXObject {
    BX_CLASS(BXHashTable, BXObject)

    explicit BXHashTable(BXTableOwnership ownership = BXTableOwnership::Retain) : _ownership(ownership) {}
    ~BXHashTable() override;
    static Ref<BXHashTable> hashTable(BXTableOwnership ownership = BXTableOwnership::Retain) {
        return make<BXHashTable>(ownership);
    }

    BXTableOwnership ownership() const noexcept { return _ownership; }
    size_t count() const noexcept { return _members.size(); }
    bool containsObject(const BXObject* object) const { return _index.contains(object); }

    // Raises BXInvalidArgumentException for none; adding a member again changes nothing.
    void addObject(BXObject* object);
    void removeObject(const BXObject* object);
    void removeAllObjects();
    Ref<BXArray> allObjects() const;

    class const_iterator {
    public:
        using Inner = std::list<internal::BXTableSlot>::const_iterator;
        using iterator_category = std::forward_iterator_tag;
        using value_type = BXObject*;
        using difference_type = std::ptrdiff_t;
        using pointer = BXObject* const*;
        using reference = BXObject*;
        const_iterator() = default;
        explicit const_iterator(Inner inner) : _inner(inner) {}
        BXObject* operator*() const { return _inner->get(); }
        const_iterator& operator++() { ++_inner; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++_inner; return old; }
        bool operator==(const const_iterator&) const = default;

    private:
        Inner _inner;
    };
    const_iterator begin() const { return const_iterator(_members.begin()); }
    const_iterator end() const { return const_iterator(_members.end()); }

    Ref<BXString> description() const override;

private:
    BXTableOwnership _ownership;
    std::list<internal::BXTableSlot> _members;
    std::unordered_map<const BXObject*, std::list<internal::BXTableSlot>::iterator> _index;
};

#endif

// BXSet.h - unordered collections of distinct objects and their mutable form.
//
// Membership is by isEqual and hash; iteration follows insertion order so output is
// deterministic. Membership tests, additions and removals take constant time on average. As in a
// dictionary, a removal leaves a hole that iteration skips (squeezed out when an addition finds
// more holes than members), so removing members while iterating is safe and adding is not.
#ifndef PLINTH_BXSET_H
#define PLINTH_BXSET_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <unordered_map>
#include <vector>

class BXArray;

class PLINTH_EXPORT BXSet : public BXObject {
    BX_CLASS(BXSet, BXObject)

    using Storage = std::vector<Ref<BXObject>>;

    // Walks the members, skipping the holes that removals leave.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Ref<BXObject>;
        using difference_type = std::ptrdiff_t;
        using pointer = const Ref<BXObject>*;
        using reference = const Ref<BXObject>&;

        const_iterator() = default;
        const_iterator(pointer at, pointer end) : _at(at), _end(end) { skipHoles(); }
        reference operator*() const { return *_at; }
        pointer operator->() const { return _at; }
        const_iterator& operator++() { ++_at; skipHoles(); return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++*this; return old; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a._at == b._at; }

    private:
        void skipHoles() { while (_at != _end && !*_at) ++_at; }
        pointer _at = nullptr;
        pointer _end = nullptr;
    };

    BXSet() = default;
    BXSet(std::initializer_list<BXObject*> objects);
    BXSet(const BXSet& other);

    static Ref<BXSet> set() { return make<BXSet>(); }
    static Ref<BXSet> setWithObjects(std::initializer_list<BXObject*> objects) { return make<BXSet>(objects); }
    static Ref<BXSet> setWithArray(const BXArray* array);

    size_t count() const noexcept { return _index.size(); }
    bool containsObject(const BXObject* object) const { return member(object) != nullptr; }
    BXObject* member(const BXObject* object) const;
    BXObject* anyObject() const noexcept { return _index.empty() ? nullptr : begin()->get(); }
    Ref<BXArray> allObjects() const;
    const_iterator begin() const noexcept { return {_objects.data(), _objects.data() + _objects.size()}; }
    const_iterator end() const noexcept { return {_objects.data() + _objects.size(), _objects.data() + _objects.size()}; }
    bool isSubsetOfSet(const BXSet* other) const;
    bool intersectsSet(const BXSet* other) const;
    bool isEqualToSet(const BXSet* other) const;

    bool isEqual(const BXObject* other) const override;
    size_t hash() const override { return count(); }
    Ref<BXString> description() const override;
    [[nodiscard]] Ref<BXObject> copy() const override;
    [[nodiscard]] Ref<BXObject> mutableCopy() const override;

protected:
    void add(BXObject* object);
    void remove(const BXObject* object);
    void removeAll() { _objects.clear(); _index.clear(); }

private:
    // Removes the holes from the members and renumbers the index.
    void squeeze();

    // The members in insertion order; a removed member leaves a hole (none) until the holes are
    // squeezed out. `_index` maps every member to its position.
    Storage _objects;
    std::unordered_map<const BXObject*, size_t, BXObjectHash, BXObjectEqual> _index;
};

class PLINTH_EXPORT BXMutableSet : public BXSet {
    BX_CLASS(BXMutableSet, BXSet)

    using BXSet::BXSet;
    explicit BXMutableSet(const BXSet& other) : BXSet(other) {}
    static Ref<BXMutableSet> set() { return make<BXMutableSet>(); }

    void addObject(BXObject* object) { add(object); }
    void addObjectsFromArray(const BXArray* array);
    void removeObject(const BXObject* object) { remove(object); }
    void removeAllObjects() { removeAll(); }
    void unionSet(const BXSet* other);
    void minusSet(const BXSet* other);
    void intersectSet(const BXSet* other);

    [[nodiscard]] Ref<BXObject> copy() const override;
};

#endif

// BXSet.h - unordered collections of distinct objects and their mutable form.
//
// Membership is by isEqual and hash; iteration follows insertion order so output is
// deterministic.
#ifndef PLINTH_BXSET_H
#define PLINTH_BXSET_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <initializer_list>
#include <unordered_map>
#include <vector>

class BXArray;

class PLINTH_EXPORT BXSet : public BXObject {
    BX_CLASS(BXSet, BXObject)

    using Storage = std::vector<Ref<BXObject>>;
    using const_iterator = Storage::const_iterator;

    BXSet() = default;
    BXSet(std::initializer_list<BXObject*> objects);
    BXSet(const BXSet& other);

    static Ref<BXSet> set() { return make<BXSet>(); }
    static Ref<BXSet> setWithObjects(std::initializer_list<BXObject*> objects) { return make<BXSet>(objects); }
    static Ref<BXSet> setWithArray(const BXArray* array);

    size_t count() const noexcept { return _objects.size(); }
    bool containsObject(const BXObject* object) const { return member(object) != nullptr; }
    BXObject* member(const BXObject* object) const;
    BXObject* anyObject() const noexcept { return _objects.empty() ? nullptr : _objects.front().get(); }
    Ref<BXArray> allObjects() const;
    const_iterator begin() const noexcept { return _objects.begin(); }
    const_iterator end() const noexcept { return _objects.end(); }
    bool isSubsetOfSet(const BXSet* other) const;
    bool intersectsSet(const BXSet* other) const;
    bool isEqualToSet(const BXSet* other) const;

    bool isEqual(const BXObject* other) const override;
    size_t hash() const override { return _objects.size(); }
    Ref<BXString> description() const override;
    Ref<BXObject> copy() const override;
    Ref<BXObject> mutableCopy() const override;

protected:
    void add(BXObject* object);
    void remove(const BXObject* object);
    void removeAll() { _objects.clear(); _index.clear(); }

private:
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

    Ref<BXObject> copy() const override;
};

#endif

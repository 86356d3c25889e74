// BXArray.h - ordered collections of objects and their mutable form.
//
// Arrays hold owning references and never hold none (MWNull stands for a missing value in rows).
// Index errors raise BXRangeException naming the index and the count.
//
// An array may receive its elements on first use (a higher layer's arrays of related objects
// that are not fetched yet): a subclass sets `_loadsOnFirstUse` and overrides `loadContents`,
// which clears the flag before it adds the elements; every operation that reaches the elements
// runs it first. Reaching the elements of such an array may therefore raise.
//
// Answers that may be none (an entity's relationships when it has none, say) iterate safely
// without a check: range-for over a `Ref<BXArray>` or a `BXArray*` that is none iterates nothing,
// and `BXEach<T>` iterates the elements as `T*` (which they must be), keeping the array alive:
//
//   for (MWRelationship* relationship : BXEach<MWRelationship>(entity->relationships())) ...
#ifndef PLINTH_BXARRAY_H
#define PLINTH_BXARRAY_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

class PLINTH_EXPORT BXArray : public BXObject {
    BX_CLASS(BXArray, BXObject)

    using Storage = std::vector<Ref<BXObject>>;
    using const_iterator = Storage::const_iterator;

    BXArray() = default;
    explicit BXArray(Storage objects);
    BXArray(std::initializer_list<BXObject*> objects);

    static Ref<BXArray> array() { return make<BXArray>(); }
    static Ref<BXArray> arrayWithObject(BXObject* object) { return make<BXArray>(std::initializer_list<BXObject*>{object}); }
    static Ref<BXArray> arrayWithObjects(std::initializer_list<BXObject*> objects) { return make<BXArray>(objects); }
    static Ref<BXArray> arrayWithArray(const BXArray* other);
    // An array of strings from UTF-8 texts.
    static Ref<BXArray> arrayWithStrings(std::initializer_list<std::string_view> texts);
    // Reads a property list file holding an array: none when the file cannot be read or holds
    // another kind of value; BXParseErrorException naming the file and line on a syntax error.
    static Ref<BXArray> arrayWithContentsOfFile(std::string_view path);

    size_t count() const { loadIfNeeded(); return _objects.size(); }
    bool isEmpty() const { loadIfNeeded(); return _objects.empty(); }
    BXObject* objectAtIndex(size_t index) const;
    BXObject* operator[](size_t index) const { return objectAtIndex(index); }
    BXObject* firstObject() const { loadIfNeeded(); return _objects.empty() ? nullptr : _objects.front().get(); }
    BXObject* lastObject() const { loadIfNeeded(); return _objects.empty() ? nullptr : _objects.back().get(); }
    const_iterator begin() const { loadIfNeeded(); return _objects.begin(); }
    const_iterator end() const { loadIfNeeded(); return _objects.end(); }
    const Storage& storage() const { loadIfNeeded(); return _objects; }

    // By value (isEqual) and by identity.
    size_t indexOfObject(const BXObject* object) const;
    size_t indexOfObjectIdenticalTo(const BXObject* object) const;
    bool containsObject(const BXObject* object) const { return indexOfObject(object) != NotFound; }
    bool containsObjectIdenticalTo(const BXObject* object) const { return indexOfObjectIdenticalTo(object) != NotFound; }
    static constexpr size_t NotFound = static_cast<size_t>(-1);

    Ref<BXArray> arrayByAddingObject(BXObject* object) const;
    Ref<BXArray> arrayByAddingObjectsFromArray(const BXArray* other) const;
    Ref<BXArray> subarrayWithRange(size_t location, size_t length) const;
    Ref<BXString> componentsJoinedByString(std::string_view separator) const;
    bool isEqualToArray(const BXArray* other) const;
    // Writes the property-list text of the array; atomically as BXData::writeToFile does.
    bool writeToFile(std::string_view path, bool atomically) const;

    // Stable sorts: by a comparator, or by a comparison operation called by name on the elements.
    Ref<BXArray> sortedArrayUsingFunction(const std::function<BXComparisonResult(BXObject*, BXObject*)>& comparator) const;
    Ref<BXArray> sortedArrayUsingSelector(BXSelector comparison) const;
    void makeObjectsPerformSelector(BXSelector selector, BXObject* argument = nullptr) const;

    bool isEqual(const BXObject* other) const override;
    size_t hash() const override { return count(); }
    Ref<BXString> description() const override;
    [[nodiscard]] Ref<BXObject> copy() const override;
    [[nodiscard]] Ref<BXObject> mutableCopy() const override;

protected:
    void checkIndex(size_t index, size_t limit) const;
    void loadIfNeeded() const {
        if (_loadsOnFirstUse) [[unlikely]] loadContents();
    }
    virtual void loadContents() const {}
    // First, so that it sits in the padding after the object's count.
    mutable bool _loadsOnFirstUse = false;
    Storage _objects;
};

// Range-for over an array pointer that may be none (found by argument-dependent lookup); a
// handle, `Ref<BXArray>` or of a subclass, converts to the pointer.
namespace internal {
inline const BXArray::Storage& BXStorageOrEmpty(const BXArray* array) {
    static const BXArray::Storage empty;
    return array ? array->storage() : empty;
}
}  // namespace internal
inline BXArray::const_iterator begin(const BXArray* array) { return internal::BXStorageOrEmpty(array).begin(); }
inline BXArray::const_iterator end(const BXArray* array) { return internal::BXStorageOrEmpty(array).end(); }

// The elements of an array, none included, as `T*`; the range owns the array while it runs.
template <class T = BXObject>
class BXEach {
public:
    explicit BXEach(const BXArray* array) : _array(const_cast<BXArray*>(array)) {}

    class iterator {
    public:
        explicit iterator(BXArray::const_iterator at) : _at(at) {}
        T* operator*() const noexcept { return static_cast<T*>(_at->get()); }
        iterator& operator++() noexcept {
            ++_at;
            return *this;
        }
        bool operator==(const iterator& other) const noexcept { return _at == other._at; }

    private:
        BXArray::const_iterator _at;
    };
    iterator begin() const { return iterator(::begin(_array.get())); }
    iterator end() const { return iterator(::end(_array.get())); }

private:
    Ref<BXArray> _array;
};

class PLINTH_EXPORT BXMutableArray : public BXArray {
    BX_CLASS(BXMutableArray, BXArray)

    using BXArray::BXArray;
    static Ref<BXMutableArray> array() { return make<BXMutableArray>(); }
    static Ref<BXMutableArray> arrayWithCapacity(size_t capacity);

    void addObject(BXObject* object);
    void addObjectsFromArray(const BXArray* other);
    void insertObject(BXObject* object, size_t index);
    void replaceObjectAtIndex(size_t index, BXObject* object);
    void removeObjectAtIndex(size_t index);
    void removeLastObject();
    void removeObject(const BXObject* object);               // every equal object
    void removeObjectIdenticalTo(const BXObject* object);    // every occurrence of this object
    void removeAllObjects() { loadIfNeeded(); _objects.clear(); }
    void setArray(const BXArray* other);
    void sortUsingFunction(const std::function<BXComparisonResult(BXObject*, BXObject*)>& comparator);
    void sortUsingSelector(BXSelector comparison);
    Storage& mutableStorage() { loadIfNeeded(); return _objects; }

    [[nodiscard]] Ref<BXObject> copy() const override;
};

#endif

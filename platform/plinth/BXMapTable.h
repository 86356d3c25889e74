// BXMapTable.h - a map from objects compared by address to objects, retaining either or not.
//
// Where a BXDictionary compares (and copies) keys by value, a map table uses the key's address:
// it suits tables from an object to what is known about it (an entity's snapshot layout, an
// object's registration). Keys and values are each retained (BXTableOwnership::Retain, the
// default) or held as plain pointers (Borrow), in which case the entry must be removed before
// its key or value goes away. Entries iterate in the order their keys were first inserted, so
// anything printed from a table is deterministic. Changing the table invalidates iterators;
// allKeys() answers a copy to change the table under.
#ifndef PLINTH_BXMAPTABLE_H
#define PLINTH_BXMAPTABLE_H

#include "plinth/BXHashTable.h"
#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <list>
#include <unordered_map>

class BXArray;

class PLINTH_EXPORT BXMapTable : public BXObject {
    BX_CLASS(BXMapTable, BXObject)

    explicit BXMapTable(BXTableOwnership keys = BXTableOwnership::Retain, BXTableOwnership values = BXTableOwnership::Retain)
        : _keyOwnership(keys), _valueOwnership(values) {}
    ~BXMapTable() override;
    static Ref<BXMapTable> mapTable(BXTableOwnership keys = BXTableOwnership::Retain,
                                    BXTableOwnership values = BXTableOwnership::Retain) {
        return make<BXMapTable>(keys, values);
    }

    BXTableOwnership keyOwnership() const noexcept { return _keyOwnership; }
    BXTableOwnership valueOwnership() const noexcept { return _valueOwnership; }
    size_t count() const noexcept { return _entries.size(); }

    // None when the key is not in the table.
    BXObject* objectForKey(const BXObject* key) const;
    // Raises BXInvalidArgumentException for a none key or value. A key already present keeps its
    // place and gets the new value.
    void setObject(BXObject* value, BXObject* key);
    void removeObjectForKey(const BXObject* key);
    void removeAllObjects();
    Ref<BXArray> allKeys() const;
    Ref<BXArray> allValues() const;

    struct Entry {
        Entry(BXObject* key, BXTableOwnership keyOwnership, BXObject* value, BXTableOwnership valueOwnership)
            : key(key, keyOwnership), value(value, valueOwnership) {}
        internal::BXTableSlot key;
        internal::BXTableSlot value;
    };
    using const_iterator = std::list<Entry>::const_iterator;
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

    Ref<BXString> description() const override;

private:
    BXTableOwnership _keyOwnership;
    BXTableOwnership _valueOwnership;
    std::list<Entry> _entries;
    std::unordered_map<const BXObject*, std::list<Entry>::iterator> _index;
};

#endif

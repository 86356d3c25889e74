// BXHashTable.cpp - a set of objects compared by address, retaining them or not.
//
// Members live in a list (insertion order) indexed by address. Removal first takes the member out
// of the list and the index and only then lets it go, so a destructor that reaches back into the
// table finds it consistent.
#include "plinth/BXHashTable.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

BX_DEFINE_CLASS(BXHashTable, BXObject)

BXHashTable::~BXHashTable() = default;

void BXHashTable::addObject(BXObject* object) {
    if (!object) BXException::raise(BXInvalidArgumentException, "cannot add none to a hash table");
    if (_index.contains(object)) return;
    _members.emplace_back(object, _ownership);
    _index.emplace(object, std::prev(_members.end()));
}

void BXHashTable::removeObject(const BXObject* object) {
    auto found = _index.find(object);
    if (found == _index.end()) return;
    std::list<internal::BXTableSlot> removed;
    removed.splice(removed.end(), _members, found->second);
    _index.erase(found);
}

void BXHashTable::removeAllObjects() {
    std::list<internal::BXTableSlot> removed;
    removed.swap(_members);
    _index.clear();
}

Ref<BXArray> BXHashTable::allObjects() const {
    BXArray::Storage objects;
    objects.reserve(_members.size());
    for (const auto& slot : _members) objects.emplace_back(slot.get());
    return make<BXArray>(std::move(objects));
}

Ref<BXString> BXHashTable::description() const {
    std::string text = "(";
    for (const auto& slot : _members) {
        if (text.size() > 1) text.append(", ");
        text.append(slot.get()->description()->view());
    }
    text.push_back(')');
    return BXStr(text);
}

// BXMapTable.cpp - a map from objects compared by address to objects, retaining either or not.
//
// Entries live in a list (insertion order) indexed by key address. Removal first takes the entry
// out of the list and the index and only then lets key and value go, so a destructor that
// reaches back into the table finds it consistent.
#include "plinth/BXMapTable.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

BX_DEFINE_CLASS(BXMapTable, BXObject)

BXMapTable::~BXMapTable() = default;

BXObject* BXMapTable::objectForKey(const BXObject* key) const {
    auto found = _index.find(key);
    return found == _index.end() ? nullptr : found->second->value.get();
}

void BXMapTable::setObject(BXObject* value, BXObject* key) {
    if (!key || !value)
        BXException::raise(BXInvalidArgumentException, "cannot insert a none %s into a map table",
                           key ? "value" : "key");
    auto found = _index.find(key);
    if (found != _index.end()) {
        found->second->value.reset(value);
        return;
    }
    _entries.emplace_back(key, _keyOwnership, value, _valueOwnership);
    _index.emplace(key, std::prev(_entries.end()));
}

void BXMapTable::removeObjectForKey(const BXObject* key) {
    auto found = _index.find(key);
    if (found == _index.end()) return;
    std::list<Entry> removed;
    removed.splice(removed.end(), _entries, found->second);
    _index.erase(found);
}

void BXMapTable::removeAllObjects() {
    std::list<Entry> removed;
    removed.swap(_entries);
    _index.clear();
}

Ref<BXArray> BXMapTable::allKeys() const {
    BXArray::Storage keys;
    keys.reserve(_entries.size());
    for (const auto& entry : _entries) keys.emplace_back(entry.key.get());
    return make<BXArray>(std::move(keys));
}

Ref<BXArray> BXMapTable::allValues() const {
    BXArray::Storage values;
    values.reserve(_entries.size());
    for (const auto& entry : _entries) values.emplace_back(entry.value.get());
    return make<BXArray>(std::move(values));
}

Ref<BXString> BXMapTable::description() const {
    std::string text = "{";
    for (const auto& entry : _entries) {
        text.append(entry.key.get()->description()->view());
        text.append(" = ");
        text.append(entry.value.get()->description()->view());
        text.append("; ");
    }
    text.push_back('}');
    return BXStr(text);
}

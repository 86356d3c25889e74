// MWKnownKeyDictionaryInitializer.cpp - the shared key layout of known-key dictionaries and its subset mappings.
//
// The index is two small open-addressing tables built once per layout. Lookups by the layout's
// own key objects (the usual case: rows are read with the same attribute names the layout was
// made from) hit the identity table without hashing any text; other keys go through the hash
// table, compared with isEqual.
//
// Layouts live for the process: an entity makes its few once per edit, and every row refers to
// its layout, and borrows its keys, without counting either.
#include "control/MWMutableKnownKeyDictionary.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace internal {

// Gives the keys of a layout fixed slot numbers and translates slots between two layouts. The
// constructor copies the keys and fills both tables; the lookups then probe them without changing
// anything. A subset mapping stores, for each destination slot, the matching source slot or
// NotFound, so that rows can be converted by index instead of by key.
BX_DEFINE_CLASS_NAMED(MWKnownKeyDictionaryInitializer, BXObject, "_MWKnownKeyDictionaryInitializer")
BX_DEFINE_CLASS_NAMED(MWKnownKeySubsetMapping, BXObject, "_MWKnownKeySubsetMapping")

namespace {

// Answers a power of two, at least 4 and at least twice the key count: 5 keys need 10, so 4 grows
// to 8 and then 16. The power of two lets a mask replace a modulo, and the free half guarantees
// that probing meets an empty slot and stops.
size_t tableSizeFor(size_t keyCount) {
    size_t size = 4;
    while (size < 2 * keyCount) size <<= 1;
    return size;
}

// Every layout made, kept reachable for the process (see the head of the file).
void keepForProcess(MWKnownKeyDictionaryInitializer* layout) {
    static std::mutex lock;
    static std::vector<MWKnownKeyDictionaryInitializer*>* const kept = new std::vector<MWKnownKeyDictionaryInitializer*>;
    layout->makeImmortal();
    std::lock_guard guard(lock);
    kept->push_back(layout);
}

}  // namespace

MWKnownKeyDictionaryInitializer::MWKnownKeyDictionaryInitializer(const BXArray* keys) {
    size_t n = keys ? keys->count() : 0;
    if (n >= std::numeric_limits<uint32_t>::max())
        BXException::raise(BXInvalidArgumentException, "%u keys are too many for a known-key layout", n);
    size_t size = tableSizeFor(n);
    _mask = size - 1;
    _byIdentity.assign(size, 0);
    _byHash.assign(size, 0);
    _keys.reserve(n);
    _hashes.reserve(n);
    _keyTexts.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Ref<BXObject> key = keys->objectAtIndex(i)->copy();
        size_t hash = key->hash();
        size_t slot = spread(hash) & _mask;
        for (uint32_t entry; (entry = _byHash[slot]) != 0; slot = (slot + 1) & _mask)
            if (_hashes[entry - 1] == hash && _keys[entry - 1]->isEqual(key.get()))
                BXException::raise(BXInvalidArgumentException, "key \"%@\" is listed twice in a known-key layout", key);
        _byHash[slot] = static_cast<uint32_t>(i + 1);
        slot = addressSlot(key.get());
        while (_byIdentity[slot] != 0) slot = (slot + 1) & _mask;
        _byIdentity[slot] = static_cast<uint32_t>(i + 1);
        auto string = BXCast<const BXString>(key.get());
        _keyTexts.push_back(string ? string->view() : std::string_view());
        _keyIsString.push_back(string != nullptr);
        _keys.push_back(std::move(key));
        _hashes.push_back(hash);
    }
    // Made immortal only now: a layout that raised above is freed with its keys.
    for (const Ref<BXObject>& key : _keys) key->makeImmortal();
    keepForProcess(this);
}

Ref<BXArray> MWKnownKeyDictionaryInitializer::keyArray() const { return make<BXArray>(BXArray::Storage(_keys)); }

BXObject* MWKnownKeyDictionaryInitializer::keyAtIndex(size_t index) const {
    if (index >= _keys.size())
        BXException::raise(BXRangeException, "index %u beyond a layout of %u keys", index, _keys.size());
    return _keys[index].get();
}

// The key must not be none. An empty slot ends the search, which is valid because entries are not
// removed from the table.
size_t MWKnownKeyDictionaryInitializer::indexForEqualKey(const BXObject* key) const {
    size_t hash = key->hash();
    for (size_t slot = spread(hash) & _mask;; slot = (slot + 1) & _mask) {
        uint32_t entry = _byHash[slot];
        if (entry == 0) return NotFound;
        if (_hashes[entry - 1] == hash && _keys[entry - 1]->isEqual(key)) return entry - 1;
    }
}

size_t MWKnownKeyDictionaryInitializer::indexForKey(std::string_view key) const {
    size_t hash = BXStringHash(key);
    for (size_t slot = spread(hash) & _mask;; slot = (slot + 1) & _mask) {
        uint32_t entry = _byHash[slot];
        if (entry == 0) return NotFound;
        if (_hashes[entry - 1] == hash && _keyTexts[entry - 1] == key && _keyIsString[entry - 1]) return entry - 1;
    }
}

Ref<MWKnownKeySubsetMapping> MWKnownKeyDictionaryInitializer::subsetMappingForSourceDictionaryInitializer(
    const MWKnownKeyDictionaryInitializer* source) const {
    if (!source) return nullptr;
    std::vector<size_t> sourceIndexes;
    sourceIndexes.reserve(_keys.size());
    // For destination keys (b, x) and source keys (a, b) this gives 1 and NotFound; the slot for x
    // then stays unset in the new row.
    for (const auto& key : _keys) sourceIndexes.push_back(source->indexForKey(key.get()));
    return make<MWKnownKeySubsetMapping>(source, this, std::move(sourceIndexes));
}

Ref<MWKnownKeySubsetMapping> MWKnownKeyDictionaryInitializer::subsetMappingForSourceDictionaryInitializer(
    const MWKnownKeyDictionaryInitializer* source, const BXArray* sourceKeys, const BXArray* destinationKeys) const {
    size_t n = sourceKeys ? sourceKeys->count() : 0;
    if (!source || n != (destinationKeys ? destinationKeys->count() : 0)) return nullptr;
    std::vector<size_t> sourceIndexes(_keys.size(), NotFound);
    for (size_t i = 0; i < n; ++i) {
        size_t to = indexForKey(destinationKeys->objectAtIndex(i));
        size_t from = source->indexForKey(sourceKeys->objectAtIndex(i));
        // Answers none for a key unknown to its layout or a destination listed twice. A source key
        // may be listed twice and fill two destinations; destination keys not listed stay
        // NotFound.
        if (to == NotFound || from == NotFound || sourceIndexes[to] != NotFound) return nullptr;
        sourceIndexes[to] = from;
    }
    return make<MWKnownKeySubsetMapping>(source, this, std::move(sourceIndexes));
}

Ref<BXString> MWKnownKeyDictionaryInitializer::description() const {
    return BXString::stringWithFormat("<%@ (%@)>", className(), keyArray()->componentsJoinedByString(", "));
}

// `sourceIndexes` needs one element per destination key, as rows are filled by indexing it with
// the destination slot.
MWKnownKeySubsetMapping::MWKnownKeySubsetMapping(const MWKnownKeyDictionaryInitializer* source,
                                                 const MWKnownKeyDictionaryInitializer* destination,
                                                 std::vector<size_t> sourceIndexes)
    : _source(const_cast<MWKnownKeyDictionaryInitializer*>(source)),
      _destination(const_cast<MWKnownKeyDictionaryInitializer*>(destination)),
      _sourceIndexes(std::move(sourceIndexes)) {}

Ref<BXString> MWKnownKeySubsetMapping::description() const {
    auto text = BXMutableString::string();
    text->appendFormat("<%@ (", className());
    // Stays empty until a pair is written, so skipped slots at the front leave no stray comma.
    const char* separator = "";
    for (size_t i = 0; i < _sourceIndexes.size(); ++i) {
        if (_sourceIndexes[i] == NotFound) continue;
        text->appendFormat("%s%@ = %@", separator, _destination->keyAtIndex(i), _source->keyAtIndex(_sourceIndexes[i]));
        separator = ", ";
    }
    text->appendString(")>");
    return text;
}

}  // namespace internal

// MWAdaptorRowLayout.cpp - how an adaptor channel turns fetched column values into a row.
#include "adaptor/internal/MWAdaptorRowLayout.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"

#include "control/MWMutableKnownKeyDictionary.h"
#include "control/MWRowValues.h"
#include "plinth/BXException.h"

namespace internal {

// Settles once, in the constructor, which form the rows of an attribute list take, then fills each
// row by that decision. Placement leaves its answer in two fields: no `_initializer` means plain
// dictionaries, an `_initializer` with empty `_slots` means values go in by position, and filled
// `_slots` give the target slot of each value. Both row makers check the number of values before
// they touch a row, and neither searches the layout for a key.
BX_DEFINE_CLASS_NAMED(MWAdaptorRowLayout, BXObject, "MWAdaptorRowLayout")

MWAdaptorRowLayout::MWAdaptorRowLayout(BXArray* attributes) : _attributes(attributes) {
    if (_attributes && !_attributes->isEmpty()) placeInEntityLayout();
}

MWAdaptorRowLayout::~MWAdaptorRowLayout() = default;

// Every early return leaves `_initializer` unset, which is what selects plain rows, so the fields
// are assigned only once the outcome is certain.
void MWAdaptorRowLayout::placeInEntityLayout() {
    MWEntity* entity = static_cast<MWAttribute*>(_attributes->firstObject())->entity();
    if (!entity) return;
    MWKnownKeyDictionaryInitializer* layout = entity->_adaptorDictionaryInitializer();
    if (!layout) return;
    // Compares the array itself, not its contents: an equal copy of the fetch list takes the
    // longer way below.
    if (_attributes.get() == entity->_attributesToFetch()) {
        _initializer = layout;
        return;
    }
    std::vector<size_t> slots;
    std::vector<bool> taken(layout->count(), false);
    bool inOrder = _attributes->count() == layout->count();
    for (size_t i = 0; i < _attributes->count(); ++i) {
        BXString* name = static_cast<MWAttribute*>(_attributes->objectAtIndex(i))->name();
        size_t slot = name ? layout->indexForKey(name->view()) : MWKnownKeyDictionaryInitializer::NotFound;
        // With layout keys A, B, C the list C, A gives slots 2, 0, while A, A finds slot 0 taken
        // the second time and falls back to plain rows.
        if (slot == MWKnownKeyDictionaryInitializer::NotFound || taken[slot]) return;
        taken[slot] = true;
        slots.push_back(slot);
        inOrder = inOrder && slot == i;
    }
    _initializer = layout;
    // Order alone is not enough: for keys A, B, C the list A, B has matching positions but a
    // different count, so it keeps slots 0, 1.
    if (!inOrder) _slots = std::move(slots);
}

namespace {

void checkCount(size_t values, BXArray* attributes) {
    size_t count = attributes ? attributes->count() : 0;
    if (values != count) BXException::raise(BXInvalidArgumentException, "%u values given for a row of %u attributes", values, count);
}

}  // namespace

Ref<BXMutableDictionary> MWAdaptorRowLayout::rowWithObjects(std::span<BXObject* const> objects) const {
    checkCount(objects.size(), _attributes);
    size_t count = objects.size();
    if (_initializer && _slots.empty()) return MWMutableKnownKeyDictionary::newWithInitializer(_initializer, objects);
    if (_initializer) {
        Ref<MWMutableKnownKeyDictionary> row = MWMutableKnownKeyDictionary::newWithInitializer(_initializer);
        for (size_t i = 0; i < count; ++i)
            if (objects[i]) row->setObjectAtIndex(objects[i], _slots[i]);
        return row;
    }
    auto row = make<BXMutableDictionary>();
    for (size_t i = 0; i < count; ++i)
        if (objects[i]) row->setObject(objects[i], static_cast<MWAttribute*>(_attributes->objectAtIndex(i))->name());
    return row;
}

Ref<BXMutableDictionary> MWAdaptorRowLayout::rowWithValues(MWRowValues& values) const {
    checkCount(values.count(), _attributes);
    if (_initializer) return MWMutableKnownKeyDictionary::newWithRowValues(_initializer, values, _slots);
    auto row = make<BXMutableDictionary>();
    for (size_t i = 0; i < values.count(); ++i)
        if (Ref<BXObject> value = values.objectAt(i))
            row->setObject(value, static_cast<MWAttribute*>(_attributes->objectAtIndex(i))->name());
    return row;
}

}  // namespace internal

// MWRelationshipKeys.cpp - destination qualifiers, destination keys and many-to-many paths.
//
// A relationship selects the destination rows of a source row with one "key = value" per join.
// When a join's source value is absent or MWNull no destination row can match that join, so the
// qualifier is none, and callers take none as "no destination rows". Leaving the join out instead
// would select rows that the joins do not describe.
#include "model/MWRelationship.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWExpressionArray.h"
#include "model/MWJoin.h"
#include "model/MWModel.h"
#include "model/MWModelGroup.h"
#include "model/internal/MWKeyMaps.h"
#include "model/internal/MWModelLock.h"

#include "control/MWCollectionAdditions.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWMutableKnownKeyDictionary.h"
#include "control/MWNull.h"
#include "control/MWQualifier.h"
#include "plinth/BXException.h"

#include <string>
#include <vector>

using internal::MWKnownKeySubsetMapping;
using internal::MWMutableKnownKeyDictionary;

namespace {

// Turns a source row into whatever selects or identifies its destination rows: qualifiers, a
// primary key or a foreign key. The qualifier methods all go through destinationQualifier, which
// gathers one comparison per join and hands them to conjunction. Apart from flattened to-many
// relationships, these results depend on the key map of the relationship path, which pairs keys of
// the source row with keys of the destination. The later methods take a flattened definition
// apart: they join hop names into paths, check the shape of a many-to-many path and split it at
// its last to-many hop.
Ref<MWQualifier> conjunction(BXArray* qualifiers) {
    if (qualifiers->isEmpty()) return nullptr;
    if (qualifiers->count() == 1) return Ref<MWQualifier>(static_cast<MWQualifier*>(qualifiers->firstObject()));
    return MWAndQualifier::qualifierWithQualifierArray(qualifiers);
}

// Covers the half-open range from `from` up to but not including `to`. For hops a, b and c, the
// range 1 to 3 gives "b.c". Each component in the range must be a relationship, because the cast
// is unchecked.
Ref<BXString> joinedNames(const MWExpressionArray* components, size_t from, size_t to) {
    std::string path;
    for (size_t i = from; i < to; ++i) {
        if (i > from) path += '.';
        path += static_cast<MWRelationship*>(components->objectAtIndex(i))->name()->utf8();
    }
    return BXStr(path);
}

}  // namespace

// --- Destination qualifiers ------------------------------------------------------------------

Ref<MWQualifier> MWRelationship::destinationQualifier(BXDictionary* row) {
    if (!row) return nullptr;
    BXSelector equal = BXSelectorFromString("isEqualTo:");
    auto qualifiers = make<BXMutableArray>();
    // Answers false for an absent or null value so that the caller gives up the whole qualifier
    // and does not merely skip this join.
    auto add = [&](BXString* key, BXObject* value) {
        if (MWIsNull(value)) return false;
        qualifiers->addObject(make<MWKeyValueQualifier>()->initWithKey(key, equal, value));
        return true;
    };
    // Only a flattened to-many relationship is matched through a path. A flattened to-one
    // relationship and a plain one share the key map lookup further down.
    if (isFlattened() && isToMany()) {
        // Destinations are found through the inverse path back to the first hop's source.
        auto first = static_cast<MWRelationship*>(_definitionArray->firstObject());
        MWRelationship* inverse = anyInverseRelationship();
        Ref<BXArray> joins = first->joins();
        if (!inverse || !joins) return nullptr;
        Ref<BXString> inversePath = inverse->relationshipPath();
        for (const auto& element : *joins) {
            MWAttribute* source = static_cast<MWJoin*>(element.get())->sourceAttribute();
            // The key starts at the destination and ends at the source row's own attribute. With
            // inverse path "x.y", source attribute "id" and a row holding 7 for "id", the
            // comparison is "x.y.id = 7".
            Ref<BXString> key = BXString::stringWithFormat("%@.%@", inversePath, source->name());
            if (!add(key, row->objectForKey(source->name()))) return nullptr;
        }
        return conjunction(qualifiers);
    }
    // A flattened path reaches its destination through the last hop, so only that hop's joins name
    // destination attributes. Their source attributes belong to the entity before it, which is why
    // the values are looked up through the key map and not by the join's source name.
    Ref<BXArray> joins = isFlattened() ? static_cast<MWRelationship*>(_definitionArray->lastObject())->joins() : this->joins();
    Ref<BXDictionary> map = _sourceToDestinationKeyMap();
    if (!joins || !map) return nullptr;
    BXArray* sourceKeys = map->arrayForKey("sourceKeys");
    BXArray* destinationKeys = map->arrayForKey("destinationKeys");
    for (const auto& element : *joins) {
        BXString* destinationName = static_cast<MWJoin*>(element.get())->destinationAttribute()->name();
        // The two key arrays run in parallel. With destinationKeys (a, b) and sourceKeys (x, y), a
        // join to b finds index 1 and reads y from the row, giving "b = value of y". A destination
        // attribute missing from the map counts as an absent value and ends in no qualifier.
        size_t index = destinationKeys ? destinationKeys->indexOfObject(destinationName) : BXArray::NotFound;
        BXObject* value = index == BXArray::NotFound ? nullptr : row->objectForKey(sourceKeys->objectAtIndex(index));
        if (!add(destinationName, value)) return nullptr;
    }
    return conjunction(qualifiers);
}

Ref<MWQualifier> MWRelationship::qualifierForDBSnapshot(BXDictionary* snapshot) { return destinationQualifier(snapshot); }

// Leaves out _qualifier, the relationship's own extra condition, which qualifierWithSourceRow
// adds.
Ref<MWQualifier> MWRelationship::qualifierOmittingAuxiliaryQualifierWithSourceRow(BXDictionary* row) {
    return destinationQualifier(row);
}

Ref<MWQualifier> MWRelationship::qualifierWithSourceRow(BXDictionary* row) {
    Ref<MWQualifier> qualifier = destinationQualifier(row);
    // No join qualifier stays none even when _qualifier is set. Answering _qualifier alone would
    // select rows unrelated to the source row.
    if (!qualifier || !_qualifier) return qualifier;
    return MWAndQualifier::qualifierWithQualifierArray(BXArray::arrayWithObjects({qualifier, _qualifier}));
}

// --- Keys of the destination -----------------------------------------------------------------

BXDictionary* MWRelationship::_sourceToDestinationKeyMap() {
    // The map is kept in _keyMap and describes the whole relationship path, so a flattened
    // relationship maps keys of its own entity straight to keys of the final destination.
    return internal::MWBuiltOnce(_keyMap, [this] {
        return _entity ? _entity->_keyMapForRelationshipPath(relationshipPath()) : nullptr;
    });
}

Ref<BXDictionary> MWRelationship::primaryKeyForTargetRowFromSourceDBSnapshot(BXDictionary* snapshot) {
    if (!snapshot) return nullptr;
    return internal::MWPrimaryKeyThroughKeyMap(_sourceToDestinationKeyMap(), snapshot);
}

MWKnownKeySubsetMapping* MWRelationship::_sourceRowToForeignKeyMapping() {
    return internal::MWBuiltOnce(_sourceRowToForeignKeyMappingCache, [this] {
        MWEntity* destination = destinationEntity();
        BXDictionary* map = _sourceToDestinationKeyMap();
        Ref<MWKnownKeySubsetMapping> mapping;
        // The mapping goes from the source entity's row keys to the destination's primary key, so
        // both entities and the key map are needed. If one is missing, mapping stays empty and the
        // exception below is raised.
        if (destination && map && _entity)
            mapping = destination->_primaryKeyDictionaryInitializer()->subsetMappingForSourceDictionaryInitializer(
                _entity->_adaptorDictionaryInitializer(), map->arrayForKey("sourceKeys"), map->arrayForKey("destinationKeys"));
        if (!mapping)
            BXException::raise(BXInvalidArgumentException,
                               "%s: unable to determine source row to foreign key mapping for relationship %@\n",
                               "_sourceRowToForeignKeyMapping", _name);
        return mapping;
    });
}

Ref<BXDictionary> MWRelationship::_foreignKeyForSourceRow(BXDictionary* row) {
    return MWMutableKnownKeyDictionary::newDictionaryFromDictionary(row, _sourceRowToForeignKeyMapping());
}

MWRelationship* MWRelationship::_substitutionRelationshipForRow(BXDictionary* row) {
    MWModelGroup* group = _entity && _entity->model() ? _entity->model()->modelGroup() : nullptr;
    Ref<BXObject> delegate = group ? group->delegateFor(MWModelGroupDelegateRelationshipForRow) : nullptr;
    if (!delegate) return this;
    // The delegate may answer a different relationship for this particular row. An answer that is
    // none or not a relationship leaves this one in use.
    Ref<BXObject> answer =
        delegate->performSelector(BXSelectorFromString("entity:relationshipForRow:relationship:"), {_entity, row, this});
    auto substitute = BXCast<MWRelationship>(answer);
    return substitute ? substitute : this;
}

// --- Flattened paths -------------------------------------------------------------------------

Ref<BXString> MWRelationship::relationshipPath() const {
    if (!_definitionArray) return _name;
    return joinedNames(_definitionArray, 0, _definitionArray->count());
}

MWRelationship* MWRelationship::firstRelationship() const {
    // A relationship without components counts as its own first hop, so callers need not treat
    // plain and flattened ones differently. The const_cast is needed because the method is const
    // but answers a mutable pointer.
    if (!_definitionArray || _definitionArray->isEmpty()) return const_cast<MWRelationship*>(this);
    return static_cast<MWRelationship*>(_definitionArray->firstObject());
}

MWRelationship* MWRelationship::lastRelationship() {
    if (!_definitionArray || _definitionArray->isEmpty()) return this;
    return static_cast<MWRelationship*>(_definitionArray->lastObject());
}

// Accepts a path made of optional to-one hops to parents, then one to-many hop, then a to-one hop
// whose inverse is not a parent relationship, then optional to-one hops whose inverses are. A lone
// to-many hop is refused, since a to-one hop must follow it, and so is a second to-many hop.
bool MWRelationship::isToManyToOne() {
    if (!_definitionArray) return false;
    std::vector<MWRelationship*> hops;
    for (const auto& component : *_definitionArray) hops.push_back(static_cast<MWRelationship*>(component.get()));
    auto inverseIsParent = [](MWRelationship* r) {
        MWRelationship* inverse = r->inverseRelationship();
        return inverse && inverse->isParentRelationship();
    };
    // Skips the leading hops. For hops (to-one to parent, to-many, to-one), i stops at 1, the
    // to-many hop, and the checks below go on from 2.
    size_t i = 0;
    while (i < hops.size() && !hops[i]->isToMany() && hops[i]->isParentRelationship()) ++i;
    if (i >= hops.size() || !hops[i]->isToMany()) return false;
    ++i;
    if (i >= hops.size() || hops[i]->isToMany() || inverseIsParent(hops[i])) return false;
    for (++i; i < hops.size(); ++i)
        if (hops[i]->isToMany() || !inverseIsParent(hops[i])) return false;
    return true;
}

namespace {

// The position of the to-many hop of a many-to-many path, found from the end.
size_t toManyIndex(const MWExpressionArray* components) {
    // The index is tested before it is decremented, so the unsigned counter does not wrap: a count
    // of 3 visits 2, 1 and 0, and an empty array goes straight to NotFound.
    for (size_t i = components->count(); i-- > 0;)
        if (static_cast<MWRelationship*>(components->objectAtIndex(i))->isToMany()) return i;
    return BXArray::NotFound;
}

}  // namespace

// The intermediate entity is the one the last to-many hop leads to. A path without a to-many hop
// has none.
MWEntity* MWRelationship::intermediateEntity() {
    if (!_definitionArray) return nullptr;
    size_t index = toManyIndex(_definitionArray);
    if (index == BXArray::NotFound) return nullptr;
    return static_cast<MWRelationship*>(_definitionArray->objectAtIndex(index))->destinationEntity();
}

Ref<BXDictionary> MWRelationship::_leftSideKeyMap() {
    if (!_definitionArray || !_entity) return nullptr;
    size_t index = toManyIndex(_definitionArray);
    if (index == BXArray::NotFound) return nullptr;
    // The left side includes the to-many hop itself. For hops a, b and c with b to-many, index is
    // 1 and the path is "a.b", starting from this relationship's entity.
    return _entity->_keyMapForIdenticalKeyRelationshipPath(joinedNames(_definitionArray, 0, index + 1));
}

Ref<BXDictionary> MWRelationship::_rightSideKeyMap() {
    MWEntity* intermediate = intermediateEntity();
    if (!intermediate) return nullptr;
    // A non-null intermediate entity already proves that the definition exists and has a to-many
    // hop, so index is not checked again. In the example of hops a, b and c, the right side is
    // "c", starting from the intermediate entity.
    size_t index = toManyIndex(_definitionArray);
    return intermediate->_keyMapForIdenticalKeyRelationshipPath(joinedNames(_definitionArray, index + 1, _definitionArray->count()));
}

// In a path of two hops both groups belong to the entity in the middle: the attributes the first
// hop arrives at, then those the last hop leaves from. Nothing removes duplicates, so an attribute
// used by both hops appears twice.
Ref<BXArray> MWRelationship::_intermediateAttributes() {
    if (!_definitionArray || _definitionArray->isEmpty()) return nullptr;
    auto attributes = make<BXMutableArray>();
    if (Ref<BXArray> first = static_cast<MWRelationship*>(_definitionArray->firstObject())->destinationAttributes())
        attributes->addObjectsFromArray(first);
    if (Ref<BXArray> last = static_cast<MWRelationship*>(_definitionArray->lastObject())->sourceAttributes())
        attributes->addObjectsFromArray(last);
    return attributes;
}

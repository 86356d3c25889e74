// MWEntitySnapshotLayout.cpp - what an entity fetches per row, its key layouts, and relationship paths.
//
// Derived once per entity and kept until `_setIsEdited`: the attributes fetched for every row
// (the locking, primary-key and class-property attributes, plus the source attributes that the
// entity's relationships and flattened attributes need), the known-key layouts of primary keys
// and adaptor rows, and the operations that walk a relationship path ("toDept.toLocation") and
// translate it into source and destination key names.
#include "model/MWEntity.h"

#include "model/MWAttribute.h"
#include "model/MWJoin.h"
#include "model/MWRelationship.h"

#include "control/MWCollectionAdditions.h"
#include "control/MWMutableKnownKeyDictionary.h"
#include "control/MWRelationshipPath.h"
#include "plinth/BXException.h"

#include <algorithm>
#include <string>
#include <vector>

using internal::MWKnownKeyDictionaryInitializer;
using internal::MWMutableKnownKeyDictionary;

namespace {

Ref<BXArray> components(const BXString* path) { return path->componentsSeparatedByString("."); }

// The path without its last component ("a.b.c" -> "a.b"); none for a one-component path.
Ref<BXString> withoutLastComponent(const BXString* path) {
    if (!relationshipPathIsMultiHop(path)) return nullptr;
    return relationshipPathByDeletingLastComponent(path);
}

// The relationships of a path, in order; none as soon as a hop is missing.
std::vector<MWRelationship*> hops(MWEntity* entity, const BXString* path) {
    std::vector<MWRelationship*> result;
    MWEntity* current = entity;
    Ref<BXArray> names = components(path);
    for (const auto& component : *names) {
        MWRelationship* relationship = current ? current->anyRelationshipNamed(static_cast<BXString*>(component.get())) : nullptr;
        if (!relationship) return {};
        result.push_back(relationship);
        current = relationship->destinationEntity();
    }
    return result;
}

Ref<BXDictionary> keyMap(BXArray* sourceKeys, BXArray* destinationKeys) {
    auto map = make<BXMutableDictionary>();
    map->setObject(sourceKeys, "sourceKeys");
    map->setObject(destinationKeys, "destinationKeys");
    return map;
}

}  // namespace

// --- Attributes to fetch ---------------------------------------------------------------------

void MWEntity::addAttributeToFetch(BXMutableDictionary* atts, BXString* path) {
    Ref<BXArray> names = components(path);
    if (!relationshipPathIsMultiHop(path) || _relationshipPathIsToMany(path) || _relationshipPathHasIdenticalKeys(path)) {
        // The first hop's source attributes reach every row along the path.
        MWRelationship* first = anyRelationshipNamed(static_cast<BXString*>(names->firstObject()));
        if (!first) return;
        if (Ref<BXArray> sources = first->sourceAttributes())
            for (const auto& source : *sources) {
                auto attribute = static_cast<MWAttribute*>(source.get());
                if (!atts->objectForKey(attribute->name())) atts->setObject(attribute, attribute->name());
            }
        return;
    }
    // A to-one path whose keys change along the way: fetch the last hop's source attributes
    // through hidden attributes flattened along the rest of the path.
    MWRelationship* last = relationshipForPath(path);
    Ref<BXString> prefix = withoutLastComponent(path);
    if (!last || !prefix) return;
    Ref<BXArray> joins = last->joins();
    if (!joins) return;
    for (const auto& join : *joins) {
        MWAttribute* source = static_cast<MWJoin*>(join.get())->sourceAttribute();
        bool present = false;
        for (const auto& entry : *atts) {
            auto attribute = static_cast<MWAttribute*>(entry.value.get());
            Ref<BXString> attributePath = attribute->relationshipPath();
            if (!attribute->isReadOnly() && attribute->targetAttribute() == source && attributePath &&
                attributePath->isEqualToString(prefix)) {
                present = true;
                break;
            }
        }
        if (present) continue;
        unsigned n = 0;
        Ref<BXString> name;
        do name = BXString::stringWithFormat("NeededByMWF%u", n++);
        while (atts->objectForKey(name));
        Ref<MWAttribute> hidden = make<MWAttribute>();
        hidden->setName(name);
        hidden->setParent(this);
        hidden->_setDefinitionWithoutFlushingCaches(BXString::stringWithFormat("%@.%@", prefix, source->name()));
        hidden->setParent(nullptr);
        hidden->_setValuesFromTargetAttribute();
        hidden->setParent(this);
        atts->setObject(hidden, name);
    }
}

Ref<BXArray> MWEntity::_attributesToFetch() {
    if (_attributesToFetchCache) return _attributesToFetchCache;
    auto atts = make<BXMutableDictionary>();
    std::vector<std::string> names;
    auto notePropertyName = [&](BXString* name) {
        if (std::find(names.begin(), names.end(), name->utf8()) == names.end()) names.push_back(name->utf8());
    };
    for (Ref<BXArray> list : {attributesUsedForLocking(), primaryKeyAttributes(), classProperties()}) {
        if (!list) continue;
        for (const auto& property : *list) {
            auto attribute = BXCast<MWAttribute>(property.get());
            if (!attribute) continue;
            atts->setObject(attribute, attribute->name());
            if (attribute->isFlattened()) notePropertyName(attribute->name());
        }
    }
    if (Ref<BXArray> list = relationships())
        for (const auto& relationship : *list) notePropertyName(static_cast<MWRelationship*>(relationship.get())->name());
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        Ref<BXString> path;
        if (MWAttribute* attribute = anyAttributeNamed(name); attribute && attribute->isFlattened())
            path = attribute->relationshipPath();
        else if (MWRelationship* relationship = anyRelationshipNamed(name))
            path = relationship->relationshipPath();
        if (!path || std::find(paths.begin(), paths.end(), path->utf8()) != paths.end()) continue;
        paths.push_back(path->utf8());
        addAttributeToFetch(atts, path);
    }
    BXArray::Storage fetched;
    for (const auto& entry : *atts) fetched.push_back(entry.value);
    std::stable_sort(fetched.begin(), fetched.end(), [](const Ref<BXObject>& a, const Ref<BXObject>& b) {
        return static_cast<MWAttribute*>(a.get())->name()->view() < static_cast<MWAttribute*>(b.get())->name()->view();
    });
    _attributesToFetchCache = make<BXArray>(std::move(fetched));
    return _attributesToFetchCache;
}

// --- Known-key layouts -----------------------------------------------------------------------

MWKnownKeyDictionaryInitializer* MWEntity::_primaryKeyDictionaryInitializer() {
    if (!_primaryKeyInitializer)
        _primaryKeyInitializer = MWMutableKnownKeyDictionary::initializerFromKeyArray(primaryKeyAttributeNames());
    return _primaryKeyInitializer;
}

MWKnownKeyDictionaryInitializer* MWEntity::_adaptorDictionaryInitializer() {
    if (!_adaptorInitializer) {
        BXArray::Storage names;
        Ref<BXArray> fetched = _attributesToFetch();
        for (const auto& attribute : *fetched) names.emplace_back(static_cast<MWAttribute*>(attribute.get())->name());
        _adaptorInitializer = MWMutableKnownKeyDictionary::initializerFromKeyArray(make<BXArray>(std::move(names)));
    }
    return _adaptorInitializer;
}

Ref<BXMutableDictionary> MWEntity::_dictionaryForPrimaryKey() {
    return MWMutableKnownKeyDictionary::newWithInitializer(_primaryKeyDictionaryInitializer());
}

// --- Relationship paths ----------------------------------------------------------------------

MWRelationship* MWEntity::relationshipForPath(BXString* path) {
    if (!path) return nullptr;
    std::vector<MWRelationship*> relationships = hops(this, path);
    return relationships.empty() ? nullptr : relationships.back();
}

bool MWEntity::_relationshipPathIsToMany(BXString* path) {
    for (MWRelationship* relationship : hops(this, path))
        if (relationship->isToMany()) return true;
    return false;
}

bool MWEntity::_relationshipPathHasIdenticalKeys(BXString* path) {
    std::vector<MWRelationship*> relationships = hops(this, path);
    for (size_t i = 1; i < relationships.size(); ++i)
        if (!internal::containsIdenticalObjectsInArray(relationships[i - 1]->destinationAttributes(), relationships[i]->sourceAttributes()))
            return false;
    return true;
}

MWAttribute* MWEntity::_mapAttribute(MWAttribute* attribute, BXString* path) {
    MWAttribute* current = attribute;
    for (MWRelationship* relationship : hops(this, path)) {
        Ref<BXArray> sources = relationship->sourceAttributes();
        size_t index = sources ? sources->indexOfObjectIdenticalTo(current) : BXArray::NotFound;
        if (index == BXArray::NotFound)
            BXException::raise(BXInternalInconsistencyException,
                               "%s: Entity '%s' is unable to map attribute '%s' along relationship path: %@\n",
                               "_mapAttribute:toDestinationAttributeInLastComponentOfRelationshipPath:", _name->utf8(),
                               attribute->name()->utf8(), path);
        current = static_cast<MWAttribute*>(relationship->destinationAttributes()->objectAtIndex(index));
    }
    return current;
}

Ref<BXDictionary> MWEntity::_keyMapForIdenticalKeyRelationshipPath(BXString* path) {
    auto sourceKeys = make<BXMutableArray>();
    auto destinationKeys = make<BXMutableArray>();
    std::vector<MWRelationship*> relationships = hops(this, path);
    if (!relationships.empty())
        if (Ref<BXArray> joins = relationships.front()->joins())
            for (size_t i = joins->count(); i-- > 0;) {
                MWAttribute* source = static_cast<MWJoin*>(joins->objectAtIndex(i))->sourceAttribute();
                sourceKeys->addObject(source->name());
                destinationKeys->addObject(_mapAttribute(source, path)->name());
            }
    return keyMap(sourceKeys, destinationKeys);
}

Ref<BXDictionary> MWEntity::_keyMapForRelationshipPath(BXString* path) {
    std::vector<MWRelationship*> relationships = hops(this, path);
    if (relationships.size() == 1) {
        auto sourceKeys = make<BXMutableArray>();
        auto destinationKeys = make<BXMutableArray>();
        if (Ref<BXArray> joins = relationships.front()->joins())
            for (size_t i = joins->count(); i-- > 0;) {
                auto join = static_cast<MWJoin*>(joins->objectAtIndex(i));
                sourceKeys->addObject(join->sourceAttribute()->name());
                destinationKeys->addObject(join->destinationAttribute()->name());
            }
        return keyMap(sourceKeys, destinationKeys);
    }
    if (_relationshipPathHasIdenticalKeys(path)) return _keyMapForIdenticalKeyRelationshipPath(path);
    // The last hop's source attributes are fetched through attributes flattened along the rest.
    auto sourceKeys = make<BXMutableArray>();
    auto destinationKeys = make<BXMutableArray>();
    Ref<BXString> prefix = withoutLastComponent(path);
    Ref<BXArray> fetched = _attributesToFetch();
    Ref<BXArray> joins = relationships.empty() ? nullptr : relationships.back()->joins();
    if (joins)
        for (size_t i = joins->count(); i-- > 0;) {
            auto join = static_cast<MWJoin*>(joins->objectAtIndex(i));
            MWAttribute* found = nullptr;
            for (size_t j = fetched->count(); j-- > 0 && !found;) {
                auto attribute = static_cast<MWAttribute*>(fetched->objectAtIndex(j));
                Ref<BXString> attributePath = attribute->relationshipPath();
                if (!attribute->isReadOnly() && attribute->targetAttribute() == join->sourceAttribute() && attributePath &&
                    prefix && attributePath->isEqualToString(prefix))
                    found = attribute;
            }
            if (!found)
                BXException::raise(BXInternalInconsistencyException,
                                   "%s: Entity '%s' is unable to build internal key map for relationship path: %@\n",
                                   "_keyMapForRelationshipPath:", _name->utf8(), path);
            sourceKeys->addObject(found->name());
            destinationKeys->addObject(join->destinationAttribute()->name());
        }
    return keyMap(sourceKeys, destinationKeys);
}

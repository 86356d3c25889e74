// MWEntitySnapshotLayout.cpp - what an entity fetches and saves per row, its key layouts, and relationship paths.
//
// Derived once per entity and kept in its snapshot layout until `_setIsEdited`:
//
// - the fetch list: the locking, primary-key and class-property attributes, plus what each
//   relationship and flattened attribute needs to follow its path: the source columns of the
//   first hop, or, for a to-one path whose keys change along the way, hidden attributes
//   flattened onto the source columns of the last hop;
// - the save list: the fetch list plus a hidden attribute for every primary-key column of every
//   row reached through a flattened attribute, so that a saved object carries the key of each
//   row it writes; where such a key is also held by a snapshot key (the flattened attribute's
//   foreign key), the hidden attribute's value is read from that key;
// - the snapshot keys, the known-key layouts of adaptor rows, snapshots, primary keys and
//   property dictionaries, and the subset mapping that turns an adaptor row into a snapshot
//   slot by slot;
// - the class-property name lists by kind.
//
// The relationship-path operations walk a dotted path hop by hop and translate it into key
// maps; the class operation at the end checks that primary-key propagation forms no cycle.
#include "model/MWEntity.h"

#include "model/MWAttribute.h"
#include "model/MWJoin.h"
#include "model/MWModel.h"
#include "model/MWModelGroup.h"
#include "model/MWRelationship.h"
#include "model/internal/MWEntitySnapshotLayout.h"
#include "model/internal/MWModelLock.h"

#include "control/MWCollectionAdditions.h"
#include "control/MWMutableKnownKeyDictionary.h"
#include "control/MWRelationshipPath.h"
#include "plinth/BXException.h"

#include <algorithm>
#include <string>
#include <vector>

using internal::MWEntitySnapshotLayout;
using internal::MWKnownKeyDictionaryInitializer;
using internal::MWKnownKeySubsetMapping;
using internal::MWMutableKnownKeyDictionary;

BX_DEFINE_CLASS_NAMED(MWEntitySnapshotLayout, BXObject, "MWEntitySnapshotLayout")

void MWEntitySnapshotLayout::forgetEntity(const MWEntity* entity) {
    // Either list may still be unbuilt, hence the null check. An attribute whose parent is another
    // entity keeps it; the ones that point at this entity lose the pointer, since the lists can
    // keep an attribute alive after the entity has gone.
    for (const BXArray* list : {_attributesToFetch.get(), _attributesToSave.get()})
        if (list)
            for (const auto& element : *list)
                if (auto attribute = static_cast<MWAttribute*>(element.get()); attribute->parent() == entity)
                    attribute->setParent(nullptr);
}

namespace {

// Splits on every dot, so "toDepartment.toLocation" gives two names. The same split serves
// relationship paths and paths that end in an attribute.
Ref<BXArray> components(const BXString* path) { return path->componentsSeparatedByString("."); }

// The relationships of a path, in order; empty as soon as a hop is missing.
std::vector<MWRelationship*> hops(MWEntity* entity, const BXString* path) {
    // The pointers are borrowed from the entities walked, so callers hold the model lock while
    // they use them. A flattened relationship counts as one hop here; it is not replaced by its
    // components as it is when a definition is parsed.
    std::vector<MWRelationship*> result;
    if (!path) return result;
    MWEntity* current = entity;
    Ref<BXArray> names = components(path);
    for (const auto& component : *names) {
        MWRelationship* relationship = current ? current->anyRelationshipNamed(static_cast<BXString*>(component.get())) : nullptr;
        // Returns nothing rather than the hops found so far, so a caller cannot take half a path
        // for the whole. In "toDepartment.toNowhere" the first hop is found and then discarded. A
        // null path gives the same empty result.
        if (!relationship) return {};
        result.push_back(relationship);
        current = relationship->destinationEntity();
    }
    return result;
}

// The two arrays run in parallel: the source key at index i belongs to the destination key at
// index i. `_attributesToSave` looks a name up in one and reads the same index in the other, so
// whoever fills them must append to both together.
Ref<BXDictionary> keyMap(BXArray* sourceKeys, BXArray* destinationKeys) {
    auto map = make<BXMutableDictionary>();
    map->setObject(sourceKeys, "sourceKeys");
    map->setObject(destinationKeys, "destinationKeys");
    return map;
}

// Turns an empty list into null on its way to the caller. The layout itself must store the empty
// list, because `layoutField` takes a null field to mean "not built yet" and would build it again
// on each call.
BXArray* noneWhenEmpty(BXArray* list) { return list->isEmpty() ? nullptr : list; }

Ref<BXArray> noneWhenEmpty(BXArray::Storage objects) {
    return objects.empty() ? nullptr : make<BXArray>(std::move(objects));
}

// Attributes gathered in a dictionary arrive in no order to rely on; sorting by name gives the
// fetch and save lists a repeatable one. The key lists derived from the fetch list inherit that
// order.
Ref<BXArray> sortedByName(BXArray::Storage attributes) {
    std::stable_sort(attributes.begin(), attributes.end(), [](const Ref<BXObject>& a, const Ref<BXObject>& b) {
        return static_cast<MWAttribute*>(a.get())->name()->view() < static_cast<MWAttribute*>(b.get())->name()->view();
    });
    return make<BXArray>(std::move(attributes));
}

// A null list gives an empty array, not null. Callers that want null for "none" have to test
// before calling.
Ref<BXArray> namesOf(const BXArray* attributes) {
    BXArray::Storage names;
    if (attributes)
        for (const auto& attribute : *attributes) names.emplace_back(static_cast<MWAttribute*>(attribute.get())->name());
    return make<BXArray>(std::move(names));
}

// A recorded attribute that is not read-only and reads `target` through `path`.
bool readsThroughPath(const MWAttribute* attribute, const MWAttribute* target, const BXString* path) {
    // The target is compared by identity, so an attribute of the same name in another entity does
    // not match. Read-only attributes are refused, which means a column they already read can
    // still get a hidden attribute of its own.
    if (attribute->isReadOnly() || attribute->targetAttribute() != target) return false;
    Ref<BXString> attributePath = attribute->relationshipPath();
    // Both paths must be present: an attribute without a path does not match a null `path`.
    return attributePath && path && attributePath->isEqualToString(path->view());
}

Ref<BXString> pathAndName(const BXString* path, const BXString* name) {
    return BXString::stringWithFormat("%@.%@", path, name);
}

}  // namespace

Ref<MWEntitySnapshotLayout> MWEntity::snapshotLayout() {
    internal::MWModelLocked locked;
    // Reached with the lock held, so two threads cannot both find the layout missing and publish
    // one each.
    if (!_snapshotLayout.get()) {
        // Building the entity's own lists from their property lists flushes its caches; that
        // happens before there are any, not while they are being filled.
        attributes();
        relationships();
        classProperties();
        primaryKeyAttributes();
        attributesUsedForLocking();
        // The layout is published with its fields still empty. `layoutField` fills them one at a
        // time when they are first asked for, so asking for one list does not build the unrelated
        // ones.
        _snapshotLayout.publish(make<MWEntitySnapshotLayout>());
    }
    // Handed out counted, so the caller's layout stays alive even if the entity lets go of it in
    // the meantime.
    return Ref<MWEntitySnapshotLayout>(_snapshotLayout.get());
}

// Returns one field of the layout, building it on first use. A finished field is read without the
// lock; otherwise the lock is taken, the field checked again, then built and published. The result
// belongs to the layout, so a caller that keeps it beyond the layout's life must count it.
template <class T, class Build>
T* MWEntity::layoutField(internal::MWPublished<T> MWEntitySnapshotLayout::*field, Build build) {
    if (MWEntitySnapshotLayout* layout = _snapshotLayout.get())
        if (T* built = (layout->*field).get()) return built;
    // `build` runs under this lock and often calls other layout methods, as the fetch list does
    // for the snapshot keys. The lock is then taken again by the same thread, and the fields are
    // built in order of need.
    internal::MWModelLocked locked;
    // Counted while building: a build never edits the entity, but the layout must outlive it.
    Ref<MWEntitySnapshotLayout> layout = snapshotLayout();
    // Checked a second time because another thread may have finished the field between the first
    // look and getting the lock.
    if (T* built = (layout->*field).get()) return built;
    return (layout->*field).publish(build(layout.get()));
}

// --- Fetch list ------------------------------------------------------------------------------

Ref<MWAttribute> MWEntity::_flattenAttribute(MWAttribute* attribute, BXString* path, BXDictionary* currentAttributes) {
    internal::MWModelLocked locked;
    Ref<BXString> name;
    // Takes the first free number: with NeededByMWF0 and NeededByMWF1 present the new name is
    // NeededByMWF2. Just `currentAttributes` is searched, so the caller must record the result
    // there before asking for another, or two hidden attributes get the same name.
    for (int n = 0;; ++n) {
        name = BXString::stringWithFormat("NeededByMWF%d", n);
        if (!currentAttributes->objectForKey(name)) break;
    }
    Ref<MWAttribute> hidden = make<MWAttribute>();
    hidden->setName(name);
    hidden->setEntity(this);
    // The definition is the path plus the target's name, such as "toDepartment.locationId". The
    // entity is set beforehand because the definition's words are resolved against it.
    hidden->_setDefinitionWithoutFlushingCaches(pathAndName(path, attribute->name()));
    // Taking on the target's settings goes through setters that would flush this entity's
    // caches, the very caches being built; without an entity they flush nothing.
    hidden->setParent(nullptr);
    hidden->_setValuesFromTargetAttribute();
    // Puts back the entity that was taken away for the previous call; the finished attribute must
    // belong to the entity whose rows it describes.
    hidden->setEntity(this);
    return hidden;
}

void MWEntity::_addAttributesToFetchForRelationshipPath(BXString* path, BXMutableDictionary* atts) {
    internal::MWModelLocked locked;
    // Three cases share the first hop: a path of one hop, a path with a to-many hop, and a path
    // whose hops pass the same key along. A path with a missing hop also lands here, because the
    // identical-key test holds for it.
    if (!relationshipPathIsMultiHop(path) || _relationshipPathIsToMany(path) || _relationshipPathHasIdenticalKeys(path)) {
        // The first hop's source columns lead to every row along the path.
        MWRelationship* first = anyRelationshipNamed(firstComponentFromRelationshipPath(path));
        Ref<BXArray> sources = first ? first->sourceAttributes() : nullptr;
        if (sources)
            for (const auto& source : *sources) {
                auto attribute = static_cast<MWAttribute*>(source.get());
                // An attribute already recorded under this name stays in place. `first` may be
                // null for an unknown name, and then nothing is added.
                if (!atts->objectForKey(attribute->name())) atts->setObject(attribute, attribute->name());
            }
        return;
    }
    // A to-one path whose keys change along the way: the last hop starts from columns of an
    // intermediate row, read through attributes flattened along the rest of the path.
    MWRelationship* last = relationshipForPath(path);
    Ref<BXArray> joins = last ? last->joins() : nullptr;
    if (!joins) return;
    // Take toDepartment.toLocation, where toDepartment arrives at Department's id and toLocation
    // starts from its locationId. The prefix is "toDepartment", and the column wanted is
    // toDepartment.locationId, which no column of this entity's own row supplies.
    Ref<BXString> prefix = relationshipPathByDeletingLastComponent(path);
    for (const auto& element : *joins) {
        MWAttribute* source = static_cast<MWJoin*>(element.get())->sourceAttribute();
        bool present = false;
        // The search covers hidden attributes added for earlier paths as well as the entity's own
        // flattened ones, so two paths that share a prefix and a source column share one
        // attribute.
        for (const auto& entry : *atts)
            if (readsThroughPath(static_cast<MWAttribute*>(entry.value.get()), source, prefix)) {
                present = true;
                break;
            }
        if (present) continue;
        Ref<MWAttribute> hidden = _flattenAttribute(source, prefix, atts);
        // Recorded at once, so that the next join sees this name as taken and this column as read.
        atts->setObject(hidden, hidden->name());
    }
}

BXArray* MWEntity::_attributesToFetch() {
    return layoutField(&MWEntitySnapshotLayout::_attributesToFetch, [this](MWEntitySnapshotLayout*) {
        // Keyed by name, so an attribute that is both a primary key and a class property is
        // fetched once.
        auto atts = make<BXMutableDictionary>();
        // Names of the properties that follow a path, in the order first met.
        std::vector<Ref<BXString>> names;
        auto noteName = [&names](BXString* name) {
            for (const auto& known : names)
                if (known->isEqualToString(name->view())) return;
            names.emplace_back(name);
        };
        // These attributes go in before any path is followed. The path step looks in `atts` for
        // columns already read, and would add needless hidden attributes if it ran first.
        for (const Ref<BXArray>& list : {attributesUsedForLocking(), primaryKeyAttributes(), classProperties()}) {
            if (!list) continue;
            for (const auto& property : *list) {
                auto attribute = BXCast<MWAttribute>(property.get());
                if (!attribute) continue;
                atts->setObject(attribute, attribute->name());
                if (attribute->isFlattened()) noteName(attribute->name());
            }
        }
        // The entity's relationships are noted whether or not they are class properties, and after
        // the flattened attributes. The order matters because hidden attributes are numbered as
        // their paths come up.
        for (MWRelationship* relationship : BXEach<MWRelationship>(relationships())) noteName(relationship->name());

        std::vector<Ref<BXString>> paths;
        for (const auto& name : names) {
            Ref<BXString> path;
            if (MWAttribute* attribute = anyAttributeNamed(name)) path = attribute->relationshipPath();
            else if (MWRelationship* relationship = anyRelationshipNamed(name)) path = relationship->relationshipPath();
            if (!path) continue;
            // Several flattened attributes often read through one path, such as toDepartment.name
            // and toDepartment.budget; the path needs following once.
            if (std::any_of(paths.begin(), paths.end(), [&](const Ref<BXString>& p) { return p->isEqualToString(path->view()); }))
                continue;
            paths.push_back(path);
            _addAttributesToFetchForRelationshipPath(path, atts);
        }
        return sortedByName(atts->allValues()->storage());
    });
}

// --- Save list -------------------------------------------------------------------------------

BXArray* MWEntity::_attributesToSave() {
    return layoutField(&MWEntitySnapshotLayout::_attributesToSave, [this](MWEntitySnapshotLayout* layout) {
        BXArray* fetched = _attributesToFetch();
        // Attributes by name, and flattened ones also by "path.targetName", so that a key column
        // that some attribute already reads is not read twice.
        auto recorded = make<BXMutableDictionary>();
        BXArray::Storage saved;
        auto mapping = make<BXMutableDictionary>();
        // A full pass of its own, before any key is examined: a key column may be read by an
        // attribute that comes later in the list, and it has to be found then too.
        for (const auto& element : *fetched) {
            auto attribute = static_cast<MWAttribute*>(element.get());
            recorded->setObject(attribute, attribute->name());
            saved.emplace_back(attribute);
            if (attribute->isFlattened())
                recorded->setObject(attribute, pathAndName(attribute->relationshipPath(), attribute->targetAttribute()->name()));
        }
        std::vector<Ref<BXString>> paths;
        for (const auto& element : *fetched) {
            auto attribute = static_cast<MWAttribute*>(element.get());
            if (!attribute->isFlattened()) continue;
            Ref<BXString> path = attribute->relationshipPath();
            if (std::any_of(paths.begin(), paths.end(), [&](const Ref<BXString>& p) { return p->isEqualToString(path->view()); }))
                continue;
            paths.push_back(path);
            MWRelationship* relationship = relationshipForPath(path);
            MWEntity* destination = relationship ? relationship->destinationEntity() : nullptr;
            Ref<BXArray> keys = destination ? destination->primaryKeyAttributes() : nullptr;
            // Without a primary key the reached row could not be identified when saving, so this
            // raises instead of leaving the key out. The message names the path when the path
            // leads to no entity.
            if (!keys)
                BXException::raise(BXInternalInconsistencyException, "%@: Entity named: %@ has no primary key specified",
                                   BXStr("_attributesToSave"), destination ? Ref<BXString>(destination->name()) : path);
            // Pairs key names of this side with those at the end of the path. It may be null, in
            // which case the hidden attributes below are still added but get no entry in
            // `mapping`.
            Ref<BXDictionary> map = attribute->_sourceToDestinationKeyMap();
            BXArray* sourceKeys = map ? map->arrayForKey("sourceKeys") : nullptr;
            BXArray* destinationKeys = map ? map->arrayForKey("destinationKeys") : nullptr;
            for (size_t i = keys->count(); i-- > 0;) {
                auto key = static_cast<MWAttribute*>(keys->objectAtIndex(i));
                Ref<BXString> text = pathAndName(path, key->name());
                // Compared as "path.keyName", the form under which flattened attributes were
                // recorded above. A key that a visible attribute already reads needs no hidden
                // one.
                if (recorded->objectForKey(text)) continue;
                Ref<MWAttribute> hidden = _flattenAttribute(key, path, recorded);
                // Two entries for one attribute: the plain name keeps `_flattenAttribute` from
                // handing it out again, and the path form marks the column as read.
                recorded->setObject(hidden, hidden->name());
                recorded->setObject(hidden, text);
                saved.emplace_back(hidden);
                // Suppose toDepartment joins departmentId to Department's id. The key id gets
                // hidden attribute NeededByMWF0, "id" is found at position 0 of the destination
                // keys, and NeededByMWF0 is mapped to departmentId. A key that is not part of the
                // join stays unmapped.
                size_t position = destinationKeys ? destinationKeys->indexOfObject(key->name()) : BXArray::NotFound;
                if (position != BXArray::NotFound && sourceKeys && position < sourceKeys->count())
                    mapping->setObject(sourceKeys->objectAtIndex(position), hidden->name());
            }
        }
        // Published before the list, so that a reader who finds the list finds the mapping too.
        layout->_flattenedAttNameToSnapshotKeyMapping.publish(std::move(mapping));
        return sortedByName(std::move(saved));
    });
}

BXDictionary* MWEntity::_flattenedAttNameToSnapshotKeyMapping() {
    // Called for its effect: building the save list is what publishes the mapping. Without it the
    // mapping would be null on first use.
    _attributesToSave();
    return _snapshotLayout.get()->_flattenedAttNameToSnapshotKeyMapping.get();
}

Ref<BXString> MWEntity::snapshotKeyForAttributeName(BXString* name) {
    if (!name) return nullptr;
    BXDictionary* mapping = _flattenedAttNameToSnapshotKeyMapping();
    // A mapped hidden attribute answers with the key that holds its value in the snapshot; other
    // names come back unchanged, including names the entity does not know.
    if (auto key = BXCast<BXString>(mapping ? mapping->objectForKey(name) : nullptr)) return Ref<BXString>(key);
    return Ref<BXString>(name);
}

// --- Lists derived from the fetch list -------------------------------------------------------

BXArray* MWEntity::dbSnapshotKeys() {
    // Walks the fetch list backwards, so a list of budget, id, name gives name, id, budget. The
    // adaptor layout keeps the forward order, which is why values move between the two through the
    // subset mapping and not by equal position.
    return layoutField(&MWEntitySnapshotLayout::_dbSnapshotKeys, [this](MWEntitySnapshotLayout*) {
        BXArray* fetched = _attributesToFetch();
        BXArray::Storage keys;
        for (size_t i = fetched->count(); i-- > 0;) keys.emplace_back(static_cast<MWAttribute*>(fetched->objectAtIndex(i))->name());
        return make<BXArray>(std::move(keys));
    });
}

BXArray* MWEntity::flattenedAttributes() {
    // Selected from the fetch list, so hidden attributes added to follow a path are included,
    // while those added just for saving are not. The empty list is stored, and turned into null on
    // the way out.
    return noneWhenEmpty(layoutField(&MWEntitySnapshotLayout::_flattenedAttributes, [this](MWEntitySnapshotLayout*) {
        BXArray* fetched = _attributesToFetch();
        BXArray::Storage flattened;
        for (size_t i = fetched->count(); i-- > 0;)
            if (static_cast<MWAttribute*>(fetched->objectAtIndex(i))->isFlattened()) flattened.emplace_back(fetched->objectAtIndex(i));
        return make<BXArray>(std::move(flattened));
    }));
}

BXArray* MWEntity::writableDBSnapshotKeys() {
    // Decided before the layout is touched, so a read-only entity builds nothing here. Null also
    // stands for an entity with no writable key, so callers cannot tell the two apart.
    if (isReadOnly()) return nullptr;
    return noneWhenEmpty(layoutField(&MWEntitySnapshotLayout::_writableDBSnapshotKeys, [this](MWEntitySnapshotLayout*) {
        BXArray* fetched = _attributesToFetch();
        BXArray::Storage keys;
        for (size_t i = fetched->count(); i-- > 0;)
            if (auto attribute = static_cast<MWAttribute*>(fetched->objectAtIndex(i)); !attribute->isReadOnly())
                keys.emplace_back(attribute->name());
        return make<BXArray>(std::move(keys));
    }));
}

BXArray* MWEntity::rootAttributesUsedForLocking() {
    // Derived attributes are left out of the locking attributes. The result is null both when
    // there are no locking attributes and when they are all derived.
    return noneWhenEmpty(layoutField(&MWEntitySnapshotLayout::_rootAttributesUsedForLocking, [this](MWEntitySnapshotLayout*) {
        BXArray::Storage root;
        if (Ref<BXArray> locking = attributesUsedForLocking())
            for (size_t i = locking->count(); i-- > 0;)
                if (!static_cast<MWAttribute*>(locking->objectAtIndex(i))->isDerived()) root.emplace_back(locking->objectAtIndex(i));
        return make<BXArray>(std::move(root));
    }));
}

bool MWEntity::_hasReadOnlyAttributes() {
    internal::MWModelLocked locked;
    Ref<BXArray> list = attributes();
    // Looks at the entity's declared attributes, not the hidden ones, and runs again on each call.
    // No attribute list counts as no read-only attribute.
    return list && std::any_of(list->begin(), list->end(),
                               [](const Ref<BXObject>& a) { return static_cast<MWAttribute*>(a.get())->isReadOnly(); });
}

// --- Class-property names --------------------------------------------------------------------

namespace {

enum class PropertyKind { Attribute, ToOne, ToMany };

// The names of the class properties of one kind, last first.
Ref<BXArray> classPropertyNamesOfKind(const BXArray* properties, PropertyKind kind) {
    // Stays an empty array when nothing matches, so the layout can store the answer; the name
    // lists built from it are therefore empty, not null, when there are none.
    BXArray::Storage names;
    if (properties)
        for (size_t i = properties->count(); i-- > 0;) {
            BXObject* property = properties->objectAtIndex(i);
            if (auto attribute = BXCast<MWAttribute>(property)) {
                if (kind == PropertyKind::Attribute) names.emplace_back(attribute->name());
            } else if (auto relationship = BXCast<MWRelationship>(property)) {
                // The relationship's own kind is worked out first and then compared, so asking for
                // attributes matches no relationship.
                if (kind == (relationship->isToMany() ? PropertyKind::ToMany : PropertyKind::ToOne))
                    names.emplace_back(relationship->name());
            }
        }
    return make<BXArray>(std::move(names));
}

}  // namespace

BXArray* MWEntity::classPropertyAttributeNames() {
    return layoutField(&MWEntitySnapshotLayout::_classPropertyAttributeNames, [this](MWEntitySnapshotLayout*) {
        return classPropertyNamesOfKind(classProperties(), PropertyKind::Attribute);
    });
}

BXArray* MWEntity::classPropertyToOneRelationshipNames() {
    return layoutField(&MWEntitySnapshotLayout::_classPropertyToOneRelationshipNames, [this](MWEntitySnapshotLayout*) {
        return classPropertyNamesOfKind(classProperties(), PropertyKind::ToOne);
    });
}

BXArray* MWEntity::classPropertyToManyRelationshipNames() {
    return layoutField(&MWEntitySnapshotLayout::_classPropertyToManyRelationshipNames, [this](MWEntitySnapshotLayout*) {
        return classPropertyNamesOfKind(classProperties(), PropertyKind::ToMany);
    });
}

Ref<BXArray> MWEntity::_classPropertyAttributes() {
    internal::MWModelLocked locked;
    BXArray::Storage found;
    if (Ref<BXArray> properties = classProperties())
        for (size_t i = properties->count(); i-- > 0;)
            if (BXCast<MWAttribute>(properties->objectAtIndex(i))) found.emplace_back(properties->objectAtIndex(i));
    // Built afresh on each call, last property first, and null when the class properties hold no
    // attribute.
    return noneWhenEmpty(std::move(found));
}

Ref<BXArray> MWEntity::_classPropertyAttributeNames() {
    internal::MWModelLocked locked;
    Ref<BXArray> found = _classPropertyAttributes();
    return found ? namesOf(found) : nullptr;
}

Ref<BXArray> MWEntity::_propertyNames() {
    internal::MWModelLocked locked;
    BXArray::Storage names;
    if (Ref<BXArray> list = attributes())
        for (const auto& attribute : *list) names.emplace_back(static_cast<MWAttribute*>(attribute.get())->name());
    if (Ref<BXArray> list = relationships())
        for (const auto& relationship : *list) names.emplace_back(static_cast<MWRelationship*>(relationship.get())->name());
    // Attribute names come first, then relationship names, with no check for repeats. Either list
    // may be missing; with neither the array is empty.
    return make<BXArray>(std::move(names));
}

Ref<BXArray> MWEntity::relationshipsPlist() {
    internal::MWModelLocked locked;
    Ref<BXArray> list = relationships();
    // Null means there is no relationship list; a list with nothing in it gives an empty array
    // instead.
    if (!list) return nullptr;
    BXArray::Storage plists;
    for (const auto& relationship : *list) {
        auto plist = make<BXMutableDictionary>();
        static_cast<MWRelationship*>(relationship.get())->encodeIntoPropertyList(plist);
        plists.emplace_back(plist);
    }
    return make<BXArray>(std::move(plists));
}

// --- Known-key layouts -----------------------------------------------------------------------

MWKnownKeyDictionaryInitializer* MWEntity::_propertyDictionaryInitializer() {
    return layoutField(&MWEntitySnapshotLayout::_propertyDictionaryInitializer, [this](MWEntitySnapshotLayout*) {
        return MWMutableKnownKeyDictionary::initializerFromKeyArray(classPropertyNames());
    });
}

MWKnownKeyDictionaryInitializer* MWEntity::_primaryKeyDictionaryInitializer() {
    return layoutField(&MWEntitySnapshotLayout::_primaryKeyDictionaryInitializer, [this](MWEntitySnapshotLayout*) {
        return MWMutableKnownKeyDictionary::initializerFromKeyArray(primaryKeyAttributeNames());
    });
}

MWKnownKeyDictionaryInitializer* MWEntity::_snapshotDictionaryInitializer() {
    return layoutField(&MWEntitySnapshotLayout::_snapshotDictionaryInitializer, [this](MWEntitySnapshotLayout*) {
        return MWMutableKnownKeyDictionary::initializerFromKeyArray(dbSnapshotKeys());
    });
}

MWKnownKeyDictionaryInitializer* MWEntity::_adaptorDictionaryInitializer() {
    return layoutField(&MWEntitySnapshotLayout::_adaptorDictionaryInitializer, [this](MWEntitySnapshotLayout*) {
        // Uses the fetch list's own order, unlike the snapshot keys. Code that fills adaptor rows
        // by position depends on the two staying in step.
        return MWMutableKnownKeyDictionary::initializerFromKeyArray(namesOf(_attributesToFetch()));
    });
}

Ref<BXMutableDictionary> MWEntity::_dictionaryForProperties() {
    // Each call makes a new dictionary, while the key layout behind it is built once and shared.
    return MWMutableKnownKeyDictionary::newWithInitializer(_propertyDictionaryInitializer());
}

Ref<BXMutableDictionary> MWEntity::_dictionaryForPrimaryKey() {
    return MWMutableKnownKeyDictionary::newWithInitializer(_primaryKeyDictionaryInitializer());
}

MWKnownKeySubsetMapping* MWEntity::_snapshotToAdaptorRowSubsetMapping() {
    return layoutField(&MWEntitySnapshotLayout::_snapshotToAdaptorRowSubsetMapping, [this](MWEntitySnapshotLayout*) {
        // The snapshot layout is the target and the adaptor layout the source. Both hold the same
        // names, since both derive from the fetch list, but in opposite orders.
        return _snapshotDictionaryInitializer()->subsetMappingForSourceDictionaryInitializer(_adaptorDictionaryInitializer());
    });
}

BXObject* MWEntity::_sqlNames(Ref<BXObject> (*build)(MWEntity*)) {
    // The first call decides: once a result is stored, later calls return it whatever `build` they
    // pass. `build` runs with the model lock held.
    return layoutField(&MWEntitySnapshotLayout::_sqlNames, [this, build](MWEntitySnapshotLayout*) { return build(this); });
}

// --- Relationships to fault ------------------------------------------------------------------

Ref<BXArray> MWEntity::_relationshipsToFaultForRow(BXDictionary* row) {
    auto relationshipsToFault = [this, row] {
        BXArray::Storage relationships;
        if (Ref<BXArray> properties = classProperties())
            for (const auto& property : *properties)
                if (auto relationship = BXCast<MWRelationship>(property.get()))
                    relationships.emplace_back(relationship->_substitutionRelationshipForRow(row));
        return make<BXArray>(std::move(relationships));
    };
    MWModelGroup* group = _model ? _model->modelGroup() : nullptr;
    // A delegate that answers this message may choose a different relationship for each row, so
    // the list is worked out per call and not stored.
    if (group && group->delegateRespondsTo(MWModelGroupDelegateRelationshipForRow)) {
        internal::MWModelLocked locked;
        return relationshipsToFault();
    }
    // Without such a delegate the list made for the first row is kept and returned for later rows,
    // whatever `row` holds then.
    return Ref<BXArray>(
        layoutField(&MWEntitySnapshotLayout::_propertiesToFault, [&](MWEntitySnapshotLayout*) { return relationshipsToFault(); }));
}

// --- Relationship paths ----------------------------------------------------------------------

MWRelationship* MWEntity::relationshipForPath(BXString* path) {
    internal::MWModelLocked locked;
    std::vector<MWRelationship*> relationships = hops(this, path);
    return relationships.empty() ? nullptr : relationships.back();
}

MWAttribute* MWEntity::attributeForPath(BXString* path) {
    internal::MWModelLocked locked;
    if (!path) return nullptr;
    // A single name is looked up in this entity directly. For "toDepartment.name" the last part is
    // cut off, toDepartment leads to the destination entity, and "name" is looked up there.
    if (!relationshipPathIsMultiHop(path)) return anyAttributeNamed(path);
    MWRelationship* last = relationshipForPath(relationshipPathByDeletingLastComponent(path));
    MWEntity* reached = last ? last->destinationEntity() : nullptr;
    return reached ? reached->anyAttributeNamed(static_cast<BXString*>(components(path)->lastObject())) : nullptr;
}

bool MWEntity::_relationshipPathIsToMany(BXString* path) {
    internal::MWModelLocked locked;
    std::vector<MWRelationship*> relationships = hops(this, path);
    // A single to-many hop anywhere makes the whole path to-many. A null or unknown path gives
    // false.
    return std::any_of(relationships.begin(), relationships.end(), [](MWRelationship* r) { return r->isToMany(); });
}

bool MWEntity::_relationshipPathHasIdenticalKeys(BXString* path) {
    internal::MWModelLocked locked;
    std::vector<MWRelationship*> relationships = hops(this, path);
    // Hops are compared in pairs, starting from the second: what one hop arrives at must be what
    // the next starts from. With fewer than two hops there is nothing to compare, so a single hop
    // and an unknown path both give true.
    for (size_t i = 1; i < relationships.size(); ++i)
        if (!internal::containsIdenticalObjectsInArray(relationships[i - 1]->destinationAttributes(),
                                                       relationships[i]->sourceAttributes()))
            return false;
    return true;
}

MWAttribute* MWEntity::_mapAttribute(MWAttribute* attribute, BXString* path) {
    internal::MWModelLocked locked;
    MWAttribute* current = attribute;
    // Follows one key column along the path. The destination found in one hop becomes the column
    // looked for in the next, so the hops must pass the key on unchanged. With no hops the
    // attribute itself is returned.
    for (MWRelationship* relationship : hops(this, path)) {
        Ref<BXArray> sources = relationship->sourceAttributes();
        // Searched by identity, and the index is then used in the destination list: the two lists
        // of a relationship must pair up by position.
        size_t index = sources ? sources->indexOfObjectIdenticalTo(current) : BXArray::NotFound;
        if (index == BXArray::NotFound)
            BXException::raise(BXInternalInconsistencyException,
                               "%s: Entity '%s' is unable to map attribute '%s' along relationship path: %@\n",
                               "_mapAttribute:toDestinationAttributeInLastComponentOfRelationshipPath:",
                               _name ? _name->utf8() : std::string(), current->name() ? current->name()->utf8() : std::string(),
                               path);
        current = static_cast<MWAttribute*>(relationship->destinationAttributes()->objectAtIndex(index));
    }
    return current;
}

Ref<BXDictionary> MWEntity::_keyMapForIdenticalKeyRelationshipPath(BXString* path) {
    internal::MWModelLocked locked;
    auto sourceKeys = make<BXMutableArray>();
    auto destinationKeys = make<BXMutableArray>();
    std::vector<MWRelationship*> relationships = hops(this, path);
    Ref<BXArray> joins = relationships.empty() ? nullptr : relationships.front()->joins();
    // The first hop's joins name the columns of this entity, and `_mapAttribute` carries each to
    // the end of the path. An unknown path gives two empty arrays, not null.
    if (joins)
        for (size_t i = joins->count(); i-- > 0;) {
            MWAttribute* source = static_cast<MWJoin*>(joins->objectAtIndex(i))->sourceAttribute();
            sourceKeys->addObject(source->name());
            destinationKeys->addObject(_mapAttribute(source, path)->name());
        }
    return keyMap(sourceKeys, destinationKeys);
}

Ref<BXDictionary> MWEntity::_keyMapForRelationshipPath(BXString* path) {
    internal::MWModelLocked locked;
    std::vector<MWRelationship*> relationships = hops(this, path);
    auto sourceKeys = make<BXMutableArray>();
    auto destinationKeys = make<BXMutableArray>();
    if (relationships.size() == 1) {
        if (Ref<BXArray> joins = relationships.front()->joins())
            for (size_t i = joins->count(); i-- > 0;) {
                auto join = static_cast<MWJoin*>(joins->objectAtIndex(i));
                sourceKeys->addObject(join->sourceAttribute()->name());
                destinationKeys->addObject(join->destinationAttribute()->name());
            }
        return keyMap(sourceKeys, destinationKeys);
    }
    // Besides its obvious case this catches an unknown path, for which the test is true. That is
    // why `relationships.back()` below can count on having a hop.
    if (_relationshipPathHasIdenticalKeys(path)) return _keyMapForIdenticalKeyRelationshipPath(path);
    // The last hop starts from columns of an intermediate row, which the fetch list reads
    // through attributes flattened along the rest of the path.
    Ref<BXString> prefix = relationshipPathByDeletingLastComponent(path);
    // The fetch list adds such attributes for to-one paths. For a path with a to-many hop the
    // search succeeds just when a writable attribute of the entity happens to read the column, and
    // otherwise raises.
    Ref<BXArray> fetched = _attributesToFetch();
    if (Ref<BXArray> joins = relationships.back()->joins())
        for (size_t i = joins->count(); i-- > 0;) {
            auto join = static_cast<MWJoin*>(joins->objectAtIndex(i));
            MWAttribute* found = nullptr;
            for (size_t j = fetched->count(); j-- > 0 && !found;)
                if (auto attribute = static_cast<MWAttribute*>(fetched->objectAtIndex(j));
                    readsThroughPath(attribute, join->sourceAttribute(), prefix))
                    found = attribute;
            if (!found)
                BXException::raise(BXInternalInconsistencyException,
                                   "%s: Entity '%s' is unable to build internal key map for relationship path: %@\n",
                                   "_keyMapForRelationshipPath:", _name ? _name->utf8() : std::string(), path);
            // The source key is the name of the flattened attribute, not of the column it reads:
            // NeededByMWF0 rather than locationId, because that is the name the value has in this
            // entity's row.
            sourceKeys->addObject(found->name());
            destinationKeys->addObject(join->destinationAttribute()->name());
        }
    return keyMap(sourceKeys, destinationKeys);
}

Ref<BXString> MWEntity::_inverseRelationshipPathForPath(BXString* path) {
    internal::MWModelLocked locked;
    std::vector<MWRelationship*> relationships = hops(this, path);
    if (relationships.empty()) return nullptr;
    std::string inverse;
    for (MWRelationship* relationship : relationships) {
        MWRelationship* back = relationship->anyInverseRelationship();
        if (!back || !back->name()) return nullptr;
        // Each inverse goes in front of those before it. If toDepartment has the inverse employees
        // and toLocation has departments, the string grows from "employees" to
        // "departments.employees". One hop without a named inverse makes the whole answer null.
        inverse = inverse.empty() ? back->name()->utf8() : back->name()->utf8() + "." + inverse;
    }
    return BXStr(inverse);
}

// --- Propagation cycles ----------------------------------------------------------------------

void MWEntity::_assertNoPropagateKeyCycleWithEntities(BXMutableArray* entities, BXMutableArray* relationships) {
    // The search continues from the last entity. The caller starts it with one entity and no
    // relationships; from then on `entities` is one longer than `relationships`, and relationship
    // j leads from entity j to entity j + 1.
    auto entity = BXCast<MWEntity>(entities ? entities->lastObject() : nullptr);
    if (!entity || !relationships) return;
    Ref<BXArray> list = entity->relationships();
    if (!list) return;
    for (size_t i = list->count(); i-- > 0;) {
        auto relationship = static_cast<MWRelationship*>(list->objectAtIndex(i));
        MWEntity* destination = relationship->destinationEntity();
        if (!relationship->propagatesPrimaryKey() || !destination) continue;
        // Tested against the entities on the current path, the starting one included, so a
        // relationship from an entity to itself is also a cycle. The test comes before the
        // recursion and is what makes it end.
        if (entities->containsObjectIdenticalTo(destination)) {
            std::string cycle;
            // Lists the steps from the start of the search, even if the cycle closes on a later
            // entity: for A to B to C and back to B, the message begins with A.
            for (size_t j = 0; j < relationships->count() && j < entities->count(); ++j)
                cycle += BXString::stringWithFormat("\n\tEntity: %@ Relationship: %@ =>",
                                                    static_cast<MWEntity*>(entities->objectAtIndex(j))->name(),
                                                    static_cast<MWRelationship*>(relationships->objectAtIndex(j))->name())
                             ->utf8();
            cycle += BXString::stringWithFormat("\n\tEntity: %@ Relationship: %@ =>", entity->name(), relationship->name())->utf8();
            cycle += BXString::stringWithFormat("\n\tEntity: %@", destination->name())->utf8();
            BXException::raise(BXInternalInconsistencyException,
                               "%@: %@ 0x%x propagation cycle discovered in model group while attempting to save. Check "
                               "your model group and break the following cycle:%@",
                               BXStr("_assertNoPropagateKeyCycleWithEntities:relationships:"), BXStr("MWEntity"),
                               static_cast<const void*>(MWEntity::staticClass()), BXStr(cycle));
        }
        // Both arrays grow before the recursion and shrink after it, so the next relationship sees
        // its own path alone. An entity reached along two separate branches is therefore not
        // reported. When a cycle raises, the arrays keep the path found.
        relationships->addObject(relationship);
        entities->addObject(destination);
        _assertNoPropagateKeyCycleWithEntities(entities, relationships);
        entities->removeLastObject();
        relationships->removeLastObject();
    }
}

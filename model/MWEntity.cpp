// MWEntity.cpp - the entity object: property list, lazy lists, lookup, editing, inheritance.
//
// Primary keys, identifiers and objects are in MWEntityKeys.cpp; parsing of definitions in
// MWEntityParsing.cpp; the snapshot layout and relationship paths in MWEntitySnapshotLayout.cpp.
#include "model/MWEntity.h"

#include "model/MWAttribute.h"
#include "model/MWDatabaseNameConversion.h"
#include "model/MWEntityClassDescription.h"
#include "model/MWModel.h"
#include "model/MWModelGroup.h"
#include "model/MWRelationship.h"
#include "model/MWStoredProcedure.h"
#include "model/internal/MWEntitySnapshotLayout.h"
#include "model/internal/MWModelLock.h"
#include "model/internal/MWModelNames.h"
#include "model/internal/MWPropertyListValues.h"

#include "control/MWClassDescription.h"
#include "control/MWCollectionAdditions.h"
#include "control/MWMutableKnownKeyDictionary.h"
#include "control/MWObserverCenter.h"
#include "control/MWQualifier.h"

#include <algorithm>
#include <vector>

using internal::MWCopy;
using internal::MWCopyUnlessEmpty;

// Holds an entity's settings and properties, reads them from a property list and writes them back.
// The property lists start as raw data and become objects on first request, under the model lock;
// a lazy flag tells which form a list has, and an atomic built flag lets later readers skip the
// lock. Attributes and relationships are kept sorted by name for binary search, and the class
// property, key and locking lists are resolved through them. Edits announce themselves with
// willChange first, and those that affect cached results then call _setIsEdited to drop them.
BX_DEFINE_CLASS(MWEntity, BXObject)

namespace {

// The name of an attribute or relationship.
BXString* propertyName(const BXObject* property) {
    if (auto attribute = BXCast<const MWAttribute>(property)) return attribute->name();
    if (auto relationship = BXCast<const MWRelationship>(property)) return relationship->name();
    return nullptr;
}

// Orders by the raw characters of the names, so "Zip" comes before "city". A property without a
// name comes before one that has a name, and two without names count as equal, which keeps this
// the strict weak ordering that std::stable_sort requires.
bool nameLess(const Ref<BXObject>& a, const Ref<BXObject>& b) {
    BXString* left = propertyName(a.get());
    BXString* right = propertyName(b.get());
    if (!left || !right) return right != nullptr;
    return left->view() < right->view();
}

// Makes a new array from its own copy of the storage, so a list handed out earlier keeps its order
// and contents.
Ref<BXArray> sortedByName(BXArray::Storage properties) {
    std::stable_sort(properties.begin(), properties.end(), nameLess);
    return make<BXArray>(std::move(properties));
}

// Raises when two properties of a name-sorted list read from a file share a name: lookups by
// name would find only one of them.
void checkNamesAreDistinct(const BXArray* sorted, const char* kind, const BXString* entityName) {
    // Equal names stand side by side in a sorted list, so comparing neighbours is enough. Starting
    // at 1 lets empty and one-element lists pass, and properties without a name are not compared.
    for (size_t i = 1; i < sorted->count(); ++i) {
        BXString* name = propertyName(sorted->objectAtIndex(i));
        if (name && name->isEqual(propertyName(sorted->objectAtIndex(i - 1))))
            BXException::raise(BXInvalidArgumentException, "entity \"%@\" has more than one %s named \"%@\"", entityName, kind,
                               name);
    }
}

// The name of an attribute or relationship, for the binary search of name-sorted lists.
Ref<BXString> nameOfProperty(const BXObject* property) { return Ref<BXString>(propertyName(property)); }

BXObject* findByName(const BXArray* sorted, std::string_view name) {
    return sorted ? internal::objectInSortedArrayWithName(sorted, name, nameOfProperty) : nullptr;
}

// The public accessors answer through this, so their callers see null for "no properties" even
// when the field holds an empty array.
Ref<BXArray> noneWhenEmpty(const Ref<BXArray>& list) { return list && !list->isEmpty() ? list : nullptr; }

// Matches by identity, not equality, and leaves the given list untouched. Removing the last object
// gives an empty array, while a null list stays null.
Ref<BXArray> withoutObject(const BXArray* list, const BXObject* object) {
    if (!list) return nullptr;
    auto copy = make<BXMutableArray>(list->storage());
    copy->removeObjectIdenticalTo(object);
    return make<BXArray>(copy->storage());
}

Ref<BXArray> withObject(const BXArray* list, BXObject* object) {
    return list ? list->arrayByAddingObject(object) : BXArray::arrayWithObject(object);
}

// A null list gives an empty array, not null, so an entity without such properties still has a
// list of names.
Ref<BXArray> namesOf(const BXArray* properties) {
    BXArray::Storage names;
    if (properties)
        for (const auto& property : *properties) names.emplace_back(propertyName(property.get()));
    return make<BXArray>(std::move(names));
}

}  // namespace

MWEntity::MWEntity() = default;

MWEntity::~MWEntity() {
    // Clear the back-references that point here.
    if (_subEntities)
        for (const auto& child : *_subEntities) static_cast<MWEntity*>(child.get())->_parent = nullptr;
    // A list that is still lazy holds property-list dictionaries, and the casts below would be
    // wrong for them. An attribute is cleared only while its parent is this entity, as it may have
    // been given another one since.
    if (!_flags.attributesIsLazy && _attributes)
        for (const auto& attribute : *_attributes)
            if (static_cast<MWAttribute*>(attribute.get())->parent() == this)
                static_cast<MWAttribute*>(attribute.get())->setParent(nullptr);
    if (!_flags.relationshipsIsLazy && _relationships)
        for (const auto& relationship : *_relationships) {
            auto r = static_cast<MWRelationship*>(relationship.get());
            if (r->entity() != this) continue;
            r->_disconnect();
            r->_forgetEntity();
        }
    if (internal::MWEntitySnapshotLayout* layout = _snapshotLayout.get()) layout->forgetEntity(this);
    // Layouts set aside by _setIsEdited may still be held by a reader, so they must forget the
    // entity just as the current one does.
    if (_keptUntilEdited)
        for (const auto& kept : *_keptUntilEdited)
            if (auto layout = BXCast<internal::MWEntitySnapshotLayout>(kept.get())) layout->forgetEntity(this);
    // The description may be held elsewhere for longer than the entity lives, so its link back is
    // cut.
    if (_classDescription) {
        _classDescription->_setEntity(nullptr);
        MWClassDescription::invalidateClassDescriptionCache();
    }
}

// --- Property list ---------------------------------------------------------------------------

MWEntity* MWEntity::initWithPropertyList(BXDictionary* plist, BXObject* owner) {
    // An owner that is not an MWModel leaves the entity without a model: stored procedure names
    // are then not read, and validateName finds no other entity to clash with.
    _model = BXCast<MWModel>(owner);
    _name = MWCopy(plist->stringForKey("name"));
    _flags.isReadOnly = internal::MWFlagValue(plist, "isReadOnly");
    _flags.cachesObjects = internal::MWFlagValue(plist, "cachesObjects");
    // When "isAbstractEntity" is present it decides alone. Otherwise "isFetchable" decides by its
    // opposite: "N" makes the entity abstract, another string leaves it concrete.
    if (plist->objectForKey("isAbstractEntity")) _flags.isAbstractEntity = internal::MWFlagValue(plist, "isAbstractEntity");
    else if (BXString* fetchable = plist->stringForKey("isFetchable")) _flags.isAbstractEntity = fetchable->isEqualToString("N");
    _className = MWCopy(plist->stringForKey("className"));
    _externalName = MWCopyUnlessEmpty(plist->stringForKey("externalName"));
    _externalQuery = MWCopyUnlessEmpty(plist->stringForKey("externalQuery"));
    BXString* qualifier = internal::MWNonEmptyString(plist, "restrictingQualifier");
    // Only a fallback. Whichever key the qualifier came from, encodeIntoPropertyList writes it as
    // "restrictingQualifier".
    if (!qualifier) qualifier = internal::MWNonEmptyString(plist, "mappingQualifier");
    if (qualifier) {
        // The parser's message alone does not say which of a model's entities is at fault.
        try {
            _restrictingQualifier = MWQualifier::qualifierWithQualifierFormat(qualifier);
        } catch (const BXException& e) {
            BXException::raiseWithReason(
                e.name(), BXFormat("restricting qualifier of entity \"%@\" cannot be read: %@", _name, e.reason()), e.userInfo());
        }
    }
    BXDictionary* userInfo = plist->dictionaryForKey("userInfo");
    // "userDictionary" is read only when there is no "userInfo" dictionary; an empty "userInfo"
    // still hides it.
    _userInfo = MWCopyUnlessEmpty(userInfo ? userInfo : plist->dictionaryForKey("userDictionary"));

    // Kept as read: dictionaries for attributes and relationships, names for the other three.
    // Nothing in them is checked here, so a bad definition raises at the first request that builds
    // its list, not while the entity is read.
    _attributes = plist->arrayForKey("attributes");
    _relationships = plist->arrayForKey("relationships");
    _classProperties = plist->arrayForKey("classProperties");
    _attributesUsedForLocking = plist->arrayForKey("attributesUsedForLocking");
    _primaryKeyAttributes = plist->arrayForKey("primaryKeyAttributes");
    _flags.attributesIsLazy = _flags.relationshipsIsLazy = _flags.classPropertiesIsLazy = true;
    _flags.attributesUsedForLockingIsLazy = _flags.primaryKeyAttributesIsLazy = true;
    for (std::atomic<bool>* built : {&_built.attributes, &_built.relationships, &_built.classProperties,
                                     &_built.primaryKeyAttributes, &_built.attributesUsedForLocking})
        built->store(false, std::memory_order_relaxed);  // the entity is not shared yet

    // Unlike the lists above, procedures are resolved at once, so the model must already know them
    // at this point. An entry whose procedure it cannot find is skipped.
    if (BXDictionary* procedures = plist->dictionaryForKey("storedProcedureNames"); procedures && _model)
        for (const auto& entry : *procedures) {
            auto operation = BXCast<BXString>(entry.key.get());
            MWStoredProcedure* procedure = _model->storedProcedureNamed(BXCast<BXString>(entry.value.get()));
            if (!operation || !procedure) continue;
            if (!_storedProcedures) _storedProcedures = make<BXMutableDictionary>();
            _storedProcedures->setObject(procedure, operation);
        }
    if (BXObject* count = plist->objectForKey("maxNumberOfInstancesToBatchFetch"))
        _batchCount = static_cast<unsigned>(internal::MWIntegerValue(count));
    // Read second, so it wins when both keys are given: 10 above and 25 here leave 25. Encoding
    // writes the result under the first key.
    if (BXObject* count = plist->objectForKey("batchFaultingMaxSize"))
        _batchCount = static_cast<unsigned>(internal::MWIntegerValue(count));
    return this;
}

void MWEntity::encodeIntoPropertyList(BXMutableDictionary* plist) {
    // Held for the whole encoding, so that the lists are built and written without another thread
    // building in between. The accessors below take the same lock again, which therefore has to
    // allow nesting.
    internal::MWModelLocked locked;
    plist->setObject(_name ? _name.get() : BXStr("").get(), "name");
    internal::MWSetFlag(plist, "isReadOnly", _flags.isReadOnly);
    internal::MWSetFlag(plist, "cachesObjects", _flags.cachesObjects);
    internal::MWSetFlag(plist, "isAbstractEntity", _flags.isAbstractEntity);
    internal::MWSetIfPresent(plist, "className", _className);
    internal::MWSetIfPresent(plist, "externalName", _externalName);
    internal::MWSetIfPresent(plist, "externalQuery", _externalQuery);
    if (_restrictingQualifier) plist->setObject(_restrictingQualifier->description(), "restrictingQualifier");
    internal::MWSetIfPresent(plist, "userInfo", _userInfo);
    // The accessor builds a list that is still lazy, so encoding can raise because of a bad
    // definition. It answers null for an empty list, and the key is then left out.
    if (Ref<BXArray> list = attributes()) {
        auto plists = make<BXMutableArray>();
        for (const auto& attribute : *list) {
            auto attributePlist = make<BXMutableDictionary>();
            static_cast<MWAttribute*>(attribute.get())->encodeIntoPropertyList(attributePlist);
            plists->addObject(attributePlist);
        }
        plist->setObject(plists, "attributes");
    }
    // Only names are written for these three lists, since the properties are written in full under
    // their own keys; resolveNames turns the names back into objects.
    if (Ref<BXArray> list = classProperties()) plist->setObject(namesOf(list), "classProperties");
    if (Ref<BXArray> list = attributesUsedForLocking()) plist->setObject(namesOf(list), "attributesUsedForLocking");
    if (Ref<BXArray> list = primaryKeyAttributes()) plist->setObject(namesOf(list), "primaryKeyAttributes");
    if (Ref<BXArray> list = relationships()) {
        auto plists = make<BXMutableArray>();
        for (const auto& relationship : *list) {
            auto relationshipPlist = make<BXMutableDictionary>();
            static_cast<MWRelationship*>(relationship.get())->encodeIntoPropertyList(relationshipPlist);
            plists->addObject(relationshipPlist);
        }
        plist->setObject(plists, "relationships");
    }
    if (_storedProcedures && !_storedProcedures->isEmpty()) {
        auto names = make<BXMutableDictionary>();
        for (const auto& entry : *_storedProcedures)
            names->setObject(static_cast<MWStoredProcedure*>(entry.value.get())->name(), entry.key.get());
        plist->setObject(names, "storedProcedureNames");
    }
    // Zero means that no batch size was given, so the key is left out.
    if (_batchCount) plist->setObject(BXString::stringWithFormat("%u", _batchCount), "maxNumberOfInstancesToBatchFetch");
    if (_parent) plist->setObject(_parent->name(), "parent");
}

Ref<BXString> MWEntity::description() const {
    auto plist = make<BXMutableDictionary>();
    // The cast is needed because encoding may build the lazy lists. A description can therefore
    // raise, just as encoding can.
    const_cast<MWEntity*>(this)->encodeIntoPropertyList(plist);
    return plist->description();
}

// --- Lazy lists ------------------------------------------------------------------------------

void MWEntity::buildAttributes() {
    // Cleared before any attribute is made, so that an attribute asking for the list while it is
    // being read does not start the build again. The callers hold the model lock, and the built
    // flag stays unset until the end, so other threads wait.
    _flags.attributesIsLazy = false;
    // Moving the raw list out leaves the field null during the first phase, so a lookup made then
    // finds nothing instead of taking a dictionary for an attribute. The local keeps the raw list
    // for the catch block.
    Ref<BXArray> raw = std::move(_attributes);
    if (!raw) return markBuilt(_built.attributes);
    MWObserverSuppressionGuard suppressed;
    std::vector<std::pair<Ref<MWAttribute>, Ref<BXDictionary>>> made;
    BXArray::Storage attributes;
    try {
        for (const auto& element : *raw) {
            auto plist = BXCast<BXDictionary>(element.get());
            if (!plist) continue;
            Ref<MWAttribute> attribute = make<MWAttribute>();
            attribute->initWithPropertyList(plist, this);
            attributes.emplace_back(attribute);
            made.emplace_back(attribute, plist);
        }
        // Sorted and stored before the second phase, because a definition looked up by name there
        // goes through the binary search.
        _attributes = sortedByName(std::move(attributes));
        checkNamesAreDistinct(_attributes, "attribute", _name);
        // Second phase: definitions may name any attribute of the entity.
        for (auto& [attribute, plist] : made) attribute->awakeWithPropertyList(plist);
        markBuilt(_built.attributes);
    } catch (...) {
        // The list stays as read: a part of it would be all that is written back.
        _attributes = raw;
        // Lazy again, so the next request repeats the build from the raw list and does not hand
        // out dictionaries as attributes.
        _flags.attributesIsLazy = true;
        throw;
    }
}

// Takes the same steps as buildAttributes, also under the lock its callers hold. The catch block
// does one thing more: it disconnects the relationships made so far before they are dropped, so
// that none stays linked to other objects when the list returns to its raw form.
void MWEntity::buildRelationships() {
    _flags.relationshipsIsLazy = false;
    Ref<BXArray> raw = std::move(_relationships);
    if (!raw) return markBuilt(_built.relationships);
    MWObserverSuppressionGuard suppressed;
    std::vector<std::pair<Ref<MWRelationship>, Ref<BXDictionary>>> made;
    BXArray::Storage relationships;
    try {
        for (const auto& element : *raw) {
            auto plist = BXCast<BXDictionary>(element.get());
            if (!plist) continue;
            Ref<MWRelationship> relationship = make<MWRelationship>();
            relationship->initWithPropertyList(plist, this);
            relationships.emplace_back(relationship);
            made.emplace_back(relationship, plist);
        }
        _relationships = sortedByName(std::move(relationships));
        checkNamesAreDistinct(_relationships, "relationship", _name);
        // Second phase: joins and definitions may name any relationship of the entity.
        for (auto& [relationship, plist] : made) relationship->awakeWithPropertyList(plist);
        markBuilt(_built.relationships);
    } catch (...) {
        // The list stays as read: a part of it would be all that is written back.
        for (auto& [relationship, plist] : made) relationship->_disconnect();
        _relationships = raw;
        _flags.relationshipsIsLazy = true;
        throw;
    }
}

Ref<BXArray> MWEntity::attributes() {
    // A thread that finds the flag set sees the finished list as well, since the acquire load
    // pairs with the marking at the end of the build. It needs no lock from then on.
    if (_built.attributes.load(std::memory_order_acquire)) return noneWhenEmpty(_attributes);
    internal::MWModelLocked locked;
    // Tested under the lock, as another thread may have built the list while this one waited. A
    // request made from inside the build also arrives here, finds the flag cleared and gets what
    // is there so far.
    if (_flags.attributesIsLazy) buildAttributes();
    return noneWhenEmpty(_attributes);
}

Ref<BXArray> MWEntity::relationships() {
    if (_built.relationships.load(std::memory_order_acquire)) return noneWhenEmpty(_relationships);
    internal::MWModelLocked locked;
    if (_flags.relationshipsIsLazy) buildRelationships();
    return noneWhenEmpty(_relationships);
}

// Serves three lists, replacing the names in raw by the properties they stand for. Entries that
// are no strings and names that match nothing are dropped. Given "name" and "dept", where "dept"
// is a relationship, the class properties get both but the primary key only "name". An attribute
// is tried first, so it hides a relationship of the same name.
Ref<BXArray> MWEntity::resolveNames(Ref<BXArray>& raw, bool& lazy, std::atomic<bool>& built, bool relationshipsToo) {
    if (built.load(std::memory_order_acquire)) return noneWhenEmpty(raw);
    internal::MWModelLocked locked;
    if (lazy) {
        // The names stay as read until all are resolved: a lookup that raises (a list that fails
        // to build) must raise again on the next request, not leave an empty list behind.
        Ref<BXArray> names = raw;
        BXArray::Storage resolved;
        if (names)
            for (const auto& name : *names) {
                auto n = BXCast<BXString>(name.get());
                if (!n) continue;
                BXObject* property = attributeNamed(n);
                if (!property && relationshipsToo) property = relationshipNamed(n);
                if (property) resolved.emplace_back(property);
            }
        // Asked a second time because the lookups may build other lists, and code that runs there
        // may resolve or set this same list. A result already in place must not be overwritten.
        if (lazy) {
            raw = make<BXArray>(std::move(resolved));
            lazy = false;
            markBuilt(built);
        }
    }
    return noneWhenEmpty(raw);
}

Ref<BXArray> MWEntity::classProperties() {
    return resolveNames(_classProperties, _flags.classPropertiesIsLazy, _built.classProperties, true);
}

Ref<BXArray> MWEntity::primaryKeyAttributes() {
    return resolveNames(_primaryKeyAttributes, _flags.primaryKeyAttributesIsLazy, _built.primaryKeyAttributes, false);
}

Ref<BXArray> MWEntity::attributesUsedForLocking() {
    return resolveNames(_attributesUsedForLocking, _flags.attributesUsedForLockingIsLazy, _built.attributesUsedForLocking,
                        false);
}

MWAttribute* MWEntity::attributeNamed(const BXString* name) { return name ? attributeNamed(name->view()) : nullptr; }

MWAttribute* MWEntity::attributeNamed(std::string_view name) {
    // On this path the search itself also runs under the lock, so a list still under construction
    // is seen only by the thread that is building it.
    if (!_built.attributes.load(std::memory_order_acquire)) {
        internal::MWModelLocked locked;
        if (_flags.attributesIsLazy) buildAttributes();
        return static_cast<MWAttribute*>(findByName(_attributes, name));
    }
    return static_cast<MWAttribute*>(findByName(_attributes, name));
}

MWRelationship* MWEntity::relationshipNamed(const BXString* name) {
    return name ? relationshipNamed(name->view()) : nullptr;
}

MWRelationship* MWEntity::relationshipNamed(std::string_view name) {
    if (!_built.relationships.load(std::memory_order_acquire)) {
        internal::MWModelLocked locked;
        if (_flags.relationshipsIsLazy) buildRelationships();
        return static_cast<MWRelationship*>(findByName(_relationships, name));
    }
    return static_cast<MWRelationship*>(findByName(_relationships, name));
}

MWAttribute* MWEntity::anyAttributeNamed(const BXString* name) { return name ? anyAttributeNamed(name->view()) : nullptr; }

MWAttribute* MWEntity::anyAttributeNamed(std::string_view name) {
    if (MWAttribute* attribute = attributeNamed(name)) return attribute;
    // Hidden attributes live only in the derived lists; neither is built here.
    const BXArray* derived = nullptr;
    // The list of attributes to save is preferred, and the one to fetch is used only while the
    // first is missing. The search is linear, as nothing here says how these lists are ordered.
    // Without a layout only the visible attributes can be found.
    if (internal::MWEntitySnapshotLayout* layout = _snapshotLayout.get())
        derived = layout->_attributesToSave.get() ? layout->_attributesToSave.get() : layout->_attributesToFetch.get();
    if (derived)
        for (const auto& attribute : *derived)
            if (static_cast<MWAttribute*>(attribute.get())->name()->isEqualToString(name))
                return static_cast<MWAttribute*>(attribute.get());
    return nullptr;
}

MWRelationship* MWEntity::anyRelationshipNamed(const BXString* name) {
    return name ? anyRelationshipNamed(name->view()) : nullptr;
}

MWRelationship* MWEntity::anyRelationshipNamed(std::string_view name) {
    if (MWRelationship* relationship = relationshipNamed(name)) return relationship;
    internal::MWModelLocked locked;
    // Searched from the newest to the oldest, as _addHiddenRelationship appends: of two hidden
    // relationships with one name, the later is found.
    if (_hiddenRelationships)
        for (size_t i = _hiddenRelationships->count(); i-- > 0;) {
            auto hidden = static_cast<MWRelationship*>(_hiddenRelationships->objectAtIndex(i));
            if (hidden->name() && hidden->name()->isEqualToString(name)) return hidden;
        }
    return nullptr;
}

BXArray* MWEntity::classPropertyNames() {
    // Kept until _setIsEdited takes it away, so the bare pointer must not be held across an edit.
    return internal::MWBuiltOnce(_classPropertyNames, [this] { return namesOf(classProperties()); });
}

BXArray* MWEntity::primaryKeyAttributeNames() {
    return internal::MWBuiltOnce(_primaryKeyAttributeNames, [this] { return namesOf(primaryKeyAttributes()); });
}

Ref<BXString> MWEntity::className() const { return _className ? _className : BXStr("MWGenericRecord"); }

// --- Validity --------------------------------------------------------------------------------

bool MWEntity::isValidClassProperty(BXObject* property) const {
    // The property must already belong to this entity, which is why addAttribute and
    // addRelationship call setEntity before asking.
    if (auto attribute = BXCast<MWAttribute>(property)) return attribute->entity() == this;
    if (auto relationship = BXCast<MWRelationship>(property)) return relationship->entity() == this;
    return false;
}

bool MWEntity::isValidPrimaryKeyAttribute(BXObject* property) const {
    auto attribute = BXCast<MWAttribute>(property);
    return attribute && attribute->entity() == this && !attribute->isDerived();
}

bool MWEntity::isValidAttributeUsedForLocking(BXObject* property) const {
    auto attribute = BXCast<MWAttribute>(property);
    // A flattened attribute may be used for locking although it is derived; the primary key
    // accepts no derived attribute at all.
    return attribute && attribute->entity() == this && (!attribute->isDerived() || attribute->isFlattened());
}

// --- Caches ----------------------------------------------------------------------------------

void MWEntity::_setIsEdited() {
    // The caches are emptied into this list first, so none still offers an object by the time that
    // object is released. Attributes have caches of their own only once their list is built.
    BXArray::Storage dropped;
    dropped.emplace_back(_classPropertyNames.take());
    dropped.emplace_back(_primaryKeyAttributeNames.take());
    dropped.emplace_back(_snapshotLayout.take());
    if (!_flags.attributesIsLazy && _attributes)
        for (const auto& attribute : *_attributes) dropped.emplace_back(static_cast<MWAttribute*>(attribute.get())->_takeCache());
    // Edits have exclusive use: nothing dropped can be in use. The entity is also flushed while
    // it is being built (a property reads its definition), under the model lock, while other
    // threads may read what was published before: that is kept until the next edit.
    if (!internal::MWModelLocked::isHeldByThisThread()) {
        _keptUntilEdited = nullptr;
        return;
    }
    // Each flush during a build adds to the kept objects. The next edit made without the model
    // lock releases them together.
    for (Ref<BXObject>& object : dropped)
        if (object) {
            if (!_keptUntilEdited) _keptUntilEdited = make<BXMutableArray>();
            _keptUntilEdited->addObject(object);
        }
}

void MWEntity::_propertyWasRenamed() {
    // The name is the sort key, so after a rename the binary search could miss entries until the
    // list is sorted again. A raw list needs nothing here, as it is sorted when it is built.
    if (!_flags.attributesIsLazy && _attributes) _attributes = sortedByName(_attributes->storage());
    if (!_flags.relationshipsIsLazy && _relationships) _relationships = sortedByName(_relationships->storage());
    _setIsEdited();
}

// --- Names -----------------------------------------------------------------------------------

bool MWEntity::_isIdentifierStartingChar(char32_t c) { return internal::MWIsIdentifierStartingCharacter(c); }
bool MWEntity::_isIdentifierChar(char32_t c) { return internal::MWIsIdentifierCharacter(c); }

MWEntity* MWEntity::lookUpEntity(const BXString* name) {
    // Within a model group a name must be unique across the group, otherwise only in the model. An
    // entity without a model has nothing to clash with.
    if (!_model) return nullptr;
    if (MWModelGroup* group = _model->modelGroup()) return group->entityNamed(name);
    return _model->entityNamed(name);
}

// Answers the exception instead of raising it, so a caller can test a name first; null means that
// the name can be used.
Ref<BXException> MWEntity::validateName(BXString* name) {
    switch (internal::MWCheckNameCharacters(name)) {
    case internal::MWNameCheck::Empty:
        return validationExceptionWithFormat("invalid name \"%@\": entity names cannot be nil or empty", name);
    case internal::MWNameCheck::BadInitialCharacter:
        return validationExceptionWithFormat("invalid name \"%@\": illegal initial character", name);
    case internal::MWNameCheck::BadCharacter:
        return validationExceptionWithFormat("invalid name \"%@\": entity names must contain only alphanumeric characters",
                                             name);
    case internal::MWNameCheck::Valid:
        break;
    }
    // The present name is accepted before the lookup, which could find this very entity and report
    // a clash.
    if (BXEqualObjects(name, _name.get())) return nullptr;
    if (lookUpEntity(name))
        return validationExceptionWithFormat("name \"%@\" is already in use by a different entity", name);
    return nullptr;
}

void MWEntity::setName(BXString* name) {
    if (BXEqualObjects(name, _name.get())) return;
    // Checked before willChange, so a refused name leaves the entity as it was and no change is
    // announced.
    if (Ref<BXException> invalid = validateName(name)) invalid->raise();
    willChange(this);
    // Everything that still refers to this entity by its old name is built first.
    if (_model) {
        if (MWModelGroup* group = _model->modelGroup()) group->loadAllModelObjects();
        else _model->loadAllModelObjects();
    }
    // The model may hold the last reference, and removing the entity would then destroy it in the
    // middle of the rename. The model pointer is copied too, so the entity can be added back
    // whatever removal does to the field.
    Ref<MWEntity> keep(this);
    MWModel* model = _model;
    // The entity must leave under its old name and return under the new one; changing the name
    // first would leave a table kept by name with a stale key.
    if (model) model->removeEntity(this);
    Ref<BXString> oldName = std::move(_name);
    _name = MWCopy(name);
    if (model) {
        model->addEntity(this);
        // Inheritance links are also kept by name, for building the entities again later.
        model->_renameInSubEntitiesCache(oldName, _name);
    }
    _setIsEdited();
}

// --- Simple setters --------------------------------------------------------------------------

void MWEntity::setExternalName(BXString* name) {
    // An unchanged value returns before willChange, so no edit is announced and the cached results
    // stay.
    if (BXEqualObjects(name, _externalName.get())) return;
    willChange(this);
    _externalName = MWCopyUnlessEmpty(name);
    _setIsEdited();
}

void MWEntity::setExternalQuery(BXString* query) {
    if (BXEqualObjects(query, _externalQuery.get())) return;
    willChange(this);
    _externalQuery = MWCopyUnlessEmpty(query);
    _setIsEdited();
}

void MWEntity::setUserInfo(BXDictionary* userInfo) {
    willChange(this);
    _userInfo = MWCopyUnlessEmpty(userInfo);
    _setIsEdited();
}

void MWEntity::setClassName(BXString* name) {
    willChange(this);
    _className = MWCopy(name);
    // The class kept here belongs to the old class name, so it must not be used after the change.
    _classForInstances = nullptr;
    _setIsEdited();
}

void MWEntity::setRestrictingQualifier(MWQualifier* qualifier) {
    willChange(this);
    _restrictingQualifier = qualifier;
}

void MWEntity::setReadOnly(bool flag) {
    if (flag == _flags.isReadOnly) return;
    willChange(this);
    _flags.isReadOnly = flag;
    _setIsEdited();
}

void MWEntity::setCachesObjects(bool flag) {
    if (flag == _flags.cachesObjects) return;
    willChange(this);
    _flags.cachesObjects = flag;
    _setIsEdited();
}

void MWEntity::setIsAbstractEntity(bool flag) {
    if (flag == _flags.isAbstractEntity) return;
    willChange(this);
    _flags.isAbstractEntity = flag;
}

// --- Adding and removing properties ----------------------------------------------------------

void MWEntity::addAttribute(MWAttribute* attribute) {
    if (!attribute) BXException::raise(BXInvalidArgumentException, "%s: attribute is nil\n", "addAttribute:");
    // An attribute that already names this entity passes here; if it is also in the list, the name
    // check below refuses it as a duplicate.
    if (attribute->entity() && attribute->entity() != this)
        BXException::raise(BXInvalidArgumentException, "%s: attribute has a different entity\n", "addAttribute:");
    // Attributes and relationships share one set of names, known hidden ones included. These
    // lookups also build both lists, on which the code below relies: adding to a list that is
    // still raw would mix an object with dictionaries.
    if (anyAttributeNamed(attribute->name()) || anyRelationshipNamed(attribute->name()))
        BXException::raise(BXInvalidArgumentException, "%s: duplicated attribute name: %@\n", "addAttribute:",
                           attribute->name());
    willChange(this);
    attribute->setEntity(this);
    _attributes = sortedByName(withObject(_attributes, attribute)->storage());
    _setIsEdited();
    // A new attribute joins the locking attributes and the class properties by default, as far as
    // it is valid for them. The primary key is left alone and needs a call of its own.
    if (isValidAttributeUsedForLocking(attribute))
        setAttributesUsedForLocking(withObject(attributesUsedForLocking(), attribute));
    if (isValidClassProperty(attribute)) setClassProperties(withObject(classProperties(), attribute));
}

void MWEntity::addRelationship(MWRelationship* relationship) {
    if (!relationship) BXException::raise(BXInvalidArgumentException, "%s: relationship is nil\n", "addRelationship:");
    if (relationship->entity() && relationship->entity() != this)
        BXException::raise(BXInvalidArgumentException, "%s: relationship has a different entity\n", "addRelationship:");
    if (anyAttributeNamed(relationship->name()) || anyRelationshipNamed(relationship->name()))
        BXException::raise(BXInvalidArgumentException, "%s: duplicated relationship name: %@\n", "addRelationship:",
                           relationship->name());
    willChange(this);
    relationship->setEntity(this);
    _relationships = sortedByName(withObject(_relationships, relationship)->storage());
    _setIsEdited();
    // The locking and key lists hold attributes only, so this is the one further list that a
    // relationship can join.
    if (isValidClassProperty(relationship)) setClassProperties(withObject(classProperties(), relationship));
}

void MWEntity::removeAttribute(MWAttribute* attribute) {
    if (!attribute) return;
    willChange(this);
    // The lists may hold the last references, and the attribute is still used after it has left
    // them.
    Ref<MWAttribute> keep(attribute);
    // These four calls are made for their effect, which is to turn each list into objects. The
    // removals below match by identity and would find nothing among names or dictionaries.
    attributes();
    classProperties();
    attributesUsedForLocking();
    primaryKeyAttributes();
    _attributes = withoutObject(_attributes, attribute);
    _classProperties = withoutObject(_classProperties, attribute);
    _attributesUsedForLocking = withoutObject(_attributesUsedForLocking, attribute);
    _primaryKeyAttributes = withoutObject(_primaryKeyAttributes, attribute);
    if (attribute->parent() == this) attribute->setParent(nullptr);
    _setIsEdited();
}

void MWEntity::removeRelationship(MWRelationship* relationship) {
    if (!relationship) return;
    willChange(this);
    Ref<MWRelationship> keep(relationship);
    // Built first for the same reason as in removeAttribute, so that the removal by identity finds
    // the object.
    relationships();
    classProperties();
    _relationships = withoutObject(_relationships, relationship);
    _classProperties = withoutObject(_classProperties, relationship);
    if (relationship->entity() == this) relationship->setEntity(nullptr);
    _setIsEdited();
}

bool MWEntity::setClassProperties(BXArray* properties) {
    // The whole list is checked before anything changes, so an answer of false means that the
    // entity is as it was. Null passes and clears the list.
    if (properties)
        for (const auto& property : *properties)
            if (!isValidClassProperty(property.get())) return false;
    willChange(this);
    // The entity keeps an array of its own, so later changes to a mutable array held by the caller
    // do not reach it.
    _classProperties = properties ? make<BXArray>(properties->storage()) : nullptr;
    // The new list holds objects. Were the flag left set, resolveNames would treat them as names
    // and drop every one; names not yet resolved are given up here.
    _flags.classPropertiesIsLazy = false;
    markBuilt(_built.classProperties);
    _setIsEdited();
    return true;
}

bool MWEntity::setPrimaryKeyAttributes(BXArray* keys) {
    if (keys)
        for (const auto& key : *keys)
            if (!isValidPrimaryKeyAttribute(key.get())) return false;
    willChange(this);
    _primaryKeyAttributes = keys ? make<BXArray>(keys->storage()) : nullptr;
    _flags.primaryKeyAttributesIsLazy = false;
    markBuilt(_built.primaryKeyAttributes);
    _setIsEdited();
    // A primary key needs a value, so each attribute in the new key stops allowing null.
    // Attributes that leave the key keep the setting they had.
    if (keys)
        for (const auto& key : *keys) static_cast<MWAttribute*>(key.get())->setAllowsNull(false);
    return true;
}

bool MWEntity::setAttributesUsedForLocking(BXArray* attributes) {
    if (attributes)
        for (const auto& attribute : *attributes)
            if (!isValidAttributeUsedForLocking(attribute.get())) return false;
    willChange(this);
    _attributesUsedForLocking = attributes ? make<BXArray>(attributes->storage()) : nullptr;
    _flags.attributesUsedForLockingIsLazy = false;
    markBuilt(_built.attributesUsedForLocking);
    _setIsEdited();
    return true;
}

Ref<BXString> MWEntity::_newPropertyNameWithRoot(BXString* root) {
    // Counts up from 0 until a name is free among attributes and relationships alike: with "item0"
    // and "item1" taken, the root "item" gives "item2".
    for (int i = 0;; ++i) {
        Ref<BXString> name = BXString::stringWithFormat("%@%d", root, i);
        if (!anyAttributeNamed(name) && !anyRelationshipNamed(name)) return name;
    }
}

// --- Inheritance -----------------------------------------------------------------------------

void MWEntity::addSubEntity(MWEntity* child) {
    if (!child) return;
    // A loop in the hierarchy (a broken "parent" key, say) would make every walk to the root
    // entity run forever.
    if (isSubEntityOf(child))
        BXException::raise(BXInvalidArgumentException,
                           "entity \"%@\" cannot be a sub-entity of \"%@\", which inherits from it", child->name(), _name);
    willChange(this);
    // The parent keeps the child alive, while the child only points back. Whatever ends the parent
    // must therefore clear that pointer, as the destructor and _disconnect do.
    _subEntities = withObject(_subEntities, child);
    child->_setParent(this);
}

void MWEntity::removeSubEntity(MWEntity* child) {
    if (!child) return;
    willChange(this);
    // The list may hold the last reference to the child, whose parent is still read and cleared
    // below.
    Ref<MWEntity> keep(child);
    _subEntities = noneWhenEmpty(withoutObject(_subEntities, child));
    // The child may have been given another parent in the meantime, and that link must stay.
    if (child->_parent == this) child->_setParent(nullptr);
}

void MWEntity::_setParent(MWEntity* parent) {
    willChange(this);
    _parent = parent;
}

Ref<BXArray> MWEntity::subEntities() const {
    internal::MWModelLocked locked;
    return noneWhenEmpty(_subEntities);
}

bool MWEntity::isSubEntityOf(const MWEntity* entity) const {
    // The walk starts at the entity itself, so an entity counts as a sub-entity of itself.
    // addSubEntity relies on this to refuse an entity as its own child.
    for (const MWEntity* e = this; e; e = e->_parent)
        if (e == entity) return true;
    return false;
}

MWEntity* MWEntity::rootParent() {
    // Ends only if the parent chain has no loop, which addSubEntity sees to by refusing a child
    // that this entity inherits from.
    MWEntity* root = this;
    while (root->_parent) root = root->_parent;
    return root;
}

MWRelationship* MWEntity::parentRelationship() {
    internal::MWModelLocked locked;
    // The list is sorted by name, so when several relationships qualify the first by name is
    // answered.
    for (MWRelationship* relationship : BXEach<MWRelationship>(relationships()))
        if (relationship->isParentRelationship()) return relationship;
    return nullptr;
}

// --- Hidden relationships and teardown -------------------------------------------------------

void MWEntity::_addHiddenRelationship(MWRelationship* relationship) {
    internal::MWModelLocked locked;
    _hiddenRelationships = withObject(_hiddenRelationships, relationship);
}

void MWEntity::_removeHiddenRelationship(MWRelationship* relationship) {
    internal::MWModelLocked locked;
    _hiddenRelationships = noneWhenEmpty(withoutObject(_hiddenRelationships, relationship));
}

bool MWEntity::_holdsRelationship(const MWRelationship* relationship) const {
    // Finished lists are searched without the lock. Under it the visible list is searched again,
    // because during a build it is no longer lazy but not yet marked as built. This never starts a
    // build: relationships still in raw form count as not held.
    if (_built.relationships.load(std::memory_order_acquire) && _relationships &&
        _relationships->containsObjectIdenticalTo(relationship))
        return true;
    internal::MWModelLocked locked;
    if (!_flags.relationshipsIsLazy && _relationships && _relationships->containsObjectIdenticalTo(relationship)) return true;
    return _hiddenRelationships && _hiddenRelationships->containsObjectIdenticalTo(relationship);
}

void MWEntity::_disconnect() {
    if (!_flags.relationshipsIsLazy && _relationships)
        for (const auto& relationship : *_relationships) static_cast<MWRelationship*>(relationship.get())->_disconnect();
    // The list is moved out of its field before the loop, so a call to _removeHiddenRelationship
    // made while disconnecting cannot alter the list being walked.
    if (Ref<BXArray> hidden = std::move(_hiddenRelationships))
        for (const auto& relationship : *hidden) static_cast<MWRelationship*>(relationship.get())->_disconnect();
    // The parent pointers are cleared directly and not through _setParent, so no change is
    // announced for the children.
    if (Ref<BXArray> children = std::move(_subEntities))
        for (const auto& child : *children) static_cast<MWEntity*>(child.get())->_parent = nullptr;
}

// --- Stored procedures and key generation ----------------------------------------------------

MWStoredProcedure* MWEntity::storedProcedureForOperation(const BXString* operation) const {
    if (!_storedProcedures || !operation) return nullptr;
    return static_cast<MWStoredProcedure*>(_storedProcedures->objectForKey(operation->view()));
}

void MWEntity::setStoredProcedure(MWStoredProcedure* procedure, BXString* operation) {
    willChange(this);
    if (!_storedProcedures) _storedProcedures = make<BXMutableDictionary>();
    // A null procedure takes the entry for the operation out of the table.
    if (procedure) _storedProcedures->setObject(procedure, operation);
    else _storedProcedures->removeObjectForKey(operation);
}

Ref<BXString> MWEntity::primaryKeyRootName() {
    // The root of the hierarchy decides, so entities that inherit from one another share a root
    // name. If Manager inherits from Employee and Employee has the external name EMP, both answer
    // EMP; without that external name both answer Employee.
    MWEntity* root = rootParent();
    if (root->_externalName && !root->_externalName->isEmpty()) return root->_externalName;
    return root->_name;
}

// --- Other -----------------------------------------------------------------------------------

void MWEntity::beautifyName() {
    // EMP_NAME becomes EmpName, while a name that already mixes cases and has no "_" stays the
    // same and setName returns at once. If the new name is refused, setName raises before any
    // property has been renamed.
    setName(nameForExternalName(_name, BXStr("_"), true));
    // The loop walks its own reference to the list. Should a rename make _propertyWasRenamed put a
    // newly sorted array into the field, the loop still visits each attribute once.
    if (Ref<BXArray> list = attributes())
        for (size_t i = list->count(); i-- > 0;) static_cast<MWAttribute*>(list->objectAtIndex(i))->beautifyName();
    if (Ref<BXArray> list = relationships())
        for (size_t i = list->count(); i-- > 0;) static_cast<MWRelationship*>(list->objectAtIndex(i))->beautifyName();
}

bool MWEntity::referencesProperty(BXObject* property) {
    internal::MWModelLocked locked;
    // Asks the visible properties only; hidden relationships are not consulted. Both lists are
    // built if they are still lazy.
    for (MWAttribute* attribute : BXEach<MWAttribute>(attributes()))
        if (attribute->referencesProperty(property)) return true;
    for (MWRelationship* relationship : BXEach<MWRelationship>(relationships()))
        if (relationship->referencesProperty(property)) return true;
    return false;
}

Ref<BXArray> MWEntity::externalModelsReferenced() {
    internal::MWModelLocked locked;
    Ref<BXArray> list = relationships();
    if (!list) return nullptr;
    auto models = make<BXMutableArray>();
    // Walked from last to first, so the models follow the reverse order of the relationship names.
    // A relationship adds nothing when it has no destination, stays within this model or leads to
    // a model already in the result.
    for (size_t i = list->count(); i-- > 0;) {
        MWEntity* destination = static_cast<MWRelationship*>(list->objectAtIndex(i))->destinationEntity();
        MWModel* model = destination ? destination->model() : nullptr;
        if (model && model != _model && !models->containsObjectIdenticalTo(model)) models->addObject(model);
    }
    return models->isEmpty() ? nullptr : Ref<BXArray>(models);
}

MWEntityClassDescription* MWEntity::classDescriptionForInstances() {
    internal::MWModelLocked locked;
    if (!_classDescription) {
        // Stored before initWithEntity runs, so a request made from there gets this object and
        // does not make a second one. The destructor later cuts its link back to the entity.
        _classDescription = make<MWEntityClassDescription>();
        _classDescription->initWithEntity(this);
    }
    return _classDescription;
}

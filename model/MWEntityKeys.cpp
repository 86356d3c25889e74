// MWEntityKeys.cpp - primary keys, qualifiers and global identifiers from rows; objects of an entity.
//
// An entity turns rows into primary-key dictionaries, key qualifiers and global identifiers,
// chooses the class of its objects (the model group's delegate may decide), makes and
// initialises those objects, and checks deletions against its deny relationships.
//
// Key values that are absent or MWNull make key qualifiers none: such a row matches nothing,
// and callers read none as "no rows". A global identifier is never made from a row that lacks a
// key attribute.
#include "model/MWEntity.h"

#include "model/MWAttribute.h"
#include "model/MWEntityClassDescription.h"
#include "model/MWModel.h"
#include "model/MWModelGroup.h"
#include "model/MWRelationship.h"
#include "model/internal/MWModelLock.h"

#include "control/MWEnterpriseObject.h"
#include "control/MWGenericRecord.h"
#include "control/MWKeyGlobalID.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWMutableKnownKeyDictionary.h"
#include "control/MWNull.h"
#include "control/MWQualifier.h"

#include <algorithm>
#include <vector>

namespace {

// Translates between rows and an entity's primary key in three forms (dictionary, qualifier,
// global identifier), then chooses classes for objects and initialises them. The key forms share
// the list of primary-key attribute names, whose order also fixes the position of each value
// inside an identifier, so globalIDForRow and primaryKeyForGlobalID must read it alike. Object
// creation rests on classForObjectWithGlobalID, which may ask the model group's delegate and
// caches the general class. An object allocated before its entity is settled goes through
// allocBiggestObjectWithZone first and initObject afterwards. The deletion check stands apart and
// reads only relationships and the object's values.
MWModelGroup* groupOf(const MWEntity* entity) { return entity->model() ? entity->model()->modelGroup() : nullptr; }

// Used both to build key qualifiers and to recognise them, so the two sides agree on the operator.
BXSelector isEqualTo() { return BXSelectorFromString("isEqualTo:"); }

void collectClasses(MWEntity* entity, std::vector<BXClass*>& classes) {
    // The entity's own class goes in before those of its descendants, so the first element is the
    // class the others are compared with. The null identifier asks for the general class, not one
    // chosen for a single object.
    classes.push_back(entity->classForObjectWithGlobalID(nullptr));
    if (Ref<BXArray> children = entity->subEntities())
        for (const auto& child : *children) collectClasses(static_cast<MWEntity*>(child.get()), classes);
}

}  // namespace

// --- Primary keys ----------------------------------------------------------------------------

Ref<BXDictionary> MWEntity::primaryKeyForRow(BXDictionary* row) {
    Ref<BXArray> names = primaryKeyAttributeNames();
    if (!row || row->isEmpty() || names->isEmpty()) return nullptr;
    Ref<BXMutableDictionary> key = _dictionaryForPrimaryKey();
    for (const auto& name : *names) {
        BXObject* value = row->objectForKey(name.get());
        // One absent value rejects the whole row, so a partial key is never returned. An MWNull
        // value is present and passes here, whereas qualifierForPrimaryKey turns it down.
        if (!value) return nullptr;
        key->setObject(value, name.get());
    }
    return key;
}

Ref<MWQualifier> MWEntity::qualifierForPrimaryKey(BXDictionary* row) {
    Ref<BXArray> names = primaryKeyAttributeNames();
    if (!row || names->isEmpty()) return nullptr;
    auto qualifiers = make<BXMutableArray>();
    for (const auto& name : *names) {
        BXObject* value = row->objectForKey(name.get());
        // No row has a null primary key: "key = NULL" would select nothing, so say so.
        if (MWIsNull(value)) return nullptr;
        qualifiers->addObject(
            make<MWKeyValueQualifier>()->initWithKey(static_cast<BXString*>(name.get()), isEqualTo(), value));
    }
    // A single key attribute gives a bare comparison, such as id = 5; a compound key gives a
    // conjunction, such as orderID = 7 and line = 2. isQualifierForPrimaryKey expects these same
    // two shapes.
    if (qualifiers->count() == 1) return Ref<MWQualifier>(static_cast<MWQualifier*>(qualifiers->firstObject()));
    return MWAndQualifier::qualifierWithQualifierArray(qualifiers);
}

// Only the key attributes of the snapshot are consulted; its other values add no conditions.
Ref<MWQualifier> MWEntity::qualifierForDBSnapshot(BXDictionary* snapshot) { return qualifierForPrimaryKey(snapshot); }

bool MWEntity::isQualifierForPrimaryKey(MWQualifier* qualifier) {
    Ref<BXArray> names = primaryKeyAttributeNames();
    if (names->isEmpty() || !qualifier) return false;
    // Yields the comparison if it has a key and tests for equality, else null. The value compared
    // with is not examined.
    auto isKeyLookup = [](BXObject* q) {
        auto keyValue = BXCast<MWKeyValueQualifier>(q);
        return keyValue && keyValue->key() && keyValue->selector() == isEqualTo() ? keyValue : nullptr;
    };
    if (names->count() == 1) {
        // "id > 5" names the key but is no lookup of one row.
        MWKeyValueQualifier* keyValue = isKeyLookup(qualifier);
        return keyValue && keyValue->key()->isEqual(names->firstObject());
    }
    auto conjunction = BXCast<MWAndQualifier>(qualifier);
    // The count must match exactly, so a conjunction with an extra condition is refused even if it
    // contains the full key.
    if (!conjunction || conjunction->qualifiers()->count() != names->count()) return false;
    std::vector<std::string> keys;
    for (const auto& element : *conjunction->qualifiers()) {
        MWKeyValueQualifier* keyValue = isKeyLookup(element.get());
        if (!keyValue) return false;
        keys.push_back(keyValue->key()->utf8());
    }
    std::vector<std::string> expected;
    for (const auto& name : *names) expected.push_back(static_cast<BXString*>(name.get())->utf8());
    // Sorting makes the order of the conditions irrelevant. Comparing the full lists also catches
    // repeats: a, a against the key a, b has the right count but is refused.
    std::sort(keys.begin(), keys.end());
    std::sort(expected.begin(), expected.end());
    return keys == expected;
}

bool MWEntity::isPrimaryKeyValidInObject(BXObject* object) {
    Ref<BXArray> names = primaryKeyAttributeNames();
    for (size_t i = names->count(); i-- > 0;) {
        Ref<BXObject> value = valueForKey(object, static_cast<BXString*>(names->objectAtIndex(i)));
        if (MWIsNull(value)) return false;
        // An integer zero counts as no key: 0 is refused and 7 accepted, while a floating-point
        // 0.0 passes this test. In a compound key one such part is enough to refuse the whole.
        if (auto number = BXCast<BXNumber>(value); number && !number->isFloatingPoint() && number->longLongValue() == 0)
            return false;
    }
    return true;
}

// --- Global identifiers ----------------------------------------------------------------------

Ref<MWGlobalID> MWEntity::globalIDForRow(BXDictionary* row) { return globalIDForRow(row, false); }

// A true isFinal says that this entity is already known to be the row's own, which skips the
// search among sub-entities. The one-argument form starts with false.
Ref<MWGlobalID> MWEntity::globalIDForRow(BXDictionary* row, bool isFinal) {
    Ref<BXArray> names = primaryKeyAttributeNames();
    if (names->isEmpty())
        BXException::raise(BXInvalidArgumentException, "entity \"%@\" has no primary key to identify its rows", _name);
    std::vector<BXObject*> values;
    values.reserve(names->count());
    for (const auto& name : *names) {
        // A null row is treated like a row without any values, so it raises at the first key
        // attribute.
        BXObject* value = row ? row->objectForKey(name.get()) : nullptr;
        // MWNull is a value; a missing key attribute would give an identifier for no row.
        if (!value)
            BXException::raise(BXInvalidArgumentException, "row of entity \"%@\" has no value for primary-key attribute \"%@\"",
                               _name, name);
        values.push_back(value);
    }
    // An entity with neither parent nor sub-entities needs no hierarchy information, so it gets
    // the plain identifier.
    if (!_parent && !subEntities())
        return MWKeyGlobalID::globalIDWithEntityName(_name, values.data(), values.size());

    // The entity's own name stands when the caller says it is final or when it has no
    // sub-entities; otherwise the name may be cleared below.
    Ref<BXString> subEntityName = _name;
    if (!isFinal && subEntities()) {
        MWModelGroup* group = groupOf(this);
        if (Ref<BXObject> delegate = group ? group->delegateFor(MWModelGroupDelegateSubEntityForEntity) : nullptr) {
            // The flag object lets the delegate hand back a second result beside the entity. It
            // starts as false, since this branch is entered only for an undecided row.
            auto flag = make<MWFlagReference>(isFinal);
            Ref<BXObject> answer = delegate->performSelector(BXSelectorFromString("subEntityForEntity:primaryKey:isFinal:"),
                                                              {this, row, flag});
            auto other = BXCast<MWEntity>(answer);
            // The chosen entity starts over with the same row, reading it by its own key names,
            // and may ask the delegate again if the flag is still false and it has sub-entities.
            if (other && other != this) return other->globalIDForRow(row, flag->value());
            isFinal = flag->value();
        }
        // A null name marks the sub-entity as still open.
        if (!isFinal) subEntityName = nullptr;
    }
    // The root's name goes into identifiers from all levels of a hierarchy. With Employee, a leaf,
    // under the root Person, an undecided row read through Person gives Person, null, Person; one
    // read through Employee gives Person, Employee, Employee.
    return MWKeySubclassGlobalID::globalIDWithEntityName(rootParent()->name(), subEntityName, _name, values.data(),
                                                         values.size());
}

Ref<BXDictionary> MWEntity::primaryKeyForGlobalID(MWGlobalID* globalID) {
    auto keyID = BXCast<MWKeyGlobalID>(globalID);
    Ref<BXArray> names = primaryKeyAttributeNames();
    // Identifiers of other kinds and those with a different number of values give null. The entity
    // name in the identifier is not compared, so callers must pass one that belongs to this
    // entity.
    if (!keyID || names->isEmpty() || keyID->keyCount() != names->count()) return nullptr;
    Ref<BXMutableDictionary> key = _dictionaryForPrimaryKey();
    // Values carry no names and are matched by position, which relies on globalIDForRow having
    // stored them in this same order.
    for (size_t i = 0; i < names->count(); ++i) key->setObject(keyID->keyValues()[i].get(), names->objectAtIndex(i));
    return key;
}

// --- Objects ---------------------------------------------------------------------------------

BXClass* MWEntity::classForObjectWithGlobalID(MWGlobalID* globalID) {
    // Held for the whole method, delegate calls included, because the cached class is both read
    // and written below.
    internal::MWModelLocked locked;
    MWModelGroup* group = groupOf(this);
    if (Ref<BXObject> delegate =
            globalID && group ? group->delegateFor(MWModelGroupDelegateClassForObjectWithGlobalID) : nullptr) {
        Ref<BXObject> answer =
            delegate->performSelector(BXSelectorFromString("entity:classForObjectWithGlobalID:"), {this, globalID});
        // The delegate's choice applies to this identifier alone, so it is not cached. An answer
        // that names no known class falls through to the general one.
        if (BXClass* cls = BXClassFromString(BXCast<BXString>(answer))) return cls;
    }
    if (_classForInstances) return _classForInstances;
    BXClass* cls = _className ? BXClassFromString(_className) : nullptr;
    // Asked only when a class name is set but cannot be found; an entity without a class name goes
    // straight to the generic record.
    if (Ref<BXObject> delegate =
            !cls && _className && group ? group->delegateFor(MWModelGroupDelegateFailedToLookupClassNamed) : nullptr) {
        Ref<BXObject> answer =
            delegate->performSelector(BXSelectorFromString("entity:failedToLookupClassNamed:"), {this, _className});
        cls = BXClassFromString(BXCast<BXString>(answer));
    }
    // The fallback is cached as well, so later calls do not repeat a failed lookup while the
    // cached class stands.
    _classForInstances = cls ? cls : MWGenericRecord::staticClass();
    return _classForInstances;
}

Ref<BXObject> MWEntity::allocBiggestObjectWithZone() {
    // An object keeps the C++ class it was made with. It can become an object of any entity of
    // this subtree in place only when all of them use that one class; it then takes on the final
    // entity through its class description in initObject.
    std::vector<BXClass*> classes;
    collectClasses(this, classes);
    BXClass* cls = classes.front();
    for (BXClass* other : classes)
        if (other != cls)
            BXException::raise(BXInternalInconsistencyException,
                               "entity \"%@\" and its sub-entities make objects of different classes (\"%@\" and \"%@\"): "
                               "an object can only be made once its entity is known",
                               _name, BXStringFromClass(cls), BXStringFromClass(other));
    if (!cls->canAlloc())
        BXException::raise(BXInvalidArgumentException, "class \"%@\" of entity \"%@\" cannot make instances",
                           BXStringFromClass(cls), _name);
    return cls->alloc();
}

Ref<BXObject> MWEntity::initObject(BXObject* object, MWEditingContext* editingContext, MWGlobalID* globalID) {
    BXClass* cls = classForObjectWithGlobalID(globalID);
    // The class must match exactly; an instance of a subclass is refused too. This also catches a
    // delegate that picks, for this identifier, another class than the one the object was
    // allocated with.
    if (!object || object->classObject() != cls)
        BXException::raise(BXInternalInconsistencyException,
                           "object of class \"%@\" cannot become an object of class \"%@\" of entity \"%@\"",
                           object ? BXStr(object->className()) : BXStr("(null)"), BXStringFromClass(cls), _name);
    auto enterpriseObject = BXCast<MWEnterpriseObject>(object);
    if (!enterpriseObject)
        BXException::raise(BXInternalInconsistencyException, "class \"%@\" of entity \"%@\" is not an enterprise object class",
                           BXStringFromClass(cls), _name);
    // Passing this entity's description is what ties the object to the entity, which may be a
    // sub-entity of the one that allocated it.
    MWEnterpriseObject* initialised =
        enterpriseObject->initWithEditingContext(editingContext, classDescriptionForInstances(), globalID);
    // The caller already holds this object, so an initialiser that answers with a replacement
    // cannot be accepted here.
    if (initialised != enterpriseObject)
        BXException::raise(BXInternalInconsistencyException, "Init return a different object %@", initialised);
    return Ref<BXObject>(object);
}

Ref<BXException> MWEntity::validateObjectForDelete(BXObject* object) {
    Ref<BXArray> list = relationships();
    if (!list) return nullptr;
    // The last relationship is checked first, and the first one found to hold objects decides
    // which name the message carries.
    for (size_t i = list->count(); i-- > 0;) {
        auto relationship = static_cast<MWRelationship*>(list->objectAtIndex(i));
        if (relationship->deleteRule() != MWDeleteRuleDeny || !isValidClassProperty(relationship)) continue;
        if (Ref<BXArray> properties = classProperties(); !properties || !properties->containsObjectIdenticalTo(relationship))
            continue;
        Ref<BXObject> value = valueForKey(object, relationship->name());
        // A to-many value that is missing or not an array counts as empty. An array with one
        // element blocks the deletion, as does a to-one value other than null.
        bool holdsObjects = relationship->isToMany() ? BXCast<BXArray>(value) && !BXCast<BXArray>(value)->isEmpty()
                                                     : !MWIsNull(value);
        if (holdsObjects)
            return validationExceptionWithFormat("Removal of %@ object denied because its %@ relationship is not empty",
                                                 _name, relationship->name());
    }
    return nullptr;
}

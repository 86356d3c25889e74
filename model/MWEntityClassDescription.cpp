// MWEntityClassDescription.cpp - the control layer's description of an entity's objects.
#include "model/MWEntityClassDescription.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWRelationship.h"

#include "control/MWEditingContext.h"
#include "control/MWEnterpriseObject.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWNull.h"
#include "control/MWRelationshipManipulation.h"
#include "plinth/BXArray.h"
#include "plinth/BXDateFormatter.h"
#include "plinth/BXException.h"
#include "plinth/BXNumberFormatter.h"
#include "plinth/BXUserDefaults.h"

#include <string>
#include <string_view>

// Answers questions about an entity's objects by passing them to the entity, its attributes and
// its relationships. The only state is a borrowed entity pointer, which methods test before use,
// giving a neutral or base-class answer when it is null. createInstanceWithEditingContext asks the
// entity for a class and hands this description to the new object's initialiser. awakeObject later
// completes an inserted object by creating missing to-one partners, each made through the
// description of its destination entity, so several descriptions can take part in one insertion.
BX_DEFINE_CLASS(MWEntityClassDescription, MWClassDescription)

namespace {

// Membership is tested by identity, so a property of the same name that belongs to another entity
// does not count. An entity without a class-property list has no class properties here.
bool isClassProperty(MWEntity* entity, const BXObject* property) {
    Ref<BXArray> properties = entity->classProperties();
    return properties && properties->containsObjectIdenticalTo(property);
}

// The names of the entity's relationships of one kind, last first.
Ref<BXArray> relationshipNames(MWEntity* entity, bool toMany) {
    BXArray::Storage names;
    // A missing relationship list leaves the result empty, not null. The index is tested before it
    // is decremented: a count of 3 visits 2, 1, 0, and a count of 0 ends at once without the
    // unsigned index wrapping into the body.
    if (Ref<BXArray> list = entity->relationships())
        for (size_t i = list->count(); i-- > 0;)
            if (auto relationship = static_cast<MWRelationship*>(list->objectAtIndex(i)); relationship->isToMany() == toMany)
                names.emplace_back(relationship->name());
    return make<BXArray>(std::move(names));
}

}  // namespace

MWEntityClassDescription* MWEntityClassDescription::initWithEntity(MWEntity* entity) {
    // No reference is taken, because the entity owns this description and an owning pointer back
    // would form a cycle. Whoever ends the entity's life must clear the pointer through
    // _setEntity.
    _entity = entity;
    return this;
}

Ref<BXString> MWEntityClassDescription::entityName() const { return _entity ? Ref<BXString>(_entity->name()) : nullptr; }

Ref<BXObject> MWEntityClassDescription::createInstanceWithEditingContext(MWEditingContext* editingContext,
                                                                         MWGlobalID* globalID) const {
    if (!_entity) return nullptr;
    // The identifier can influence the class. With a null one, as awakeObject passes, the entity
    // skips the delegate's per-object choice and gives its general class.
    BXClass* cls = _entity->classForObjectWithGlobalID(globalID);
    if (!cls->canAlloc())
        BXException::raise(BXInvalidArgumentException, "class \"%@\" of entity \"%@\" cannot make instances",
                           BXStringFromClass(cls), _entity->name());
    Ref<BXObject> object = cls->alloc();
    auto enterpriseObject = BXCast<MWEnterpriseObject>(object);
    if (!enterpriseObject)
        BXException::raise(BXInternalInconsistencyException, "class \"%@\" of entity \"%@\" is not an enterprise object class",
                           BXStringFromClass(cls), _entity->name());
    // The initialiser's result is returned, not the allocated object, so an initialiser that
    // substitutes another object is honoured; MWEntity::initObject, by contrast, raises in that
    // case. The cast is needed because this method is const while the initialiser takes a mutable
    // description.
    MWEnterpriseObject* initialised = enterpriseObject->initWithEditingContext(
        editingContext, const_cast<MWEntityClassDescription*>(this), globalID);
    return Ref<BXObject>(initialised);
}

// --- Keys ------------------------------------------------------------------------------------

Ref<BXArray> MWEntityClassDescription::attributeKeys() const {
    return _entity ? Ref<BXArray>(_entity->classPropertyAttributeNames()) : MWClassDescription::attributeKeys();
}

Ref<BXArray> MWEntityClassDescription::toOneRelationshipKeys() const {
    return _entity ? Ref<BXArray>(_entity->classPropertyToOneRelationshipNames()) : MWClassDescription::toOneRelationshipKeys();
}

Ref<BXArray> MWEntityClassDescription::toManyRelationshipKeys() const {
    return _entity ? Ref<BXArray>(_entity->classPropertyToManyRelationshipNames()) : MWClassDescription::toManyRelationshipKeys();
}

Ref<BXArray> MWEntityClassDescription::allPropertyKeys() const {
    return _entity ? _entity->_propertyNames() : MWClassDescription::allPropertyKeys();
}

Ref<BXArray> MWEntityClassDescription::allAttributeKeys() const {
    // Without an entity the result is an empty array; unlike attributeKeys, this does not turn to
    // the base class.
    BXArray::Storage names;
    if (_entity)
        for (MWAttribute* attribute : BXEach<MWAttribute>(_entity->attributes())) names.emplace_back(attribute->name());
    return make<BXArray>(std::move(names));
}

Ref<BXArray> MWEntityClassDescription::allToOneRelationshipKeys() const {
    return _entity ? relationshipNames(_entity, false) : make<BXArray>();
}

Ref<BXArray> MWEntityClassDescription::allToManyRelationshipKeys() const {
    return _entity ? relationshipNames(_entity, true) : make<BXArray>();
}

// --- Relationships ---------------------------------------------------------------------------

Ref<BXString> MWEntityClassDescription::inverseForRelationshipKey(BXString* key) const {
    // A sub-entity repeats the relationships it inherits; the inverse is the one defined for the
    // highest ancestor that still shows the key.
    MWRelationship* defining = nullptr;
    // The walk ends at the first entity that lacks the key or does not show it as a class
    // property, so nothing above such a gap is considered. With C under B under A and "owner"
    // shown by C and B but hidden in A, the relationship of B is used. If the starting entity
    // itself fails the test, there is no inverse.
    for (MWEntity* entity = _entity; entity; entity = entity->parentEntity()) {
        MWRelationship* relationship = entity->relationshipNamed(key);
        if (!relationship || !isClassProperty(entity, relationship)) break;
        defining = relationship;
    }
    MWRelationship* inverse = defining ? defining->inverseRelationship() : nullptr;
    if (!inverse || !inverse->entity() || !isClassProperty(inverse->entity(), inverse)) return nullptr;
    return Ref<BXString>(inverse->name());
}

MWDeleteRule MWEntityClassDescription::deleteRuleForRelationshipKey(BXString* key) const {
    // Unlike the inverse lookup, this does not ask for a class property, so a relationship hidden
    // from the objects still supplies its delete rule.
    MWRelationship* relationship = _entity ? _entity->relationshipNamed(key) : nullptr;
    return relationship ? relationship->deleteRule() : MWDeleteRuleNullify;
}

bool MWEntityClassDescription::ownsDestinationObjectsForRelationshipKey(BXString* key) const {
    MWRelationship* relationship = _entity ? _entity->relationshipNamed(key) : nullptr;
    return relationship && relationship->ownsDestination();
}

Ref<MWClassDescription> MWEntityClassDescription::classDescriptionForDestinationKey(BXString* key) const {
    MWRelationship* relationship = _entity ? _entity->relationshipNamed(key) : nullptr;
    MWEntity* destination = relationship ? relationship->destinationEntity() : nullptr;
    return destination ? Ref<MWClassDescription>(destination->classDescriptionForInstances()) : nullptr;
}

// --- Validation ------------------------------------------------------------------------------

Ref<BXException> MWEntityClassDescription::validateValue(Ref<BXObject>& value, BXString* key) const {
    if (!_entity) return nullptr;
    // Attributes are looked up first, so an attribute would win over a relationship of the same
    // name. The value travels by reference, which lets a replacement reach the caller; a null
    // result means no objection.
    if (MWAttribute* attribute = _entity->attributeNamed(key)) return attribute->validateValue(value);
    if (MWRelationship* relationship = _entity->relationshipNamed(key)) return relationship->validateValue(value);
    return nullptr;
}

Ref<BXException> MWEntityClassDescription::validateObjectForSave(BXObject*) const { return nullptr; }

Ref<BXException> MWEntityClassDescription::validateObjectForDelete(BXObject* object) const {
    return _entity ? _entity->validateObjectForDelete(object) : nullptr;
}

// --- Inserted objects ------------------------------------------------------------------------

void MWEntityClassDescription::awakeObject(BXObject* object, MWEditingContext* editingContext) const {
    MWClassDescription::awakeObject(object, editingContext);
    if (!_entity || !object) return;
    Ref<BXArray> list = _entity->relationships();
    if (!list) return;
    for (size_t i = list->count(); i-- > 0;) {
        auto relationship = static_cast<MWRelationship*>(list->objectAtIndex(i));
        // Only the entity's own class properties qualify, since the partner is read and set on the
        // object under the relationship's name.
        if (relationship->isToMany() || !relationship->propagatesPrimaryKey() || !isClassProperty(_entity, relationship))
            continue;
        // A partner that is already set is kept, so an object prepared before its insertion does
        // not get a second one.
        if (!MWIsNull(valueForKey(object, relationship->name()))) continue;
        MWEntity* destination = relationship->destinationEntity();
        if (!destination) continue;
        // The partner takes its primary key from this object when both are saved.
        Ref<BXObject> partner =
            destination->classDescriptionForInstances()->createInstanceWithEditingContext(editingContext, nullptr);
        // The connection comes before the insertion, so the context receives a partner that is
        // already linked to the object. Without a context the partner is still made and connected,
        // but not inserted anywhere.
        addObjectToBothSidesOfRelationshipWithKey(object, partner, relationship->name());
        if (editingContext) editingContext->insertObject(partner);
    }
}

// --- Formatters ------------------------------------------------------------------------------

Ref<BXObject> MWEntityClassDescription::defaultFormatterForKey(BXString* key) const {
    MWAttribute* attribute = _entity ? _entity->attributeNamed(key) : nullptr;
    BXString* valueClassName = attribute ? attribute->valueClassName() : nullptr;
    // Covers a missing entity, a key that is no attribute and an attribute without a value class;
    // callers must be ready for a null formatter.
    if (!valueClassName) return nullptr;
    BXUserDefaults* defaults = BXUserDefaults::standardUserDefaults();
    if (valueClassName->isEqualToString("BXNumber")) {
        auto formatter = make<BXNumberFormatter>();
        formatter->setPositiveFormat(BXStr("0"));
        formatter->setNegativeFormat(BXStr("-0"));
        formatter->setLocalizesFormat(true);
        return formatter;
    }
    if (valueClassName->isEqualToString("BXDecimalNumber")) {
        // The pattern holds "$" where the currency symbol goes, which the formatter shows as
        // the user default: the symbol's own text ("Fr.", "US$") never becomes part of the
        // pattern, where its dots, digits or dollar signs would be read as placeholders.
        Ref<BXString> symbol = defaults->stringForKey("BXCurrencySymbol");
        // Only whether the default is set matters here. With a symbol the patterns become
        // "$#,###.00" and "$-#,###.00"; with a missing or empty one they are "#,###.00" and
        // "-#,###.00".
        std::string_view currency = symbol && !symbol->isEmpty() ? "$" : "";
        // The parentheses matter: this is the count-and-character constructor and gives "00".
        // Braces would select the initialiser list and give the character with code 2 followed by
        // "0".
        std::string decimals(2, '0');
        auto formatter = make<BXNumberFormatter>();
        formatter->setPositiveFormat(BXString::stringWithFormat("%@#,###.%@", BXStr(currency), BXStr(decimals)));
        formatter->setNegativeFormat(BXString::stringWithFormat("%@-#,###.%@", BXStr(currency), BXStr(decimals)));
        formatter->setLocalizesFormat(true);
        return formatter;
    }
    if (valueClassName->isEqualToString("BXCalendarDate"))
        return BXDateFormatter::dateFormatterWithDateFormat(defaults->stringForKey("BXDateFormatString"), true);
    return nullptr;
}

// MWEntityClassDescription.h - the control layer's description of an entity's objects.
//
// Editing contexts, generic records and business objects learn an object's properties from its
// class description; this one answers from an entity of a model alone: which keys are
// attributes and relationships, the inverse, delete rule and ownership of a relationship, how to
// validate a value or a deletion, how to make a new object and how to awake an inserted one,
// and which formatter suits an attribute's values. An entity makes its description on first
// request (MWEntity::classDescriptionForInstances) and keeps it; models register it with the
// control layer when a description is needed for a class or entity name.
//
// Key lists follow the entity's class properties; the three `all...` lists cover every
// attribute and relationship. Keys that name no property get the neutral answers (none, the
// nullify rule, false). Once the entity has gone away, the description answers as the base
// class does.
#ifndef MODEL_MWENTITYCLASSDESCRIPTION_H
#define MODEL_MWENTITYCLASSDESCRIPTION_H

#include "control/MWClassDescription.h"
#include "access/MWAccessExport.h"

class MWEntity;

class MWACCESS_EXPORT MWEntityClassDescription : public MWClassDescription {
    BX_CLASS(MWEntityClassDescription, MWClassDescription)

    MWEntityClassDescription() = default;
    MWEntityClassDescription* initWithEntity(MWEntity* entity);

    // The entity described; none once the entity has gone away.
    MWEntity* entity() const { return _entity; }

    Ref<BXString> entityName() const override;
    // Always none: entity inheritance is not expressed through class descriptions.
    Ref<MWClassDescription> superClassDescription() const override { return nullptr; }
    // An object of the entity's class for the identifier (MWEntity::classForObjectWithGlobalID,
    // where the model group's delegate and the generic-record fallback apply), initialised with
    // this description.
    Ref<BXObject> createInstanceWithEditingContext(MWEditingContext* editingContext, MWGlobalID* globalID) const override;

    // Class-property names by kind, and all property names (attributes, then relationships).
    Ref<BXArray> attributeKeys() const override;
    Ref<BXArray> toOneRelationshipKeys() const override;
    Ref<BXArray> toManyRelationshipKeys() const override;
    Ref<BXArray> allPropertyKeys() const override;
    // Every attribute name in the entity's order, and every relationship name of each kind,
    // last relationship first, class properties or not.
    Ref<BXArray> allAttributeKeys() const;
    Ref<BXArray> allToOneRelationshipKeys() const;
    Ref<BXArray> allToManyRelationshipKeys() const;

    // The inverse of the relationship as the highest ancestor entity that still has it as a
    // class property defines it; none unless that inverse is a class property of its own entity.
    Ref<BXString> inverseForRelationshipKey(BXString* key) const override;
    MWDeleteRule deleteRuleForRelationshipKey(BXString* key) const override;
    bool ownsDestinationObjectsForRelationshipKey(BXString* key) const override;
    Ref<MWClassDescription> classDescriptionForDestinationKey(BXString* key) const override;

    // The attribute's validation (which may replace the value), else the relationship's.
    Ref<BXException> validateValue(Ref<BXObject>& value, BXString* key) const override;
    // Always none: there is no entity-level check before saving.
    Ref<BXException> validateObjectForSave(BXObject* object) const override;
    // The entity's check of its deny relationships.
    Ref<BXException> validateObjectForDelete(BXObject* object) const override;

    // The base behaviour, then, for each to-one class-property relationship that propagates the
    // primary key and has no value yet (last relationship first): a new object of the
    // destination entity is connected on both sides and inserted into the editing context.
    void awakeObject(BXObject* object, MWEditingContext* editingContext) const override;

    // A new formatter for the attribute's values, none for keys of other attributes: numbers
    // ("BXNumber") as whole numbers, decimal numbers ("BXDecimalNumber") with thousand
    // separators, two decimals and the currency symbol of the user default "BXCurrencySymbol"
    // when it is set, calendar dates ("BXCalendarDate") in the format of the user default
    // "BXDateFormatString" with everyday words allowed. The defaults are read on every call.
    Ref<BXObject> defaultFormatterForKey(BXString* key) const override;

    // === For the other layers of the access layer (not for applications) =====================

    void _setEntity(MWEntity* entity) { _entity = entity; }

private:
    MWEntity* _entity = nullptr;  // not owned: the entity owns its description
};

#endif

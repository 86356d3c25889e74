// MWClassDescription.h - what the control layer knows about the properties of a class of objects.
//
// A class description answers which keys of an object are attributes, to-one and to-many
// relationships, what the inverse of a relationship is, what deleting does to related objects,
// how values and objects are validated and how new instances are made. The base class answers
// neutrally (no keys, no inverse, nothing invalid); the access layer's subclass answers from an
// entity of a model.
//
// The class operations keep a process-wide registry: descriptions by class and by entity name.
// When a lookup finds nothing, the registry posts a "needed" notification through the default
// notification center, so that whoever can describe it (the models) registers a description,
// and then looks again: `MWClassDescriptionNeededForClassNotification` with the class's name as
// object (classes are not objects), `MWClassDescriptionNeededForEntityNameNotification` with the
// entity name.
//
// Validation answers an exception object instead of raising it: `validationExceptionWithFormat`
// makes one named MWValidationException.
#ifndef CONTROL_MWCLASSDESCRIPTION_H
#define CONTROL_MWCLASSDESCRIPTION_H

#include "control/MWControlExport.h"
#include "plinth/BXConstant.h"
#include "plinth/BXException.h"
#include "plinth/BXFormat.h"
#include "plinth/BXObject.h"
#include "plinth/BXString.h"

class BXArray;
class MWEditingContext;
class MWGlobalID;

MWCONTROL_EXPORT inline constinit const BXConstant MWValidationException{"MWValidationException"};
MWCONTROL_EXPORT inline constinit const BXConstant MWClassDescriptionNeededForClassNotification{
    "MWClassDescriptionNeededForClassNotification"};
MWCONTROL_EXPORT inline constinit const BXConstant MWClassDescriptionNeededForEntityNameNotification{
    "MWClassDescriptionNeededForEntityNameNotification"};

// What deleting an object does to the objects of one of its relationships.
enum MWDeleteRule : int {
    MWDeleteRuleNullify = 0,  // clear the back reference of each destination
    MWDeleteRuleCascade = 1,  // delete the destinations too
    MWDeleteRuleDeny = 2,     // refuse the delete while there are destinations
    MWDeleteRuleNoAction = 3, // leave the destinations alone
};

class MWCONTROL_EXPORT MWClassDescription : public BXObject {
    BX_CLASS(MWClassDescription, BXObject)

    // -- Registry (class operations) ----------------------------------------------------------

    // The description registered for `cls`; when there is none, posts the class notification
    // and looks again. None when still nothing is registered.
    static Ref<MWClassDescription> classDescriptionForClass(BXClass* cls);
    // The description registered under an entity name, for a class or for none; when there is
    // none, posts the entity-name notification and looks again.
    static Ref<MWClassDescription> classDescriptionForEntityName(BXString* entityName);
    static Ref<MWClassDescription> classDescriptionForEntityName(std::string_view entityName);
    // Registers `description` for `cls` (none: for no class, as descriptions of generic records
    // are) and under its entity name. A later registration for the same class or entity name
    // replaces the earlier one.
    static void registerClassDescription(MWClassDescription* description, BXClass* cls);
    // Forgets every registered description; later lookups ask again through the notifications.
    static void invalidateClassDescriptionCache();
    // The delegate of all class descriptions, held weakly; the descriptions of this layer ask it
    // nothing, those of a layer above may.
    static Ref<BXObject> delegate();
    static void setDelegate(BXObject* delegate);

    // -- Properties (overridden by subclasses) -------------------------------------------------

    virtual Ref<BXString> entityName() const { return nullptr; }
    virtual Ref<MWClassDescription> superClassDescription() const { return nullptr; }
    // Key lists: empty arrays in the base.
    virtual Ref<BXArray> attributeKeys() const;
    virtual Ref<BXArray> toOneRelationshipKeys() const;
    virtual Ref<BXArray> toManyRelationshipKeys() const;
    // The three lists above, in that order.
    virtual Ref<BXArray> allPropertyKeys() const;
    // Keys of the relationships (none, MWDeleteRuleNullify, false and none in the base).
    virtual Ref<BXString> inverseForRelationshipKey(BXString* key) const;
    virtual MWDeleteRule deleteRuleForRelationshipKey(BXString* key) const;
    virtual bool ownsDestinationObjectsForRelationshipKey(BXString* key) const;
    virtual Ref<MWClassDescription> classDescriptionForDestinationKey(BXString* key) const;
    // A formatter for the values of `key` (none in the base).
    virtual Ref<BXObject> defaultFormatterForKey(BXString* key) const;

    // -- Validation: answers an exception, or none when valid ---------------------------------

    // `value` may be replaced by a coerced value.
    virtual Ref<BXException> validateValue(Ref<BXObject>& value, BXString* key) const;
    virtual Ref<BXException> validateObjectForSave(BXObject* object) const;
    virtual Ref<BXException> validateObjectForDelete(BXObject* object) const;

    // -- Objects ------------------------------------------------------------------------------

    // Sets up a newly inserted object. The base gives every to-many relationship that has no
    // value an empty mutable array.
    virtual void awakeObject(BXObject* object, MWEditingContext* editingContext) const;
    // A new instance for `editingContext` under `globalID` (none in the base, which describes no
    // class it could make).
    virtual Ref<BXObject> createInstanceWithEditingContext(MWEditingContext* editingContext,
                                                           MWGlobalID* globalID) const;

    bool isToManyKey(BXString* key) const;
    bool isToOneKey(BXString* key) const;
    Ref<BXString> description() const override;
};

// A validation exception (named MWValidationException) whose reason is `format` rendered with
// `args`; not raised.
template <class... Args>
Ref<BXException> validationExceptionWithFormat(BXFormatString<Args...> format, Args&&... args) {
    return BXException::exceptionWithName(MWValidationException,
                                          BXStr(BXFormat(format, std::forward<Args>(args)...)));
}

// The description of any object: an enterprise object's own, else the one registered for the
// object's class. None for none.
MWCONTROL_EXPORT Ref<MWClassDescription> classDescription(BXObject* object);

#endif

// MWEnterpriseObjectOperations.cpp - the operations every object answers by name as a business
// object: what its class description knows, validation, awakening, snapshots, delete propagation
// and descriptions. Each asks the object's class description; an object without one has no
// entity, no keys and nothing to validate.
#include "control/MWControl.h"
#include "control/internal/MWKeyValuePrimitives.h"
#include "control/internal/MWObjectSnapshots.h"
#include "plinth/BXMethod.h"

#include <cctype>

namespace internal {
namespace {

// Takes the key list to ask for as a pointer to member, so one function serves four operations.
// Without a class description the answer is an empty array, not null, and callers can iterate over
// it directly.
Ref<BXArray> keysOf(BXObject* self, Ref<BXArray> (MWClassDescription::*keys)() const) {
    Ref<MWClassDescription> description = classDescription(self);
    return description ? ((*description).*keys)() : BXArray::array();
}

// Wraps `answer` as a method that looks up the receiver's class description at each call and gives
// `none` when there is none. Callers name R explicitly: a lambda without captures converts to the
// function pointer, but R could not be deduced from it.
template <class R>
BXInvoker askDescription(R (*answer)(MWClassDescription&, BXObject*), R none) {
    return BXFunction([answer, none](BXObject* self) {
        Ref<MWClassDescription> description = classDescription(self);
        return description ? answer(*description, self) : none;
    });
}

template <class R>
BXInvoker askDescriptionForKey(R (*answer)(MWClassDescription&, BXString*), R none) {
    return BXFunction([answer, none](BXObject* self, BXString* key) {
        // The key is checked before the description is looked up, so a missing key is treated
        // alike for objects with and without a description.
        MWRequireKey(key, "a relationship operation");
        Ref<MWClassDescription> description = classDescription(self);
        return description ? answer(*description, key) : none;
    });
}

// Turns a null context into an exception naming the operation, so callers can use the result as a
// reference without a check of their own.
MWEditingContext& requiredContext(MWEditingContext* context, const char* operation) {
    if (!context) BXException::raise(BXInvalidArgumentException, "%s needs an editing context", operation);
    return *context;
}

// "firstName" reads "First Name".
Ref<BXString> MWDisplayNameForKey(BXString* key) {
    MWRequireKey(key, "displayNameForKey:");
    std::string text = key->utf8(), shown;
    // A space goes before a capital whose predecessor in the key is not one: "homeURL" reads "Home
    // URL", since only U follows a small letter, and "URLName" stays as it is, since N follows L.
    // The first character is raised and never gets a space. The casts to unsigned char are needed
    // because toupper and isupper are undefined for negative values.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (std::isupper(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(text[i - 1])))
            shown.push_back(' ');
        shown.push_back(c);
    }
    return BXStr(shown);
}

// The object's attribute values, as "{name = Ada; salary = 1}".
Ref<BXString> MWUserPresentableDescription(MWClassDescription& description, BXObject* object) {
    std::string text = "{";
    for (BXString* key : BXEach<BXString>(description.attributeKeys())) {
        // More than the opening brace means an attribute has been written already, so the
        // separator goes between entries. No attributes give "{}", and a null value reads "nil".
        if (text.size() > 1) text += "; ";
        // Key-value access calls willRead first, so describing an object that is still a fault
        // loads it.
        Ref<BXObject> value = valueForKey(object, key);
        text += key->utf8() + " = " + (value ? value->description()->utf8() : std::string("nil"));
    }
    return BXStr(text + "}");
}

}  // namespace

// The operations are added to the root class, so that any object answers them by name, and the
// last three to the class description's own class. This has to run before any of them is called by
// name.
void MWRegisterEnterpriseObjectOperations() {
    BXClass* object = BXObject::staticClass();
    object->addMethod("entityName", askDescription<Ref<BXString>>(
                                        [](MWClassDescription& d, BXObject*) { return d.entityName(); }, nullptr));
    object->addMethod("attributeKeys", BXFunction([](BXObject* self) { return keysOf(self, &MWClassDescription::attributeKeys); }));
    object->addMethod("toOneRelationshipKeys",
                      BXFunction([](BXObject* self) { return keysOf(self, &MWClassDescription::toOneRelationshipKeys); }));
    object->addMethod("toManyRelationshipKeys",
                      BXFunction([](BXObject* self) { return keysOf(self, &MWClassDescription::toManyRelationshipKeys); }));
    object->addMethod("allPropertyKeys", BXFunction([](BXObject* self) { return keysOf(self, &MWClassDescription::allPropertyKeys); }));
    object->addMethod("inverseForRelationshipKey:",
                      askDescriptionForKey<Ref<BXString>>(
                          [](MWClassDescription& d, BXString* key) { return d.inverseForRelationshipKey(key); }, nullptr));
    // An object without a class description answers the nullify rule, so its relationships are
    // never reported as denying a delete.
    object->addMethod("deleteRuleForRelationshipKey:",
                      askDescriptionForKey<MWDeleteRule>(
                          [](MWClassDescription& d, BXString* key) { return d.deleteRuleForRelationshipKey(key); },
                          MWDeleteRuleNullify));
    object->addMethod("ownsDestinationObjectsForRelationshipKey:",
                      askDescriptionForKey<bool>(
                          [](MWClassDescription& d, BXString* key) { return d.ownsDestinationObjectsForRelationshipKey(key); },
                          false));
    object->addMethod("classDescriptionForDestinationKey:",
                      askDescriptionForKey<Ref<MWClassDescription>>(
                          [](MWClassDescription& d, BXString* key) { return d.classDescriptionForDestinationKey(key); },
                          nullptr));
    object->addMethod("userPresentableDescription",
                      askDescription<Ref<BXString>>(MWUserPresentableDescription, nullptr));

    // Inserting and updating are saving; a class description that wants them apart validates by
    // key.
    auto validateForSave = askDescription<Ref<BXException>>(
        [](MWClassDescription& d, BXObject* self) { return d.validateObjectForSave(self); }, nullptr);
    // The three names share one invoker. It returns the failure instead of raising it, and null
    // means valid, which is also the answer for an object without a description.
    object->addMethod("validateForSave", validateForSave);
    object->addMethod("validateForInsert", validateForSave);
    object->addMethod("validateForUpdate", validateForSave);
    object->addMethod("validateForDelete", askDescription<Ref<BXException>>(
                                               [](MWClassDescription& d, BXObject* self) { return d.validateObjectForDelete(self); },
                                               nullptr));
    // Insertion and fetch share this invoker, so awakeObject is not told which of the two took
    // place. Without a description nothing happens.
    auto awake = BXFunction([](BXObject* self, MWEditingContext* context) {
        if (Ref<MWClassDescription> description = classDescription(self)) description->awakeObject(self, context);
    });
    object->addMethod("awakeFromInsertionInEditingContext:", awake);
    object->addMethod("awakeFromFetchInEditingContext:", awake);

    object->addMethod("snapshot", BXFunction([](BXObject* self) { return MWSnapshotOfObject(self); }));
    // Applies values with the same function the editing context uses for undo and revert, but
    // registers no undo action itself. A null snapshot raises before the object is touched.
    object->addMethod("updateFromSnapshot:", BXFunction([](BXObject* self, BXDictionary* snapshot) {
        if (!snapshot) BXException::raise(BXInvalidArgumentException, "updateFromSnapshot: needs a snapshot");
        MWApplySnapshot(self, snapshot);
    }));
    object->addMethod("propagateDeleteWithEditingContext:", BXFunction([](BXObject* self, MWEditingContext* context) {
        requiredContext(context, "propagateDeleteWithEditingContext:").propagateDeleteForObject(self);
    }));
    // Gives "<Class Entity>", or "<Class>" when there is no description or it names no entity. No
    // property value is read, unlike userPresentableDescription.
    object->addMethod("mwShallowDescription", BXFunction([](BXObject* self) {
        Ref<MWClassDescription> description = classDescription(self);
        Ref<BXString> entity = description ? description->entityName() : nullptr;
        return BXStr("<" + self->className() + (entity ? " " + entity->utf8() : std::string()) + ">");
    }));
    // description() is virtual, so a class's own override answers here; an enterprise object that
    // is an unfired fault describes itself without loading.
    object->addMethod("mwDescription", BXFunction([](BXObject* self) { return self->description(); }));

    BXClass* description = MWClassDescription::staticClass();
    // The receiver is not consulted: every class description gives the same display name for the
    // same key.
    description->addMethod("displayNameForKey:", BXFunction([](MWClassDescription*, BXString* key) {
        return MWDisplayNameForKey(key);
    }));
    description->addMethod("userPresentableDescriptionForObject:", BXFunction([](MWClassDescription* self, BXObject* object) {
        // A null object gives null, not an empty "{}".
        return object ? MWUserPresentableDescription(*self, object) : nullptr;
    }));
    description->addMethod("propagateDeleteForObject:editingContext:",
                           BXFunction([](MWClassDescription*, BXObject* object, MWEditingContext* context) {
                               // The object is tested first, so a null object ends the call
                               // quietly even without a context; the context is required only when
                               // there is something to propagate.
                               if (object)
                                   requiredContext(context, "propagateDeleteForObject:editingContext:").propagateDeleteForObject(object);
                           }));
}

}  // namespace internal

// MWEditingContextArchiving.cpp - archiving business objects by value or, context-relative, by
// global identifier; the class-side settings of editing contexts.
#include "control/MWEditingContext.h"

#include "control/MWClassDescription.h"
#include "control/MWEnterpriseObject.h"
#include "control/MWKeyGlobalID.h"
#include "control/MWKeyValueCoding.h"
#include "plinth/BXArchiver.h"
#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXWeak.h"

#include <atomic>
#include <vector>

namespace {

// Holds for the whole process. It guards no other data, so `identifierToEncode` can read it with
// relaxed order: only the flag's own value matters.
std::atomic<bool> contextRelativeEncoding{false};

// The reference is weak, so setting a substitution context does not keep it alive. Once that
// context has gone, `load` answers none and unarchiving by identifier raises.
BXWeak<MWEditingContext>& substitutionContext() {
    static auto* context = new BXWeak<MWEditingContext>();  // outlives every thread
    return *context;
}

BXCoder& requiredCoder(BXCoder* coder, const char* operation) {
    if (!coder) BXException::raise(BXInvalidArgumentException, "%s needs a coder", operation);
    return *coder;
}

// The key identifier under which a context holds the object, when it is archived by identifier.
MWKeyGlobalID* identifierToEncode(BXObject* object) {
    // A null from any of these steps means archiving by value: the switch is off, the object is no
    // enterprise object or has no context, or its identifier is not a key identifier.
    if (!contextRelativeEncoding.load(std::memory_order_relaxed)) return nullptr;
    auto enterprise = BXCast<MWEnterpriseObject>(object);
    MWEditingContext* context = enterprise ? enterprise->editingContext() : nullptr;
    return context ? BXCast<MWKeyGlobalID>(context->globalIDForObject(object)) : nullptr;
}

}  // namespace

// Passing true is accepted and changes nothing, as retaining is the only mode.
void MWEditingContext::setInstancesRetainRegisteredObjects(bool retains) {
    if (!retains)
        BXException::raise(BXInvalidArgumentException, "editing contexts always retain the objects they register");
}

bool MWEditingContext::usesContextRelativeEncoding() noexcept { return contextRelativeEncoding.load(); }
void MWEditingContext::setUsesContextRelativeEncoding(bool uses) noexcept { contextRelativeEncoding.store(uses); }

Ref<MWEditingContext> MWEditingContext::substitutionEditingContext() { return substitutionContext().load(); }
void MWEditingContext::setSubstitutionEditingContext(MWEditingContext* context) { substitutionContext() = context; }

void MWEditingContext::encodeObject(BXObject* object, BXCoder* coder) {
    BXCoder& into = requiredCoder(coder, "encodeObject:withCoder:");
    if (!object) BXException::raise(BXInvalidArgumentException, "encodeObject:withCoder: needs an object");
    if (MWKeyGlobalID* identifier = identifierToEncode(object)) {
        // `initObject` reads back in this same order: the flag, the entity name, then the key
        // values or the attribute dictionary. A change to one side needs the same change in the
        // other.
        into.encodeBool(true);
        into.encodeObject(identifier->entityName());
        into.encodeObject(identifier->keyValuesArray());
        return;
    }
    // Looked up before anything is written, so an object without a description raises with nothing
    // of it in the archive.
    Ref<MWClassDescription> description = classDescription(object);
    if (!description)
        BXException::raise(BXInvalidArgumentException, "an object of class \"%s\" has no class description to archive it by",
                           object->className());
    into.encodeBool(false);
    into.encodeObject(description->entityName());
    into.encodeObject(valuesForKeys(object, description->attributeKeys()));
}

Ref<BXObject> MWEditingContext::initObject(BXObject* object, BXCoder* coder) {
    BXCoder& from = requiredCoder(coder, "initObject:withCoder:");
    // The form is chosen by the archive, not by the current setting, so archives of both forms can
    // be read whether context-relative encoding is on or off.
    bool byIdentifier = from.decodeBool();
    Ref<BXString> entityName = from.decodeObjectOfClass<BXString>();
    if (!entityName) BXException::raise(BXInvalidArgumentException, "an archived business object names no entity");
    if (byIdentifier) {
        Ref<BXArray> keys = from.decodeObjectOfClass<BXArray>();
        Ref<MWEditingContext> context = substitutionEditingContext();
        if (!context)
            BXException::raise(BXInvalidArgumentException,
                               "an object of entity \"%@\" archived by identifier needs a substitution editing context",
                               entityName);
        size_t count = keys ? keys->count() : 0;
        // These pointers own nothing; `keys` keeps the values alive until the identifier is made.
        // Their order is the archived one: keys (7, 3) give values[0] = 7 and values[1] = 3.
        std::vector<BXObject*> values(count);
        for (size_t i = 0; i < count; ++i) values[i] = keys->objectAtIndex(i);
        // The object passed in plays no part here. The answer is the context's own object or a
        // fault for it, so callers must go on with the returned object.
        return context->faultForGlobalID(MWKeyGlobalID::globalIDWithEntityName(entityName, values.data(), count));
    }
    Ref<BXDictionary> values = from.decodeObjectOfClass<BXDictionary>();
    Ref<MWClassDescription> description = MWClassDescription::classDescriptionForEntityName(entityName);
    if (!description) BXException::raise(BXInvalidArgumentException, "no class description for entity \"%@\"", entityName);
    auto enterprise = BXCast<MWEnterpriseObject>(object);
    if (!enterprise)
        BXException::raise(BXInvalidArgumentException, "an object of class \"%s\" is no business object", object->className());
    // The object starts without an editing context, so filling in its values below is no change in
    // any context. It belongs to one only when it is inserted or recorded there.
    enterprise->initWithEditingContext(nullptr, description, nullptr);
    takeStoredValuesFromDictionary(object, values);
    return Ref<BXObject>(object);
}

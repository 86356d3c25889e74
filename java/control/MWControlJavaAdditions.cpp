// MWControlJavaAdditions.cpp - operations added to control-layer classes for Java, which cannot
// call some operations as they are: initialisers that hand back another object, and class
// operations that take arrays where the control layer takes a receiver array or a buffer.
// MWControlJavaInitialization registers them before any stub runs.
#include "control/MWControl.h"
#include "plinth/BXFormatter.h"
#include "plinth/BXMethod.h"
#include "trestle/Trestle.h"

#include <array>
#include <vector>

namespace {

// Java passes null where it likes; the operations below need their arrays.
template <class T>
T& required(T* argument, const char* operation, const char* what) {
    if (!argument) BXException::raise(BXInvalidArgumentException, "%s needs %s, not nil", operation, what);
    return *argument;
}

// A new exception of the given one's class, name and reason, whose user information is a copy of
// the given one's with the additions put in (replacing entries of the same keys).
Ref<BXException> exceptionAddingEntries(BXException& exception, BXDictionary* additions) {
    auto userInfo = make<BXMutableDictionary>();
    if (BXDictionary* given = exception.userInfo())
        for (const BXDictionary::Entry& entry : *given) userInfo->setObject(entry.value, entry.key);
    if (additions)
        for (const BXDictionary::Entry& entry : *additions) userInfo->setObject(entry.value, entry.key);
    BXClass* cls = exception.classObject();
    Ref<BXException> made = cls->canAlloc() ? BXCast<BXException>(cls->alloc()) : nullptr;
    if (!made) made = make<BXException>(exception.name(), exception.reason(), userInfo);
    else made->initWithName(exception.name(), exception.reason(), userInfo);
    return made;
}

void registerClassDescriptionAdditions() {
    BXClass* description = MWClassDescription::staticClass();
    description->addClassMethod(BXSelectorFromString("validationExceptionWithReason:"), BXClassFunction(+[](BXString* reason) {
        return BXException::exceptionWithName(MWValidationException, reason);
    }));
    description->addClassMethod(
        BXSelectorFromString("aggregateExceptionWithExceptions:"), BXClassFunction(+[](BXArray* exceptions) {
            BXArray& all = required(exceptions, "aggregateExceptionWithExceptions:", "an array of exceptions");
            auto first = BXCast<BXException>(all.objectAtIndex(0));  // raises the range exception for none
            if (!first) BXException::raise(BXInvalidArgumentException, "aggregateExceptionWithExceptions: takes exceptions, not %@",
                                           all.objectAtIndex(0));
            if (all.count() == 1) return Ref<BXException>(first);
            auto additions = make<BXMutableDictionary>();
            additions->setObject(&all, MWAdditionalExceptionsKey);
            return exceptionAddingEntries(*first, additions);
        }));
    description->addClassMethod(BXSelectorFromString("exceptionAddingEntriesToUserInfo:additions:"),
                                BXClassFunction(+[](BXException* exception, BXDictionary* additions) {
                                    return exceptionAddingEntries(
                                        required(exception, "exceptionAddingEntriesToUserInfo:additions:", "an exception"),
                                        additions);
                                }));
}

// The fault operations of MWFault, reached through the handler class as Java has them.
void registerFaultHandlerAdditions() {
    BXClass* handler = MWFaultHandler::staticClass();
    handler->addClassMethod(BXSelectorFromString("makeObjectIntoFault:withHandler:"),
                            BXClassFunction(+[](BXObject* object, MWFaultHandler* faultHandler) {
                                MWFault::makeObjectIntoFault(&required(object, "makeObjectIntoFault:withHandler:", "an object"),
                                                             &required(faultHandler, "makeObjectIntoFault:withHandler:", "a handler"));
                            }));
    handler->addClassMethod(BXSelectorFromString("isFault:"), BXClassFunction(+[](BXObject* object) { return MWFault::isFault(object); }));
    handler->addClassMethod(BXSelectorFromString("clearFault:"), BXClassFunction(+[](BXObject* object) {
                                MWFault::clearFault(&required(object, "clearFault:", "an object"));
                            }));
    handler->addClassMethod(BXSelectorFromString("handlerForFault:"), BXClassFunction(+[](BXObject* object) {
                                return Ref<MWFaultHandler>(MWFault::handlerForFault(object));
                            }));
    handler->addMethod("decrementExtraRefCountIsZero",
                       BXFunction([](MWFaultHandler* self) { return self->decrementExtraRefCountWasZero(); }));
    // Whether the object the fault becomes answers the operation (the fault itself answers all).
    handler->addMethod("respondsToSelector:forFault:", BXFunction([](MWFaultHandler* self, BXSelector selector, BXObject*) {
                           return self->targetClass() && self->targetClass()->instancesRespondToSelector(selector);
                       }));
}

// Parsing through arrays, since Java cannot pass the addresses of the value and of the error: a
// success adds the value (MWNull when the formatter answers none), a failure the error.
void registerFormatterAdditions() {
    BXFormatter::staticClass()->addMethod(
        "getObjectValueInArray:forString:errorDescriptionArray:",
        BXFunction([](BXFormatter* self, BXMutableArray* values, BXString* string, BXMutableArray* errors) {
            const char* operation = "getObjectValueInArray:forString:errorDescriptionArray:";
            BXMutableArray& value = required(values, operation, "an array for the value");
            BXMutableArray& error = required(errors, operation, "an array for the error");
            BXJavaExclusiveUse useValue(&value);
            BXJavaExclusiveUse useError(&error);
            Ref<BXObject> object;
            Ref<BXString> description;
            bool ok = self->getObjectValue(&object, string, &description);
            value.removeAllObjects();
            error.removeAllObjects();
            if (ok) value.addObject(object ? object.get() : static_cast<BXObject*>(MWNull::null()));
            else if (description) error.addObject(description);
            return ok;
        }));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void MWControlJavaAddOperations() {
    // Validation through an array, since Java cannot pass the value's address: element 0 is the
    // value, replaced when validation answers another one.
    BXObject::staticClass()->addMethod(
        "validateValueInArray:forKey:", BXFunction([](BXObject* self, BXMutableArray* values, BXString* key) {
            BXMutableArray& array = required(values, "validateValueInArray:forKey:", "an array holding the value");
            BXJavaExclusiveUse use(&array);
            required(key, "validateValueInArray:forKey:", "a key");
            Ref<BXObject> value = array.objectAtIndex(0);
            BXObject* given = value.get();
            Ref<MWClassDescription> description = classDescription(self);
            Ref<BXException> exception = description ? description->validateValue(value, key) : nullptr;
            if (value.get() != given) array.replaceObjectAtIndex(0, value);
            return exception;
        }));

    BXClass* qualifier = MWQualifier::staticClass();
    // The receiver, only allocated, is replaced by the qualifier that the format describes, which
    // must be of the receiver's kind: `new AndQualifier("a = 1", null)` would otherwise stand
    // for a key-value qualifier.
    qualifier->addMethod("initWithQualifierFormat:arguments:",
                         BXFunction([](MWQualifier* self, BXString* format, BXArray* arguments) {
                             Ref<MWQualifier> made = MWQualifier::qualifierWithQualifierFormat(format, arguments);
                             BXClass* expected = BXNativeDispatchClass(self->classObject());
                             if (made && !made->classObject()->isSubclassOfClass(expected))
                                 internal::BXRaiseJavaException("java/lang/IllegalArgumentException",
                                                                "the format \"" + format->utf8() + "\" makes a " +
                                                                    made->className() + ", not a " + expected->name());
                             return made;
                         }));
    qualifier->addClassMethod(BXSelectorFromString("filteredArray:withQualifier:"),
                              BXClassFunction(+[](BXArray* array, MWQualifier* q) { return filteredArrayUsingQualifier(array, q); }));
    qualifier->addClassMethod(BXSelectorFromString("filterArray:withQualifier:"),
                              BXClassFunction(+[](BXMutableArray* array, MWQualifier* q) {
                                  BXMutableArray& filtered = required(array, "filterArray:withQualifier:", "a mutable array");
                                  BXJavaExclusiveUse use(&filtered);
                                  Ref<BXArray> kept = filteredArrayUsingQualifier(&filtered, q);
                                  filtered.setArray(kept);
                              }));

    // The receiver, only allocated, is replaced by a specification of the class operation.
    MWFetchSpecification::staticClass()->addMethod(
        "initWithName:qualifier:sortOrderings:",
        BXFunction([](MWFetchSpecification*, BXString* entityName, MWQualifier* q, BXArray* orderings) {
            return MWFetchSpecification::fetchSpecificationWithEntityName(entityName, q, orderings);
        }));

    BXClass* ordering = MWSortOrdering::staticClass();
    ordering->addClassMethod(BXSelectorFromString("sortedArray:usingKeyOrderArray:"),
                             BXClassFunction(+[](BXArray* array, BXArray* orderings) {
                                 return sortedArrayUsingKeyOrderArray(array, orderings);
                             }));
    ordering->addClassMethod(BXSelectorFromString("sortArray:usingKeyOrderArray:"),
                             BXClassFunction(+[](BXMutableArray* array, BXArray* orderings) {
                                 BXJavaExclusiveUse use(array);
                                 sortUsingKeyOrderArray(array, orderings);
                             }));

    registerClassDescriptionAdditions();
    registerFaultHandlerAdditions();
    registerFormatterAdditions();
    BXAttributedString::staticClass()->addMethod(
        "initUsingString:attributes:", BXFunction([](BXAttributedString* self, BXString* string, BXDictionary* attributes) {
            return self->initWithString(string, attributes);
        }));

    // Key values from an array: up to 100 on the stack, more from the heap.
    MWKeyGlobalID::staticClass()->addClassMethod(
        BXSelectorFromString("globalIDWithEntityName:keyArray:"),
        BXClassFunction(+[](BXString* entityName, BXArray* keys) {
            size_t count = keys ? keys->count() : 0;
            std::array<BXObject*, 100> onStack;
            std::vector<BXObject*> onHeap;
            BXObject** buffer = onStack.data();
            if (count > onStack.size()) {
                onHeap.resize(count);
                buffer = onHeap.data();
            }
            for (size_t i = 0; i < count; ++i) buffer[i] = keys->objectAtIndex(i);
            return MWKeyGlobalID::globalIDWithEntityName(entityName, buffer, count);
        }));

    // A Java subclass of CustomObject archives itself by key through its own methods, so an
    // archive may make its objects; its class exists once the program has made one.
    BXAddClassRegistrationObserver([](BXClass* cls) {
        if (BXNativeDispatchClass(cls) != cls && cls->isSubclassOfClass(MWCustomObject::staticClass()))
            MWRegisterKeyValueArchivingClass(cls);
    });
}

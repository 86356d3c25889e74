// MWControlJavaAdditions.cpp - operations added to control-layer classes for Java, which cannot
// call some operations as they are: initialisers that hand back another object, and class
// operations that take arrays where the control layer takes a receiver array or a buffer.
// MWControlJavaInitialization registers them before any stub runs.
#include "control/MWControl.h"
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

}  // namespace

extern "C" __attribute__((visibility("default"))) void MWControlJavaAddOperations() {
    // Validation through an array, since Java cannot pass the value's address: element 0 is the
    // value, replaced when validation answers another one.
    BXObject::staticClass()->addMethod(
        "validateValueInArray:forKey:", BXFunction([](BXObject* self, BXMutableArray* values, BXString* key) {
            BXMutableArray& array = required(values, "validateValueInArray:forKey:", "an array holding the value");
            internal::BXJavaExclusiveUse use(&array);
            required(key, "validateValueInArray:forKey:", "a key");
            Ref<BXObject> value = array.objectAtIndex(0);
            BXObject* given = value.get();
            Ref<MWClassDescription> description = classDescription(self);
            Ref<BXException> exception = description ? description->validateValue(value, key) : nullptr;
            if (value.get() != given) array.replaceObjectAtIndex(0, value);
            return exception;
        }));

    BXClass* qualifier = MWQualifier::staticClass();
    // The receiver, only allocated, is replaced by the qualifier that the format describes.
    qualifier->addMethod("initWithQualifierFormat:arguments:",
                         BXFunction([](MWQualifier*, BXString* format, BXArray* arguments) {
                             return MWQualifier::qualifierWithQualifierFormat(format, arguments);
                         }));
    qualifier->addClassMethod(BXSelectorFromString("filteredArray:withQualifier:"),
                              BXClassFunction(+[](BXArray* array, MWQualifier* q) { return filteredArrayUsingQualifier(array, q); }));
    qualifier->addClassMethod(BXSelectorFromString("filterArray:withQualifier:"),
                              BXClassFunction(+[](BXMutableArray* array, MWQualifier* q) {
                                  BXMutableArray& filtered = required(array, "filterArray:withQualifier:", "a mutable array");
                                  internal::BXJavaExclusiveUse use(&filtered);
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
                                 internal::BXJavaExclusiveUse use(array);
                                 sortUsingKeyOrderArray(array, orderings);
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
}

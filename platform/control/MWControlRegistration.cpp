// MWControlRegistration.cpp - the control layer's one registration function, run once when it loads.
//
// Registers every class of the library by name and the operations that are called by name,
// including the key-value operations that this library adds to Plinth's classes. Nothing else
// runs at load time.
#include "control/MWControl.h"

#include "control/internal/MWKeyValuePrimitives.h"
#include "control/internal/MWQualifierEvaluation.h"

namespace {

// Fills the runtime's by-name tables for the control layer, in one pass driven by
// MWControlInitialize at the end. Classes are touched first, each staticClass call being made for
// its effect while its result is dropped. The functions after it then attach operations to this
// layer's classes and to Plinth's own, mostly as thin lambdas that forward to free functions or as
// wrapped member functions. Entries on BXObject serve as defaults, and entries under the same
// selector on dictionaries, arrays, records and MWNull replace them for those kinds. The class
// tables are the state the steps share.
void registerClasses() {
    MWNull::staticClass();
    MWEnterpriseObject::staticClass();
    MWCustomObject::staticClass();
    MWClassDescription::staticClass();
    MWGenericRecord::staticClass();
    MWGlobalID::staticClass();
    MWKeyGlobalID::staticClass();
    MWKeySubclassGlobalID::staticClass();
    MWTemporaryGlobalID::staticClass();
    internal::MWKnownKeyDictionaryInitializer::staticClass();
    internal::MWKnownKeySubsetMapping::staticClass();
    internal::MWMutableKnownKeyDictionary::staticClass();
    MWQualifier::staticClass();
    MWKeyValueQualifier::staticClass();
    MWKeyComparisonQualifier::staticClass();
    MWCompoundQualifier::staticClass();
    MWAndQualifier::staticClass();
    MWOrQualifier::staticClass();
    MWNotQualifier::staticClass();
    MWSortOrdering::staticClass();
    MWFetchSpecification::staticClass();
    MWCheapCopyArray::staticClass();
    MWCheapCopyMutableArray::staticClass();
    MWObjectStore::staticClass();
    MWCooperatingObjectStore::staticClass();
    MWObjectStoreCoordinator::staticClass();
    MWEditingContext::staticClass();
    MWObserverCenter::staticClass();
    MWFaultHandler::staticClass();
    MWGlobalIDFaultHandler::staticClass();
    MWArrayFaultHandler::staticClass();
}

void registerIdentifierOperations() {
    BXClass* globalID = MWGlobalID::staticClass();
    // BXMethod wraps a member function, so the receiver becomes `this`; BXFunction, used for most
    // entries below, wraps a callable whose first parameter is the receiver.
    globalID->addMethod("isFinal", BXMethod(&MWGlobalID::isFinal));
}

// A class operation has no receiver object; the adapters of BXMethod.h want one, so the
// function's first parameter takes a stand-in and ignores it.
template <class F>
BXInvoker classOperation(F f) {
    // Moved into an invoker here and then captured by value below, because the returned lambda
    // outlives this call and must own what it runs.
    BXInvoker invoker = BXFunction(std::move(f));
    // The receiver passed in is dropped and MWNull takes its place, since the adapter needs a real
    // object to hand to the first parameter. For `qualifierWithQualifierFormat:` called with one
    // format, the wrapped lambda runs as (MWNull, format) and uses only the format. The arguments
    // themselves pass through unchanged.
    return [invoker](BXObject*, BXArguments arguments) { return invoker(MWNull::null(), arguments); };
}

// Key-value access on every object (MWKeyValueCoding.h). The primitives and the unbound-key
// handlers have entries per kind of object; the rest are built on them and registered once.
void registerKeyValueCoding() {
    using namespace internal;
    // These entries are the fallback for every kind of object without its own below. The colons in
    // a selector match the parameters after `self`: `takeValue:forKey:` has two, so its lambda
    // takes a value and a key.
    BXClass* object = BXObject::staticClass();
    object->addMethod("valueForKey:", BXFunction([](BXObject* self, BXString* key) { return MWObjectValueForKey(self, key); }));
    object->addMethod("takeValue:forKey:", BXFunction([](BXObject* self, BXObject* value, BXString* key) {
        MWObjectTakeValue(self, value, key);
    }));
    object->addMethod("storedValueForKey:", BXFunction([](BXObject* self, BXString* key) {
        return MWObjectStoredValueForKey(self, key);
    }));
    object->addMethod("takeStoredValue:forKey:", BXFunction([](BXObject* self, BXObject* value, BXString* key) {
        MWObjectTakeStoredValue(self, value, key);
    }));
    // The return type is spelled out because the body has no return statement and would otherwise
    // deduce void, while this operation stands in for a read that answers an object. Being an
    // entry in the table, it can be replaced by a class that wants to answer unknown keys itself.
    object->addMethod("handleQueryWithUnboundKey:", BXFunction([](BXObject* self, BXString* key) -> Ref<BXObject> {
        MWRaiseUnboundKey(self, key);
    }));
    // The value parameter is unnamed because only the receiver and the key go into the report; the
    // rejected value is not passed on.
    object->addMethod("handleTakeValue:forUnboundKey:", BXFunction([](BXObject* self, BXObject*, BXString* key) {
        MWRaiseUnboundKey(self, key);
    }));
    object->addMethod("unableToSetNilForKey:", BXFunction([](BXObject* self, BXString* key) {
        MWRaiseNilForScalarKey(self, key);
    }));

    // From here on the entries exist on BXObject only. A kind of object that needs different
    // behaviour for paths or for groups of keys gets it by replacing the single-key primitives,
    // not by repeating these.
    object->addMethod("valueForKeyPath:", BXFunction([](BXObject* self, BXString* path) { return valueForKeyPath(self, path); }));
    object->addMethod("takeValue:forKeyPath:", BXFunction([](BXObject* self, BXObject* value, BXString* path) {
        takeValueForKeyPath(self, value, path);
    }));
    object->addMethod("valuesForKeys:", BXFunction([](BXObject* self, BXArray* keys) { return valuesForKeys(self, keys); }));
    object->addMethod("takeValuesFromDictionary:", BXFunction([](BXObject* self, BXDictionary* values) {
        takeValuesFromDictionary(self, values);
    }));
    object->addMethod("takeStoredValuesFromDictionary:", BXFunction([](BXObject* self, BXDictionary* values) {
        takeStoredValuesFromDictionary(self, values);
    }));

    // Plain and stored access share one function, as a dictionary makes no difference between the
    // two. Both write selectors need an entry here as well: without them a write to an immutable
    // dictionary would reach the BXObject defaults instead of being refused.
    BXClass* dictionary = BXDictionary::staticClass();
    dictionary->addMethod("valueForKey:", BXFunction([](BXDictionary* self, BXString* key) { return MWDictionaryValueForKey(self, key); }));
    dictionary->addMethod("storedValueForKey:", BXFunction([](BXDictionary* self, BXString* key) { return MWDictionaryValueForKey(self, key); }));
    dictionary->addMethod("takeValue:forKey:", BXFunction([](BXDictionary* self, BXObject* value, BXString* key) { MWDictionaryRefuseValue(self, value, key); }));
    dictionary->addMethod("takeStoredValue:forKey:", BXFunction([](BXDictionary* self, BXObject* value, BXString* key) { MWDictionaryRefuseValue(self, value, key); }));
    BXClass* mutableDictionary = BXMutableDictionary::staticClass();
    // Replaces the refusal registered for BXDictionary, for plain and stored writes alike. The two
    // read selectors get no entry here, so reads on a mutable dictionary use the ones added to
    // BXDictionary.
    mutableDictionary->addMethod("takeValue:forKey:", BXFunction([](BXMutableDictionary* self, BXObject* value, BXString* key) { MWMutableDictionaryTakeValue(self, value, key); }));
    mutableDictionary->addMethod("takeStoredValue:forKey:", BXFunction([](BXMutableDictionary* self, BXObject* value, BXString* key) { MWMutableDictionaryTakeValue(self, value, key); }));

    BXClass* array = BXArray::staticClass();
    // Unlike dictionaries, arrays keep plain and stored reads apart, with a function for each. No
    // write selectors are added, so writing a value to an array goes to the BXObject defaults.
    array->addMethod("valueForKey:", BXFunction([](BXArray* self, BXString* key) { return MWArrayValueForKey(self, key); }));
    array->addMethod("storedValueForKey:", BXFunction([](BXArray* self, BXString* key) { return MWArrayStoredValueForKey(self, key); }));

    BXClass* record = MWGenericRecord::staticClass();
    // A generic record replaces all four primitives, with separate functions for plain and stored
    // access. The key-path and dictionary operations need no entries of their own, because they
    // are built on these.
    record->addMethod("valueForKey:", BXFunction([](MWGenericRecord* self, BXString* key) {
        return MWGenericRecordValueForKey(self, key);
    }));
    record->addMethod("takeValue:forKey:", BXFunction([](MWGenericRecord* self, BXObject* value, BXString* key) {
        MWGenericRecordTakeValue(self, value, key);
    }));
    record->addMethod("storedValueForKey:", BXFunction([](MWGenericRecord* self, BXString* key) {
        return MWGenericRecordStoredValueForKey(self, key);
    }));
    record->addMethod("takeStoredValue:forKey:", BXFunction([](MWGenericRecord* self, BXObject* value, BXString* key) {
        MWGenericRecordTakeStoredValue(self, value, key);
    }));

    // MWNull stands for no object: it has no values and takes none.
    BXClass* null = MWNull::staticClass();
    // The return type must be given, since a bare `nullptr` would deduce std::nullptr_t rather
    // than an object reference. Reads answer none for whatever key is asked, without reaching the
    // unbound-key handler.
    null->addMethod("valueForKey:", BXFunction([](MWNull*, BXString*) -> Ref<BXObject> { return nullptr; }));
    null->addMethod("storedValueForKey:", BXFunction([](MWNull*, BXString*) -> Ref<BXObject> { return nullptr; }));
    // The empty bodies drop the value silently. Without these two entries a write to MWNull would
    // fall through to the BXObject defaults.
    null->addMethod("takeValue:forKey:", BXFunction([](MWNull*, BXObject*, BXString*) {}));
    null->addMethod("takeStoredValue:forKey:", BXFunction([](MWNull*, BXObject*, BXString*) {}));
}

// Relationships, change announcements and class descriptions on every object, and the by-name
// forms of the class descriptions' operations.
void registerObjectGraphOperations() {
    BXClass* object = BXObject::staticClass();
    // Inside the lambda the name means the free function that takes the object first, not
    // MWClassDescription's member of the same name, which takes only a key.
    object->addMethod("isToManyKey:", BXFunction([](BXObject* self, BXString* key) { return isToManyKey(self, key); }));
    object->addMethod("addObject:toPropertyWithKey:", BXFunction([](BXObject* self, BXObject* value, BXString* key) {
        addObjectToPropertyWithKey(self, value, key);
    }));
    object->addMethod("removeObject:fromPropertyWithKey:", BXFunction([](BXObject* self, BXObject* value, BXString* key) {
        removeObjectFromPropertyWithKey(self, value, key);
    }));
    object->addMethod("addObject:toBothSidesOfRelationshipWithKey:",
                      BXFunction([](BXObject* self, BXObject* value, BXString* key) {
                          addObjectToBothSidesOfRelationshipWithKey(self, value, key);
                      }));
    object->addMethod("removeObject:fromBothSidesOfRelationshipWithKey:",
                      BXFunction([](BXObject* self, BXObject* value, BXString* key) {
                          removeObjectFromBothSidesOfRelationshipWithKey(self, value, key);
                      }));
    object->addMethod("clearProperties", BXFunction([](BXObject* self) { clearProperties(self); }));
    object->addMethod("willChange", BXFunction([](BXObject* self) { willChange(self); }));
    object->addMethod("willRead", BXFunction([](BXObject* self) { willRead(self); }));
    // Registered for all objects, so a call by name also works on values that are not enterprise
    // objects; the answer may be none when no description is registered for the class.
    object->addMethod("classDescription", BXFunction([](BXObject* self) { return classDescription(self); }));

    BXClass* description = MWClassDescription::staticClass();
    // The member is virtual, so this single entry on the base class runs the override of whichever
    // subclass the receiver belongs to. A subclass that overrides allPropertyKeys needs no entry
    // of its own.
    description->addMethod("allPropertyKeys", BXMethod(&MWClassDescription::allPropertyKeys));
}

// Qualifiers (MWQualifier.h), and the operator selectors on every value so that a call by name
// compares as a qualifier does, with a constant on the right.
void registerQualifiers() {
    BXClass* qualifier = MWQualifier::staticClass();
    // Class operations go through addClassMethod with an explicit selector and the classOperation
    // wrapper, because the functions behind them are static and have no instance to act on.
    qualifier->addClassMethod(BXSelectorFromString("qualifierWithQualifierFormat:"),
                              classOperation([](BXObject*, BXString* format) {
                                  return MWQualifier::qualifierWithQualifierFormat(format);
                              }));
    qualifier->addClassMethod(BXSelectorFromString("allQualifierOperators"),
                              classOperation([](BXObject*) { return MWQualifier::allQualifierOperators(); }));
    qualifier->addMethod("evaluateWithObject:", BXMethod(&MWQualifier::evaluateWithObject));
    // Added to the compound class and not to MWQualifier, as only qualifiers made of other
    // qualifiers have a list to answer.
    MWCompoundQualifier::staticClass()->addMethod("qualifiers", BXMethod(&MWCompoundQualifier::qualifiers));

    BXClass* object = BXObject::staticClass();
    // One entry is made for each operator kind. An operator left out of this list would still have
    // its enum value but no entry on BXObject from here, so a new kind that should be callable by
    // name has to be added.
    for (auto kind : {MWQualifierOperatorKind::Equal, MWQualifierOperatorKind::NotEqual, MWQualifierOperatorKind::LessThan,
                      MWQualifierOperatorKind::LessThanOrEqual, MWQualifierOperatorKind::GreaterThan,
                      MWQualifierOperatorKind::GreaterThanOrEqual, MWQualifierOperatorKind::Like,
                      MWQualifierOperatorKind::CaseInsensitiveLike}) {
        // The selector comes from the same mapping that turns a kind into a selector, so the table
        // entry cannot drift from it through a mistyped name. Kind and selector are then captured
        // by copy, because the entry lives on after this turn of the loop.
        BXSelector selector = MWSelectorForQualifierOperator(kind);
        object->addMethod(selector, BXFunction([kind, selector](BXObject* self, BXObject* other) {
            // The comparison answers a truth value, not a bool, and only True counts as a match.
            // NotEqual is therefore not computed by inverting Equal: each kind asks the comparison
            // directly, and if both come back as something other than True, both calls answer
            // false.
            return internal::MWCompareForQualifier(self, kind, selector, other, true) == MWTruthValue::True;
        }));
    }
    BXClass* array = BXArray::staticClass();
    array->addMethod("filteredArrayUsingQualifier:", BXFunction([](BXArray* self, MWQualifier* qualifier) {
        return filteredArrayUsingQualifier(self, qualifier);
    }));
    // The operator for a to-many key: the relationship holds the object.
    array->addMethod("doesContain:", BXFunction([](BXArray* self, BXObject* object) { return self->containsObject(object); }));
}

// Sort orderings (MWSortOrdering.h): the comparisons on every value and sorting on arrays.
void registerSortOrderings() {
    // Each direction has its own function and selector, so a caller picks the order by choosing
    // the selector and does not negate a result.
    BXClass* object = BXObject::staticClass();
    object->addMethod("compareAscending:", BXFunction([](BXObject* self, BXObject* other) { return compareAscending(self, other); }));
    object->addMethod("compareDescending:", BXFunction([](BXObject* self, BXObject* other) { return compareDescending(self, other); }));
    object->addMethod("compareCaseInsensitiveAscending:", BXFunction([](BXObject* self, BXObject* other) { return compareCaseInsensitiveAscending(self, other); }));
    object->addMethod("compareCaseInsensitiveDescending:", BXFunction([](BXObject* self, BXObject* other) { return compareCaseInsensitiveDescending(self, other); }));

    // This form answers an array and is open to every array, while the next one answers nothing
    // and changes its receiver, which is why it is registered on BXMutableArray.
    BXArray::staticClass()->addMethod("sortedArrayUsingKeyOrderArray:", BXFunction([](BXArray* self, BXArray* orderings) {
        return sortedArrayUsingKeyOrderArray(self, orderings);
    }));
    BXMutableArray::staticClass()->addMethod("sortUsingKeyOrderArray:", BXFunction([](BXMutableArray* self, BXArray* orderings) {
        sortUsingKeyOrderArray(self, orderings);
    }));
}

void registerFetchSpecifications() {
    using F = MWFetchSpecification;
    BXClass* specification = F::staticClass();
    // The order of the lambda's parameters must follow the parts of the selector: name, then
    // qualifier, then sort orderings. The runtime passes arguments by position, so exchanging two
    // of them here would break callers by name.
    specification->addClassMethod(BXSelectorFromString("fetchSpecificationWithEntityName:qualifier:sortOrderings:"),
                                  classOperation([](BXObject*, BXString* name, MWQualifier* qualifier, BXArray* orderings) {
                                      return F::fetchSpecificationWithEntityName(name, qualifier, orderings);
                                  }));
    specification->addMethod("fetchLimit", BXMethod(&F::fetchLimit));
    specification->addMethod("setFetchLimit:", BXMethod(&F::setFetchLimit));
    specification->addMethod("promptsAfterFetchLimit", BXMethod(&F::promptsAfterFetchLimit));
    specification->addMethod("setPromptsAfterFetchLimit:", BXMethod(&F::setPromptsAfterFetchLimit));
}

void registerCollectionOperations() {
    BXClass* cheapCopy = MWCheapCopyArray::staticClass();
    // The immutable and the mutable cheap-copy class each get an entry for `shallowCopy`, bound to
    // that class's own member function.
    cheapCopy->addMethod("initWithArray:", BXMethod(&MWCheapCopyArray::initWithArray));
    cheapCopy->addMethod("shallowCopy", BXMethod(&MWCheapCopyArray::shallowCopy));
    cheapCopy->addMethod("_mutableCopyFromSnapshot", BXMethod(&MWCheapCopyArray::_mutableCopyFromSnapshot));
    BXClass* cheapMutable = MWCheapCopyMutableArray::staticClass();
    cheapMutable->addMethod("shallowCopy", BXMethod(&MWCheapCopyMutableArray::shallowCopy));
    cheapMutable->addMethod("_setCopy:", BXMethod(&MWCheapCopyMutableArray::_setCopy));

    BXClass* array = BXArray::staticClass();
    array->addMethod("_objectInSortedArrayWithName:", BXFunction([](BXArray* self, BXString* name) {
                         // The name is dereferenced to get its characters, so a missing one is
                         // answered with none before the search. That differs from an empty name,
                         // which is searched for: an element without a name sorts as the empty
                         // name, yet asking with no name at all does not look for it.
                         return name ? internal::objectInSortedArrayWithName(self, name->view()) : nullptr;
                     }));
    // Order does not matter but the number of occurrences does: [a, b, a] against [a, a, b] is
    // true, [a, b] against [a, b, b] is false. An empty receiver with no argument is true, so the
    // argument needs no check here.
    array->addMethod("_containsIdenticalObjectsInArray:", BXFunction([](BXArray* self, BXArray* other) {
                         return internal::containsIdenticalObjectsInArray(self, other);
                     }));
    // With {a: 1, b: 2}, translating from [a, b] to [b, a] leaves {b: 1, a: 2}. The receiver is
    // changed in place and nothing is answered.
    BXMutableDictionary::staticClass()->addMethod(
        "translateFromKeys:toKeys:",
        BXFunction([](BXMutableDictionary* self, BXArray* fromKeys, BXArray* toKeys) { translateFromKeys(self, fromKeys, toKeys); }));

    BXClass* string = BXString::staticClass();
    // The path operations live on BXString because a relationship path is passed around as a plain
    // string; there is no path class to hold them.
    string->addMethod("relationshipPathIsMultiHop", BXFunction([](BXString* self) { return relationshipPathIsMultiHop(self); }));
    string->addMethod("firstComponentFromRelationshipPath",
                      BXFunction([](BXString* self) { return firstComponentFromRelationshipPath(self); }));
    string->addMethod("relationshipPathByDeletingLastComponent",
                      BXFunction([](BXString* self) { return relationshipPathByDeletingLastComponent(self); }));
}

void registerEditingContextOperations() {
    using EC = MWEditingContext;
    BXClass* context = EC::staticClass();
    // The selector and the member function have different names. Callers by name depend on the
    // string, so renaming the C++ function leaves them working while changing the string does not.
    context->addMethod("refaultObjects", BXMethod(&EC::refault));
    // Editing contexts observe the objects they hold.
    context->addMethod("objectWillChange:", BXMethod(&EC::objectWillChange));
}

}  // namespace

namespace internal {
// The operations that the Java binding tables mark byname (generated, MWControlBoundOperations.cpp).
void MWControlRegisterBoundOperations();
// What every object answers as a business object (MWEnterpriseObjectOperations.cpp).
void MWRegisterEnterpriseObjectOperations();
}  // namespace internal

extern "C" void MWControlInitialize() {
    static bool done = false;
    if (done) return;
    // Set before the work starts, so a nested call made during registration returns at once
    // instead of starting over. It also means that a registration step that raises is not tried
    // again by a later call.
    done = true;
    // Comes before everything else because the steps below add entries to Plinth's own classes,
    // such as BXObject, BXArray and BXString.
    PlinthInitialize();
    internal::MWInitGlobalRetainLock();
    registerClasses();
    registerKeyValueCoding();
    registerObjectGraphOperations();
    registerIdentifierOperations();
    registerQualifiers();
    registerSortOrderings();
    registerFetchSpecifications();
    registerCollectionOperations();
    registerEditingContextOperations();
    internal::MWRegisterEnterpriseObjectOperations();
    BXRegisterCodingClass<MWCustomObject>(1);
    // These classes are not listed in registerClasses and add their entries through a function of
    // their own. A new class of this kind needs its call added here, or its by-name operations
    // will not be registered by this pass.
    MWUndoManager::registerOperations();
    MWDataSource::registerOperations();
    MWDelayedObserver::registerOperations();
    MWKeyValueArchiver::registerOperations();
    MWKeyValueUnarchiver::registerOperations();
    internal::MWControlRegisterBoundOperations();
}

// The only code of the library that runs at load time.
__attribute__((constructor)) static void MWControlLoad() { MWControlInitialize(); }

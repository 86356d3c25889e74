// MWEditingContextStore.cpp - an editing context as an object store: for itself, through its
// parent store, and for the contexts nested in it.
//
// A request about this context (`editingContext == this`) goes to the parent store once the
// registry has no answer. A request from a nested context is answered from this context's own
// objects: the nested context gets objects of its own under the same identifiers, faults that
// copy this context's values when they fire, so that it sees this context's unsaved changes and
// changes nothing here until it saves.
#include "control/MWEditingContext.h"

#include "control/MWCheapCopyArray.h"
#include "control/MWClassDescription.h"
#include "control/MWEnterpriseObject.h"
#include "control/MWFault.h"
#include "control/MWFetchSpecification.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWObserverCenter.h"
#include "control/MWRelationshipManipulation.h"
#include "control/internal/MWObjectSet.h"
#include "control/internal/MWObjectSnapshots.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"

// The object this context holds for `globalID`, loaded; raises when there is none.
namespace {

Ref<BXObject> loadedObject(MWEditingContext* context, MWGlobalID* globalID) {
    // The call without a context asks on this context's own behalf, so an object it does not hold
    // yet is requested from the parent store.
    Ref<BXObject> object = context->faultForGlobalID(globalID);
    if (!object)
        BXException::raise(BXInvalidArgumentException, "editing context 0x%x has no object for %@", context, globalID);
    // Fires the fault, so that callers copy real values and not those of an empty object.
    willRead(object);
    return object;
}

}  // namespace

// The class description makes the object if it can; otherwise one of the original's class is
// allocated and, if it is an enterprise object, initialised for the asking context. The caller
// still has to record it.
Ref<BXObject> MWEditingContext::objectLike(BXObject* original, MWGlobalID* globalID, MWEditingContext* editingContext) {
    Ref<MWClassDescription> description = classDescription(original);
    Ref<BXObject> object = description ? description->createInstanceWithEditingContext(editingContext, globalID) : nullptr;
    if (object) return object;
    object = original->classObject()->alloc();
    if (auto eo = BXCast<MWEnterpriseObject>(object))
        if (eo->initWithEditingContext(editingContext, description, globalID) != eo)
            BXException::raise(BXInternalInconsistencyException, "an object of class \"%s\" initialised as another object",
                               original->className());
    return object;
}

Ref<BXObject> MWEditingContext::faultForGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) {
    if (!editingContext) editingContext = this;
    // The asking context's registry comes first, so that it goes on using one object for an
    // identifier.
    if (BXObject* held = editingContext->objectForGlobalID(globalID)) return Ref<BXObject>(held);
    if (editingContext == this) return parent()->faultForGlobalID(globalID, this);
    // Example: context C is nested in B, whose parent is store S. C passes the request to B, which
    // looks in C's registry, then finds its own object or asks S for it, and only then makes one
    // for C. If B gets none, C gets none.
    Ref<BXObject> original = faultForGlobalID(globalID, this);
    if (!original) return nullptr;
    Ref<BXObject> object = objectLike(original, globalID, editingContext);
    // Made a fault before it is recorded, so the registry never holds an unfilled object that
    // looks loaded. The handler is given the asking context, not this one.
    MWFault::makeObjectIntoFault(object, make<MWGlobalIDFaultHandler>()->initWithGlobalID(globalID, editingContext));
    editingContext->recordObject(object, globalID);
    return object;
}

Ref<BXArray> MWEditingContext::arrayFaultWithSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                                           MWEditingContext* editingContext) {
    if (!editingContext || editingContext == this)
        return parent()->arrayFaultWithSourceGlobalID(globalID, relationshipName, this);
    // Arrays are not registered, so each such request makes a new fault.
    auto array = make<MWCheapCopyMutableArray>();
    MWFault::makeObjectIntoFault(array, make<MWArrayFaultHandler>()->initWithSourceGlobalID(globalID, relationshipName,
                                                                                           editingContext));
    return array;
}

void MWEditingContext::initializeObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) {
    if (!editingContext || editingContext == this) {
        parent()->initializeObject(object, globalID, this);
        return;
    }
    // Loads this context's own object first, which may reach up to the parent store, then copies
    // it across. The guard keeps the filling of the nested object from being announced as a
    // change.
    Ref<BXObject> original = loadedObject(this, globalID);
    MWObserverSuppressionGuard suppressed;
    internal::MWCopyProperties(original, this, object, editingContext);
}

Ref<BXArray> MWEditingContext::objectsForSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                                       MWEditingContext* editingContext) {
    if (!editingContext || editingContext == this)
        return parent()->objectsForSourceGlobalID(globalID, relationshipName, this);
    Ref<BXObject> source = loadedObject(this, globalID);
    BXArray::Storage objects;
    // Each destination is translated through its identifier, so the nested context gets its own
    // objects and not the ones held here. Destinations without an identifier are left out.
    for (BXObject* destination : BXEach<>(BXCast<BXArray>(valueForKey(source, relationshipName))))
        if (MWGlobalID* id = globalIDForObject(destination))
            if (Ref<BXObject> mine = editingContext->faultForGlobalID(id)) objects.push_back(std::move(mine));
    return make<BXArray>(std::move(objects));
}

Ref<BXArray> MWEditingContext::objectsWithFetchSpecification(MWFetchSpecification* fetchSpecification,
                                                            MWEditingContext* editingContext) {
    if (!editingContext || editingContext == this) {
        if (Ref<BXObject> delegate = _delegate.load()) {
            BXSelector should = BXSelectorFromString("editingContext:shouldFetchObjectsDescribedByFetchSpecification:");
            // An array from the delegate, even an empty one, replaces the fetch; with another
            // answer the parent store is asked.
            if (delegate->respondsToSelector(should))
                if (auto answer = BXCast<BXArray>(delegate->performSelector(should, {this, fetchSpecification})))
                    return Ref<BXArray>(answer);
        }
        return parent()->objectsWithFetchSpecification(fetchSpecification, this);
    }
    BXArray::Storage objects;
    // Fetching on this context's own behalf puts the question to its delegate for nested contexts
    // as well. The results are then exchanged for the nested context's objects.
    for (BXObject* mine : BXEach<>(objectsWithFetchSpecification(fetchSpecification, this)))
        if (MWGlobalID* id = globalIDForObject(mine))
            if (Ref<BXObject> theirs = editingContext->faultForGlobalID(id)) objects.push_back(std::move(theirs));
    return make<BXArray>(std::move(objects));
}

void MWEditingContext::refaultObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) {
    if (!editingContext || editingContext == this) {
        parent()->refaultObject(object, globalID, this);
        return;
    }
    // A fault is already waiting to load, so there is nothing to clear.
    if (MWFault::isFault(object)) return;
    MWObserverSuppressionGuard suppressed;
    // The old values are dropped before the object becomes a fault again, with observers
    // suppressed so that this is no change.
    clearProperties(object);
    MWFault::makeObjectIntoFault(object, make<MWGlobalIDFaultHandler>()->initWithGlobalID(globalID, editingContext));
}

void MWEditingContext::saveChangesInEditingContext(MWEditingContext* editingContext) {
    if (!editingContext || editingContext == this)
        BXException::raise(BXInvalidArgumentException, "an editing context saves only the contexts nested in it");
    // Inserted objects first, all of them, so that relationships between them find each other.
    std::vector<std::pair<Ref<BXObject>, Ref<BXObject>>> inserted;
    for (BXObject* theirs : BXEach<>(editingContext->insertedObjects())) {
        MWGlobalID* globalID = editingContext->globalIDForObject(theirs);
        Ref<BXObject> mine = objectLike(theirs, globalID, this);
        recordObject(mine, globalID);
        // Counts as inserted here too, so this context's own save passes it on to its parent.
        _inserted->add(mine);
        inserted.emplace_back(theirs, mine);
    }
    for (const auto& [theirs, mine] : inserted) {
        MWObserverSuppressionGuard suppressed;
        internal::MWCopyProperties(theirs, editingContext, mine, this);
    }
    for (BXObject* theirs : BXEach<>(editingContext->updatedObjects())) {
        Ref<BXObject> mine = loadedObject(this, editingContext->globalIDForObject(theirs));
        // The change is announced by hand while `mine` still has its old values, because the guard
        // then silences the writes of the copy.
        objectWillChange(mine);
        MWObserverSuppressionGuard suppressed;
        internal::MWCopyProperties(theirs, editingContext, mine, this);
    }
    // Deletes come after the inserted and updated values are in place. An object this context does
    // not hold is skipped.
    for (BXObject* theirs : BXEach<>(editingContext->deletedObjects()))
        if (BXObject* mine = objectForGlobalID(editingContext->globalIDForObject(theirs))) deleteObject(mine);
    // Turns all this into pending changes of this context; its parent hears of them when this
    // context saves.
    processRecentChanges();
}

void MWEditingContext::lockObjectWithGlobalID(MWGlobalID* globalID, MWEditingContext*) {
    // Asks in this context's name, so a lock requested in a nested context climbs one level at a
    // time.
    parent()->lockObjectWithGlobalID(globalID, this);
}

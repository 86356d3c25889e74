// MWFault.cpp - objects that stand for data not loaded yet, and load it on first use.
#include "control/MWFault.h"

#include "control/MWEditingContext.h"
#include "control/MWGlobalID.h"
#include "control/MWRequestConcreteImplementation.h"
#include "control/internal/MWCachedCast.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXScopeExit.h"
#include "plinth/BXString.h"

BX_DEFINE_CLASS(MWFaultHandler, BXObject)
BX_DEFINE_CLASS(MWGlobalIDFaultHandler, MWFaultHandler)
BX_DEFINE_CLASS(MWArrayFaultHandler, MWGlobalIDFaultHandler)

// ---------------------------------------------------------------------------------------------
// MWFaultHandler

MWFaultHandler::~MWFaultHandler() { unlinkFromBatchList(); }

// The base cannot fill an object; each kind of handler that is fired has to override this.
void MWFaultHandler::completeInitializationOfObject(BXObject*) {
    internal::MWRequestConcreteImplementation(this, "completeInitializationOfObject:", MWFaultHandler::staticClass());
}

// The handler leaves its batch list before loading starts, so that it is no longer found there as
// one still to be loaded. clearFault unlinks as well, for faults that are cleared without being
// fired.
void MWFaultHandler::faultWillFire(BXObject*) { unlinkFromBatchList(); }

Ref<BXString> MWFaultHandler::descriptionForObject(const BXObject* object) const {
    return BXString::stringWithFormat("<%s(0x%x) Fault>", object->className(), object);
}

// Counts only the references beyond the first, so true means there was no extra one left to give
// up. Starting from 2, three calls answer false, false and true, and the count stays at 0.
bool MWFaultHandler::decrementExtraRefCountWasZero() noexcept {
    if (_extraRefCount == 0) return true;
    --_extraRefCount;
    return false;
}

// Inserts this handler directly behind `previous`: B linked after A in A-C gives A-B-C. Unlinking
// first keeps a handler in one list at most, and a null `previous` leaves it in none. The links
// own nothing, which is why the destructor unlinks too.
void MWFaultHandler::linkAfter(MWFaultHandler* previous) noexcept {
    unlinkFromBatchList();
    if (!previous) return;
    _previous = previous;
    _next = previous->_next;
    if (_next) _next->_previous = this;
    previous->_next = this;
}

// Joins the two neighbours and clears both links, so calling it again, or on a handler in no list,
// changes nothing.
void MWFaultHandler::unlinkFromBatchList() noexcept {
    if (_previous) _previous->_next = _next;
    if (_next) _next->_previous = _previous;
    _previous = _next = nullptr;
}

// ---------------------------------------------------------------------------------------------
// MWFault

MWFaultable::~MWFaultable() = default;

namespace {

// Every use of a fault, and every fire, asks for the object's handler.
MWFaultable* slotOf(const BXObject* object) noexcept {
    // One cache per thread needs no locking. The cast gives null for an object whose class cannot
    // be a fault.
    constinit thread_local internal::MWCachedCast<MWFaultable> cast;
    return cast(object);
}

}  // namespace

bool MWFault::isFault(const BXObject* object) noexcept { return handlerForFault(object) != nullptr; }

// Null stands for three cases alike: no object, an object that cannot be a fault, and one that is
// not a fault now. The handler is borrowed from the object's slot, so a caller that may clear the
// fault has to retain it, as fire does.
MWFaultHandler* MWFault::handlerForFault(const BXObject* object) noexcept {
    MWFaultable* slot = object ? slotOf(object) : nullptr;
    return slot ? slot->_faultHandler.get() : nullptr;
}

void MWFault::makeObjectIntoFault(BXObject* object, MWFaultHandler* handler) {
    if (!object || !handler)
        BXException::raise(BXInvalidArgumentException, "making a fault needs an object and a fault handler");
    MWFaultable* slot = slotOf(object);
    if (!slot)
        BXException::raise(BXInvalidArgumentException, "an object of class \"%s\" cannot be a fault", object->className());
    if (slot->_faultHandler) BXException::raise(BXInvalidArgumentException, "object 0x%x is a fault already", object);
    // All checks are done by now, so a refused call changes neither object nor handler. The
    // handler is in place before faultStateChanged(true), so the object is already a fault when it
    // is told.
    handler->_targetClass = object->classObject();
    slot->_faultHandler = handler;
    slot->faultStateChanged(true);
}

void MWFault::clearFault(BXObject* object) {
    MWFaultable* slot = object ? slotOf(object) : nullptr;
    if (!slot || !slot->_faultHandler) return;
    // The handler may be the last owner of whatever it loads from; it lives to the end of the
    // operation that cleared it.
    Ref<MWFaultHandler> handler = std::move(slot->_faultHandler);
    handler->unlinkFromBatchList();
    slot->faultStateChanged(false);
}

// Loads the object through its handler, and does nothing for an object that is not a fault. The
// handler itself must clear the fault while completing the object; fire only restores it after a
// failure.
void MWFault::fire(BXObject* object) {
    MWFaultHandler* found = handlerForFault(object);
    if (!found) return;
    // Reached when the object is used while its handler is loading and has not yet cleared the
    // fault. Without this check the load would start itself again without end.
    if (found->_firing)
        BXException::raise(BXInternalInconsistencyException, "fault 0x%x of class \"%s\" was used while it was being loaded",
                           object, object->className());
    // Loading runs code that may release the object, and clearing the fault takes the handler out
    // of its slot. These references keep both alive until fire returns.
    Ref<BXObject> keepObject(object);
    Ref<MWFaultHandler> handler(found);
    handler->_firing = true;
    // Also lowered after a failure; otherwise the next use would be reported as a use during
    // loading instead of trying again.
    BXScopeExit fired([&handler] { handler->_firing = false; });
    handler->faultWillFire(object);
    try {
        handler->completeInitializationOfObject(object);
    } catch (...) {
        // An object its handler could not fill stays a fault, so that every later use raises
        // again instead of reading what was left unloaded.
        if (MWFaultable* slot = slotOf(object); slot && !slot->_faultHandler) {
            // Needed only when the handler had cleared the fault before failing; if the slot is
            // still filled there is nothing to restore. The handler does not rejoin its batch
            // list.
            slot->_faultHandler = handler;
            slot->faultStateChanged(true);
        }
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// Handlers that load through an editing context

MWGlobalIDFaultHandler* MWGlobalIDFaultHandler::initWithGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) {
    if (!globalID || !editingContext)
        BXException::raise(BXInvalidArgumentException, "a fault handler needs a global identifier and an editing context");
    _globalID = globalID;
    // Held weakly: a fault does not keep its editing context alive, so each load has to check that
    // the context still exists.
    _editingContext = editingContext;
    return this;
}

Ref<MWEditingContext> MWGlobalIDFaultHandler::editingContext() const { return _editingContext.load(); }

// The returned reference owns the context, so it cannot go away in the middle of the load.
Ref<MWEditingContext> MWGlobalIDFaultHandler::requireEditingContext(const BXObject* fault) const {
    Ref<MWEditingContext> context = _editingContext.load();
    if (!context)
        BXException::raise(BXInternalInconsistencyException,
                           "fault 0x%x for %@ cannot be loaded: its editing context has gone", fault, _globalID);
    return context;
}

void MWGlobalIDFaultHandler::completeInitializationOfObject(BXObject* object) {
    Ref<MWEditingContext> context = requireEditingContext(object);
    // The fault is cleared before the object is filled, because writing properties calls willRead,
    // which on an object still a fault would fire it again and raise. If initializeObject fails,
    // fire puts the handler back.
    MWFault::clearFault(object);
    context->initializeObject(object, _globalID, context);
}

Ref<BXString> MWGlobalIDFaultHandler::descriptionForObject(const BXObject* object) const {
    return BXString::stringWithFormat("<%s(0x%x) Fault %@>", object->className(), object, _globalID);
}

MWArrayFaultHandler* MWArrayFaultHandler::initWithSourceGlobalID(MWGlobalID* sourceGlobalID, BXString* relationshipName,
                                                                MWEditingContext* editingContext) {
    if (!relationshipName) BXException::raise(BXInvalidArgumentException, "an array fault needs a relationship name");
    initWithGlobalID(sourceGlobalID, editingContext);
    _relationshipName = relationshipName;
    return this;
}

void MWArrayFaultHandler::completeInitializationOfObject(BXObject* object) {
    auto array = BXCast<BXMutableArray>(object);
    if (!array)
        BXException::raise(BXInternalInconsistencyException, "array fault 0x%x of class \"%s\" is not a mutable array",
                           object, object->className());
    Ref<MWEditingContext> context = requireEditingContext(object);
    // The objects are fetched while the array is still a fault, so a failed fetch leaves it
    // untouched. The fault must be cleared before setArray, so that the array is filled as an
    // ordinary one.
    Ref<BXArray> objects = context->objectsForSourceGlobalID(globalID(), _relationshipName, context);
    MWFault::clearFault(object);
    array->setArray(objects);
}

Ref<BXString> MWArrayFaultHandler::descriptionForObject(const BXObject* object) const {
    return BXString::stringWithFormat("<ArrayFault(0x%x) source: %@ relationship: %@ >", object, globalID(),
                                      _relationshipName);
}

// MWAccessFaultHandlers.cpp - the database context's fault handlers.
#include "database/MWAccessFaultHandlers.h"

#include "database/MWDatabaseContext.h"

#include "control/MWEditingContext.h"
#include "control/MWGlobalID.h"
#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXScopeExit.h"
#include "plinth/BXString.h"

// Turns a fault into its real object when it fires, through the database context for a to-one
// fault and through the editing context for an array fault. An init method gives the handler its
// identifiers and contexts; completeInitializationOfObject later takes strong references to the
// weakly held contexts and loads with them. If a context it needs has gone, it raises before the
// object is touched.
BX_DEFINE_CLASS(MWAccessGenericFaultHandler, MWFaultHandler)
BX_DEFINE_CLASS(MWAccessFaultHandler, MWAccessGenericFaultHandler)
BX_DEFINE_CLASS(MWAccessArrayFaultHandler, MWAccessGenericFaultHandler)

Ref<MWDatabaseContext> MWAccessGenericFaultHandler::databaseContext() const { return _databaseContext.load(); }

// The strong reference keeps the context alive while the caller works with it, so load it once and
// test that result.
Ref<MWEditingContext> MWAccessGenericFaultHandler::editingContext() const { return _editingContext.load(); }

void MWAccessGenericFaultHandler::setContexts(MWDatabaseContext* databaseContext, MWEditingContext* editingContext) {
    _databaseContext = databaseContext;
    _editingContext = editingContext;
}

MWAccessFaultHandler* MWAccessFaultHandler::initWithGlobalID(MWGlobalID* globalID, MWDatabaseContext* databaseContext,
                                                             MWEditingContext* editingContext) {
    if (!globalID) BXException::raise(BXInvalidArgumentException, "a fault needs a global identifier");
    _globalID = globalID;
    setContexts(databaseContext, editingContext);
    return this;
}

void MWAccessFaultHandler::completeInitializationOfObject(BXObject* object) {
    Ref<MWDatabaseContext> databaseContext = this->databaseContext();
    Ref<MWEditingContext> editingContext = this->editingContext();
    if (!databaseContext || !editingContext)
        BXException::raise(BXInternalInconsistencyException,
                           "fault 0x%x for %@ cannot be loaded: its database context or editing context has gone", object,
                           _globalID);
    // Set up only after the check above, so a fault whose contexts have gone keeps its place in
    // the batch list. From here on the handler leaves the list both when _fireFault returns and
    // when it raises.
    BXScopeExit leave([this]() noexcept { unlinkFromBatchList(); });
    databaseContext->_fireFault(object, this, editingContext);
}

Ref<BXString> MWAccessFaultHandler::descriptionForObject(const BXObject* object) const {
    return BXString::stringWithFormat("<%s(0x%x) Fault %@>", targetClass() ? targetClass()->name() : object->className(),
                                      object, _globalID);
}

MWAccessArrayFaultHandler* MWAccessArrayFaultHandler::initWithSourceGlobalID(MWGlobalID* sourceGlobalID,
                                                                             BXString* relationshipName,
                                                                             MWDatabaseContext* databaseContext,
                                                                             MWEditingContext* editingContext) {
    if (!sourceGlobalID || !relationshipName)
        BXException::raise(BXInvalidArgumentException, "an array fault needs a source identifier and a relationship name");
    _sourceGlobalID = sourceGlobalID;
    _relationshipName = relationshipName;
    setContexts(databaseContext, editingContext);
    return this;
}

// Asks only for the editing context itself. An object that is not a BXMutableArray raises just as
// a missing context does.
void MWAccessArrayFaultHandler::completeInitializationOfObject(BXObject* object) {
    auto array = BXCast<BXMutableArray>(object);
    Ref<MWEditingContext> context = editingContext();
    if (!array || !context)
        BXException::raise(BXInternalInconsistencyException,
                           "array fault 0x%x for %@ relationship \"%@\" cannot be loaded: its editing context has gone",
                           object, _sourceGlobalID, _relationshipName);
    // Fetched while the object is still a fault: if this raises, the fault has not been cleared.
    Ref<BXArray> objects = context->objectsForSourceGlobalID(_sourceGlobalID, _relationshipName, context);
    // Comes before setArray so that the array is no longer a fault when it is filled. The lines
    // from here on use locals, not the handler's members.
    MWFault::clearFault(object);
    array->setArray(objects);
}

Ref<BXString> MWAccessArrayFaultHandler::descriptionForObject(const BXObject* object) const {
    return BXString::stringWithFormat("<ArrayFault(0x%x) source: %@ relationship: %@ >", object, _sourceGlobalID,
                                      _relationshipName);
}

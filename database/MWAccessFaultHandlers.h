// MWAccessFaultHandlers.h - the handlers of the faults a database context makes.
//
// `MWAccessGenericFaultHandler` adds to the control layer's handler (control/MWFault.h) the
// context's fault generation when the handler joined a batch list: the context raises its
// generation after every select, so the faults made while the rows of one fetch became objects
// share one. `MWAccessFaultHandler` stands for a to-one fault: firing reaches the database
// context directly, which fills it from its snapshot without a query, or loads up to the entity's
// `maxNumberOfInstancesToBatchFetch` unfired faults of one generation and editing context with
// one query (after filling the result cache of an entity that caches its objects, which fills
// the fault too); a row that does not exist raises and leaves the object a fault.
// `MWAccessArrayFaultHandler` stands for a to-many array fault: firing asks its
// editing context for the destination objects (`objectsForSourceGlobalID:relationshipName:editingContext:`,
// which reaches the database context), and the context then loads up to the relationship's
// `numberOfToManyFaultsToBatchFetch` unfired faults of one generation, relationship and editing
// context with one query. The context keeps its unfired handlers in one batch list per entity
// (to-one) and per destination entity (to-many); a handler leaves it when its fault fires, is cleared or goes away.
//
// A handler holds its contexts weakly: a fault that outlives its editing context raises
// BXInternalInconsistencyException when it fires and stays a fault.
#ifndef DATABASE_MWACCESSFAULTHANDLERS_H
#define DATABASE_MWACCESSFAULTHANDLERS_H

#include "control/MWFault.h"
#include "access/MWAccessExport.h"

class MWDatabaseContext;

class MWACCESS_EXPORT MWAccessGenericFaultHandler : public MWFaultHandler {
    BX_CLASS(MWAccessGenericFaultHandler, MWFaultHandler)

    MWAccessGenericFaultHandler() = default;

    using MWFaultHandler::linkAfter;
    // Joins the list after `previous`, stamped with the generation.
    void linkAfter(MWFaultHandler* previous, unsigned generation) noexcept {
        _generation = generation;
        linkAfter(previous);
    }
    unsigned generation() const noexcept { return _generation; }

    // None once they have gone.
    Ref<MWDatabaseContext> databaseContext() const;
    Ref<MWEditingContext> editingContext() const;

protected:
    void setContexts(MWDatabaseContext* databaseContext, MWEditingContext* editingContext);

private:
    unsigned _generation = 0;
    BXWeak<MWDatabaseContext> _databaseContext;
    BXWeak<MWEditingContext> _editingContext;
};

class MWACCESS_EXPORT MWAccessFaultHandler : public MWAccessGenericFaultHandler {
    BX_CLASS(MWAccessFaultHandler, MWAccessGenericFaultHandler)

    MWAccessFaultHandler() = default;
    MWAccessFaultHandler* initWithGlobalID(MWGlobalID* globalID, MWDatabaseContext* databaseContext,
                                           MWEditingContext* editingContext);

    MWGlobalID* globalID() const noexcept { return _globalID.get(); }

    // Stays in its batch list until it has loaded, so that the load finds its neighbours.
    void faultWillFire(BXObject*) override {}
    void completeInitializationOfObject(BXObject* object) override;
    // "<Employee(0x...) Fault Employee(7)>"
    Ref<BXString> descriptionForObject(const BXObject* object) const override;

private:
    Ref<MWGlobalID> _globalID;
};

class MWACCESS_EXPORT MWAccessArrayFaultHandler : public MWAccessGenericFaultHandler {
    BX_CLASS(MWAccessArrayFaultHandler, MWAccessGenericFaultHandler)

    MWAccessArrayFaultHandler() = default;
    MWAccessArrayFaultHandler* initWithSourceGlobalID(MWGlobalID* sourceGlobalID, BXString* relationshipName,
                                                      MWDatabaseContext* databaseContext, MWEditingContext* editingContext);

    MWGlobalID* sourceGlobalID() const noexcept { return _sourceGlobalID.get(); }
    BXString* relationshipName() const noexcept { return _relationshipName.get(); }

    void completeInitializationOfObject(BXObject* object) override;
    // "<ArrayFault(0x...) source: Department(7) relationship: employees >"
    Ref<BXString> descriptionForObject(const BXObject* object) const override;

private:
    Ref<MWGlobalID> _sourceGlobalID;
    Ref<BXString> _relationshipName;
};

#endif

// MWAdaptorOperation.h - one row-level change for an adaptor channel.
//
// Saving turns each changed object into adaptor operations (lock, insert, update or delete a row
// of the entity's table, or run a stored procedure), sorts them with `compareAdaptorOperation`
// and hands the array to MWAdaptorChannel::performAdaptorOperations, which performs them in
// order. An operation that fails keeps its exception, so that a failure can be traced to the row
// that caused it.
//
// What each operator uses:
//
//   MWAdaptorLockOperator             entity, qualifier, changed values (the snapshot to compare
//                                     against) and attributes (none: the primary key)
//   MWAdaptorInsertOperator           entity, changed values (the row)
//   MWAdaptorUpdateOperator           entity, qualifier, changed values (the new values)
//   MWAdaptorDeleteOperator           entity, qualifier
//   MWAdaptorStoredProcedureOperator  stored procedure, changed values (the argument values)
#ifndef ADAPTOR_MWADAPTOROPERATION_H
#define ADAPTOR_MWADAPTOROPERATION_H

#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"

#include <cstdint>

class MWEntity;
class MWQualifier;
class MWStoredProcedure;

// What an adaptor operation does; the values order operations of one table (locks first).
enum MWAdaptorOperator : int32_t {
    MWAdaptorLockOperator = 0,
    MWAdaptorInsertOperator = 1,
    MWAdaptorUpdateOperator = 2,
    MWAdaptorDeleteOperator = 3,
    MWAdaptorStoredProcedureOperator = 4,
};

class MWACCESS_EXPORT MWAdaptorOperation : public BXObject {
    BX_CLASS(MWAdaptorOperation, BXObject)

    MWAdaptorOperation();
    ~MWAdaptorOperation() override;
    // Keeps the entity; the operator is a lock until set, everything else none.
    MWAdaptorOperation* initWithEntity(MWEntity* entity);

    // The operator; any 32-bit value may be stored, but only the five above can be performed.
    int32_t adaptorOperator() const { return _adaptorOperator; }
    void setAdaptorOperator(int32_t adaptorOperator) { _adaptorOperator = adaptorOperator; }
    MWEntity* entity() const { return _entity.get(); }
    MWQualifier* qualifier() const { return _qualifier.get(); }
    void setQualifier(MWQualifier* qualifier);
    BXDictionary* changedValues() const { return _changedValues.get(); }
    void setChangedValues(BXDictionary* changedValues);
    BXArray* attributes() const { return _attributes.get(); }
    void setAttributes(BXArray* attributes);
    MWStoredProcedure* storedProcedure() const { return _storedProcedure.get(); }
    void setStoredProcedure(MWStoredProcedure* storedProcedure);
    // The exception that stopped this operation, or none.
    BXException* exception() const { return _exception.get(); }
    void setException(BXException* exception);

    // The property-list text of a dictionary of "_adaptorOperator" (the operator's name for 0 to
    // 3, "<unrecognized value>" for any other), "_entity" (the entity's name), "_qualifier",
    // "_changedValues" and "_exception", each present when set. Attributes and the stored
    // procedure are left out.
    Ref<BXString> description() const override;

    // By entity name, then by operator as an unsigned number: -1, 0 or 1. Sorting by it groups
    // operations by table, and within a table puts locks, inserts, updates, deletes and stored
    // procedures in that order. An operation without entity sorts before one with an entity.
    BXComparisonResult compareAdaptorOperation(const MWAdaptorOperation* other) const;

private:
    int32_t _adaptorOperator = MWAdaptorLockOperator;
    Ref<MWEntity> _entity;
    Ref<MWQualifier> _qualifier;
    Ref<BXDictionary> _changedValues;
    Ref<BXArray> _attributes;
    Ref<MWStoredProcedure> _storedProcedure;
    Ref<BXException> _exception;
};

#endif

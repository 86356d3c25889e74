// MWAdaptorOperation.cpp - one row-level change for an adaptor channel.
#include "adaptor/MWAdaptorOperation.h"

#include "model/MWEntity.h"
#include "model/MWStoredProcedure.h"

#include "control/MWQualifier.h"

// Carries one row change as plain state: an entity, an operator and whatever that operator needs,
// each set separately and not checked here. The comparison orders operations by entity name and
// then by operator, which lets a batch be sorted by table. The description turns the same state
// into text for a reader and plays no part in the ordering.
BX_DEFINE_CLASS(MWAdaptorOperation, BXObject)

MWAdaptorOperation::MWAdaptorOperation() = default;
MWAdaptorOperation::~MWAdaptorOperation() = default;

MWAdaptorOperation* MWAdaptorOperation::initWithEntity(MWEntity* entity) {
    _entity = entity;
    return this;
}

void MWAdaptorOperation::setQualifier(MWQualifier* qualifier) { _qualifier = qualifier; }
void MWAdaptorOperation::setChangedValues(BXDictionary* changedValues) { _changedValues = changedValues; }
void MWAdaptorOperation::setAttributes(BXArray* attributes) { _attributes = attributes; }
void MWAdaptorOperation::setStoredProcedure(MWStoredProcedure* storedProcedure) { _storedProcedure = storedProcedure; }
void MWAdaptorOperation::setException(BXException* exception) { _exception = exception; }

namespace {

// The description names the four row operators only; a stored-procedure operation, like any
// other value, reads as unrecognized there.
const char* operatorName(int32_t adaptorOperator) {
    switch (adaptorOperator) {
    case MWAdaptorLockOperator: return "MWAdaptorLockOperator";
    case MWAdaptorInsertOperator: return "MWAdaptorInsertOperator";
    case MWAdaptorUpdateOperator: return "MWAdaptorUpdateOperator";
    case MWAdaptorDeleteOperator: return "MWAdaptorDeleteOperator";
    default: return "<unrecognized value>";
    }
}

}  // namespace

// Collects the set fields in a dictionary and answers that dictionary's own description. An entity
// that has no name is left out, just like a missing entity.
Ref<BXString> MWAdaptorOperation::description() const {
    auto fields = make<BXMutableDictionary>();
    fields->setObject(BXString::stringWithUTF8String(operatorName(_adaptorOperator)), "_adaptorOperator");
    if (_entity && _entity->name()) fields->setObject(_entity->name(), "_entity");
    if (_qualifier) fields->setObject(_qualifier->description(), "_qualifier");
    if (_changedValues) fields->setObject(_changedValues, "_changedValues");
    if (_exception) fields->setObject(_exception, "_exception");
    return fields->description();
}

BXComparisonResult MWAdaptorOperation::compareAdaptorOperation(const MWAdaptorOperation* other) const {
    BXString* name = _entity ? _entity->name() : nullptr;
    BXString* otherName = other && other->_entity ? other->_entity->name() : nullptr;
    // Identical pointers, two missing names included, skip the text comparison and go straight to
    // the operators. Past this test at most one name is null, so the two checks below leave both
    // non-null for compare.
    if (name != otherName) {
        if (!name) return BXOrderedAscending;
        if (!otherName) return BXOrderedDescending;
        if (BXComparisonResult byName = name->compare(otherName); byName != BXOrderedSame) return byName;
    }
    // Unsigned comparison puts negative operators last: -1 becomes 4294967295 and sorts after the
    // stored-procedure operator, 4. A null other counts as having no entity and operator 0, so it
    // ties with a lock that has no entity.
    uint32_t mine = static_cast<uint32_t>(_adaptorOperator);
    uint32_t theirs = other ? static_cast<uint32_t>(other->_adaptorOperator) : 0;
    if (mine < theirs) return BXOrderedAscending;
    return mine > theirs ? BXOrderedDescending : BXOrderedSame;
}

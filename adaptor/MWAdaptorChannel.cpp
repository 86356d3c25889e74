// MWAdaptorChannel.cpp - the channel's link to its context, its must-implement operations, rows and delegate.
//
// The shared row operations (single-row update and delete, locking, batches of adaptor
// operations) are in MWAdaptorChannelOperations.cpp.
#include "adaptor/MWAdaptorChannel.h"

#include "adaptor/MWAdaptorContext.h"
#include "adaptor/internal/MWAdaptorRowLayout.h"

#include "model/MWModel.h"
#include "model/internal/MWDelegateBits.h"

#include "control/MWRequestConcreteImplementation.h"

// Ties a channel to its context for the channel's lifetime and supplies the base behaviour that
// concrete channels inherit. Initialising registers the channel with the context and destruction
// unregisters it. Operations that need a real database raise through one shared helper, while the
// catalogue operations and the new-row key have defaults that answer none or do nothing. Fetched
// values become rows through a row layout that both row methods share and replace when a different
// attribute array arrives. Setting a delegate reduces it to a bit mask, which the header's inline
// tests read before a delegate operation is sent.
BX_DEFINE_CLASS(MWAdaptorChannel, BXObject)

namespace {

// Pairs each selector with the bit that records it. For example, a delegate implementing just the
// will-fetch-row and did-fetch-row operations gets bits 4 and 5, a mask of 48. An operation
// missing from this table would never have its bit set, so the channel would treat every delegate
// as not implementing it.
constexpr internal::MWDelegateOperation delegateOperations[] = {
    {"adaptorChannel:willPerformOperations:", MWAdaptorChannelDelegateWillPerformOperations},
    {"adaptorChannel:didPerformOperations:exception:", MWAdaptorChannelDelegateDidPerformOperations},
    {"adaptorChannel:shouldSelectAttributes:fetchSpecification:lock:entity:", MWAdaptorChannelDelegateShouldSelectAttributes},
    {"adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:", MWAdaptorChannelDelegateDidSelectAttributes},
    {"adaptorChannelWillFetchRow:", MWAdaptorChannelDelegateWillFetchRow},
    {"adaptorChannel:didFetchRow:", MWAdaptorChannelDelegateDidFetchRow},
    {"adaptorChannelDidChangeResultSet:", MWAdaptorChannelDelegateDidChangeResultSet},
    {"adaptorChannelDidFinishFetching:", MWAdaptorChannelDelegateDidFinishFetching},
    {"adaptorChannel:shouldEvaluateExpression:", MWAdaptorChannelDelegateShouldEvaluateExpression},
    {"adaptorChannel:didEvaluateExpression:", MWAdaptorChannelDelegateDidEvaluateExpression},
    {"adaptorChannel:shouldExecuteStoredProcedure:withValues:", MWAdaptorChannelDelegateShouldExecuteStoredProcedure},
    {"adaptorChannel:didExecuteStoredProcedure:withValues:", MWAdaptorChannelDelegateDidExecuteStoredProcedure},
    {"adaptorChannelShouldConstructStoredProcedureReturnValues:",
     MWAdaptorChannelDelegateShouldConstructStoredProcedureReturnValues},
    {"adaptorChannel:shouldReturnValuesForStoredProcedure:", MWAdaptorChannelDelegateShouldReturnValuesForStoredProcedure},
};

}  // namespace

MWAdaptorChannel::MWAdaptorChannel() = default;

MWAdaptorChannel::~MWAdaptorChannel() {
    // The context is empty if the channel was never initialised or was given none. Members are
    // released after this body, so the channel's own reference still keeps the context alive
    // during the call.
    if (_context) _context->_unregisterAdaptorChannel(this);
}

MWAdaptorChannel* MWAdaptorChannel::initWithAdaptorContext(MWAdaptorContext* context) {
    // Registering comes before the context is stored: if it raises, the context stays empty and
    // the destructor does not unregister. During the call, `adaptorContext` does not yet answer
    // this context.
    if (context) context->_registerAdaptorChannel(this);
    _context = context;
    return this;
}

// --- Must implement ----------------------------------------------------------------------------

namespace {

// Must not return: the bodies below that answer a value have no return statement and rely on this.
// The class passed is the abstract one, whatever the channel's own class is.
[[noreturn]] void mustImplement(const MWAdaptorChannel* channel, std::string_view operation) {
    internal::MWRequestConcreteImplementation(channel, operation, MWAdaptorChannel::staticClass());
}

}  // namespace

bool MWAdaptorChannel::isOpen() { mustImplement(this, "isOpen"); }
void MWAdaptorChannel::openChannel() { mustImplement(this, "openChannel"); }
void MWAdaptorChannel::closeChannel() { mustImplement(this, "closeChannel"); }

void MWAdaptorChannel::selectAttributes(BXArray*, MWFetchSpecification*, bool, MWEntity*) {
    mustImplement(this, "selectAttributes:fetchSpecification:lock:entity:");
}

Ref<BXMutableDictionary> MWAdaptorChannel::fetchRowWithZone() { mustImplement(this, "fetchRowWithZone:"); }
bool MWAdaptorChannel::isFetchInProgress() { mustImplement(this, "isFetchInProgress"); }
void MWAdaptorChannel::cancelFetch() { mustImplement(this, "cancelFetch"); }
void MWAdaptorChannel::evaluateExpression(MWSQLExpression*) { mustImplement(this, "evaluateExpression:"); }
Ref<BXArray> MWAdaptorChannel::describeResults() { mustImplement(this, "describeResults"); }
void MWAdaptorChannel::setAttributesToFetch(BXArray*) { mustImplement(this, "setAttributesToFetch:"); }
Ref<BXArray> MWAdaptorChannel::attributesToFetch() { mustImplement(this, "attributesToFetch"); }
void MWAdaptorChannel::insertRow(BXDictionary*, MWEntity*) { mustImplement(this, "insertRow:forEntity:"); }

// The string is the selector, which differs from the C++ name; the compiler does not check it when
// either changes.
unsigned MWAdaptorChannel::updateValuesInRowsDescribedByQualifier(BXDictionary*, MWQualifier*, MWEntity*) {
    mustImplement(this, "updateValues:inRowsDescribedByQualifier:entity:");
}

unsigned MWAdaptorChannel::deleteRowsDescribedByQualifier(MWQualifier*, MWEntity*) {
    mustImplement(this, "deleteRowsDescribedByQualifier:entity:");
}

void MWAdaptorChannel::executeStoredProcedure(MWStoredProcedure*, BXDictionary*) {
    mustImplement(this, "executeStoredProcedure:withValues:");
}

Ref<BXDictionary> MWAdaptorChannel::returnValuesForLastStoredProcedureInvocation() {
    mustImplement(this, "returnValuesForLastStoredProcedureInvocation");
}

// --- Defaults ----------------------------------------------------------------------------------

Ref<BXDictionary> MWAdaptorChannel::primaryKeyForNewRowWithEntity(MWEntity*) { return nullptr; }
// None is not an empty array, so callers must test the answer before using it.
Ref<BXArray> MWAdaptorChannel::describeTableNames() { return nullptr; }
Ref<MWModel> MWAdaptorChannel::describeModelWithTableNames(BXArray*) { return nullptr; }
Ref<BXArray> MWAdaptorChannel::describeStoredProcedureNames() { return nullptr; }
void MWAdaptorChannel::describeStoredProceduresForModel(MWModel*) {}
void MWAdaptorChannel::addStoredProceduresNamed(BXArray*, MWModel*) {}

// --- Rows --------------------------------------------------------------------------------------

Ref<BXMutableDictionary> MWAdaptorChannel::dictionaryWithObjects(std::span<BXObject* const> objects, BXArray* attributes) {
    // Compares array identity, not contents: 100 rows fetched with one array build one layout,
    // while an equal but separate array builds another. Changing the array in place between rows
    // would go unnoticed here.
    if (!_rowLayout || _rowLayout->attributes() != attributes) _rowLayout = make<internal::MWAdaptorRowLayout>(attributes);
    return _rowLayout->rowWithObjects(objects);
}

Ref<BXMutableDictionary> MWAdaptorChannel::rowWithValues(internal::MWRowValues& values, BXArray* attributes) {
    // Uses the same cached layout as `dictionaryWithObjects`, so switching between the two methods
    // with one array rebuilds nothing.
    if (!_rowLayout || _rowLayout->attributes() != attributes) _rowLayout = make<internal::MWAdaptorRowLayout>(attributes);
    return _rowLayout->rowWithValues(values);
}

// --- Delegate ----------------------------------------------------------------------------------

void MWAdaptorChannel::setDelegate(BXObject* delegate) {
    _delegate = delegate;
    // The mask is worked out once, here, and outlives a delegate that goes away, which is why the
    // header's tests also consult the weak reference.
    _delegateRespondsTo = internal::MWDelegateBits(delegate, delegateOperations);
}

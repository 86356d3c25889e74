// MWDelegateBits.h - which optional operations a delegate implements, one bit each.
//
// Model groups, adaptor contexts and adaptor channels record, when a delegate is set, which of
// their delegate operations it answers, and later call only those. Each keeps a table of its
// operations and their bits:
//
//   constexpr internal::MWDelegateOperation operations[] = {
//       {"adaptorContextDidBegin:", MWAdaptorContextDelegateDidBegin}, ...};
//   _delegateRespondsTo = internal::MWDelegateBits(delegate, operations);
#ifndef MODEL_INTERNAL_MWDELEGATEBITS_H
#define MODEL_INTERNAL_MWDELEGATEBITS_H

#ifndef MW_INSIDE_MWACCESS
#error "model/internal/MWDelegateBits.h is internal to MWAccess"
#endif

#include "plinth/BXNumber.h"
#include "plinth/BXObject.h"

#include <cstdint>
#include <span>

namespace internal {

struct MWDelegateOperation {
    const char* selector;
    uint32_t bit;
};

// The bits of the operations the delegate answers; none for no delegate.
inline uint32_t MWDelegateBits(const BXObject* delegate, std::span<const MWDelegateOperation> operations) {
    uint32_t bits = 0;
    if (delegate)
        for (const MWDelegateOperation& operation : operations)
            if (delegate->respondsToSelector(BXSelectorFromString(operation.selector))) bits |= operation.bit;
    return bits;
}

// A delegate's yes or no: anything but a number that is false is yes.
inline bool MWDelegateAnswersYes(BXObject* answer) {
    auto number = BXCast<BXNumber>(answer);
    return !number || number->boolValue();
}

}  // namespace internal

#endif

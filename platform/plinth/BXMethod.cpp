// BXMethod.cpp - argument errors of calls by name.
#include "plinth/BXMethod.h"

namespace internal {

void BXRaiseBadArgument(size_t index, const BXObject* argument, const char* expected) {
    if (index == 0)
        BXException::raise(BXInvalidArgumentException, "%s: receiver %@ is not %s", "performSelector:", argument, expected);
    BXException::raise(BXInvalidArgumentException, "%s: argument %u (%@) is not %s", "performSelector:", index, argument,
                       expected);
}

}  // namespace internal

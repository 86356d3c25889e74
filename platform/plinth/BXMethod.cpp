// BXMethod.cpp - argument errors of calls by name.
#include "plinth/BXMethod.h"

namespace internal {

void BXRaiseBadArgument(size_t index, const BXObject* argument, const char* expected) {
    if (index == 0)
        BXException::raise(BXInvalidArgumentException, "receiver %@ is not %s", argument, expected);
    BXException::raise(BXInvalidArgumentException, "argument %u (%@) is not %s", index, argument,
                       expected);
}

}  // namespace internal

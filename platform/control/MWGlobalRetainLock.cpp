// MWGlobalRetainLock.cpp - the one process-wide lock of the system.
#include "control/MWGlobalRetainLock.h"

namespace internal {

std::recursive_mutex& MWGlobalRetainLock() {
    // Never destroyed, so releases that run while the process exits still find it.
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

void MWInitGlobalRetainLock() { (void)MWGlobalRetainLock(); }

}  // namespace internal

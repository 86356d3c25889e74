// MWGlobalRetainLock.h - the one process-wide lock of the system.
//
// Object counts are atomic and need no lock. The lock exists for the few counts that classes of
// the access layer keep in fields of their own (the extra counts of models, entities,
// attributes and relationships), which change under it. It is recursive, so a release that
// destroys an object may release others under the same lock.
//
//   std::lock_guard guard(internal::MWGlobalRetainLock());
#ifndef CONTROL_MWGLOBALRETAINLOCK_H
#define CONTROL_MWGLOBALRETAINLOCK_H

#include <mutex>

namespace internal {

// Creates the lock; classes call it from their initialisation. Calling it again does nothing.
void MWInitGlobalRetainLock();
// The lock, created on first use if no initialisation has created it yet.
std::recursive_mutex& MWGlobalRetainLock();

}  // namespace internal

#endif

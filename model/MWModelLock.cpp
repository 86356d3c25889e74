// MWModelLock.cpp - the one lock that lazy building of model objects runs under.
#include "model/internal/MWModelLock.h"

#include <mutex>

namespace {

std::recursive_mutex& modelLock() {
    static std::recursive_mutex* const lock = new std::recursive_mutex;  // lives until the process ends
    return *lock;
}

thread_local unsigned heldByThisThread = 0;

}  // namespace

namespace internal {

MWModelLocked::MWModelLocked() {
    modelLock().lock();
    ++heldByThisThread;
}

MWModelLocked::~MWModelLocked() {
    --heldByThisThread;
    modelLock().unlock();
}

bool MWModelLocked::isHeldByThisThread() noexcept { return heldByThisThread != 0; }

}  // namespace internal

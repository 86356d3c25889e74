// MWModelLock.cpp - the one lock that lazy building of model objects runs under.
#include "model/internal/MWModelLock.h"

#include <mutex>

namespace {

std::recursive_mutex& modelLock() {
    static std::recursive_mutex* const lock = new std::recursive_mutex;  // lives until the process ends
    return *lock;
}

}  // namespace

namespace internal {

MWModelLocked::MWModelLocked() { modelLock().lock(); }
MWModelLocked::~MWModelLocked() { modelLock().unlock(); }

}  // namespace internal

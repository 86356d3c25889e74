// BXDeferredReleasePool.cpp - keeps objects alive until the end of the current scope of work.
//
// Each thread has a chain of pools, innermost first, and a last-resort list for objects deferred
// outside every pool, released when the thread ends.
#include "plinth/BXDeferredReleasePool.h"

#include <utility>

namespace {

struct ThreadPools {
    BXDeferredReleasePool* innermost = nullptr;
    std::vector<const BXObject*> outsideEveryPool;
    ~ThreadPools() {
        while (!outsideEveryPool.empty()) {
            auto objects = std::exchange(outsideEveryPool, {});
            for (const BXObject* o : objects) o->release();
        }
    }
};

ThreadPools& threadPools() {
    thread_local ThreadPools pools;
    return pools;
}

}  // namespace

BXDeferredReleasePool::BXDeferredReleasePool() : _outer(threadPools().innermost) { threadPools().innermost = this; }

BXDeferredReleasePool::~BXDeferredReleasePool() {
    drain();
    // Unlink; a pool normally ends innermost, but one kept elsewhere may end out of order.
    ThreadPools& pools = threadPools();
    for (BXDeferredReleasePool** link = &pools.innermost; *link; link = &(*link)->_outer) {
        if (*link == this) {
            *link = _outer;
            break;
        }
    }
}

BXDeferredReleasePool* BXDeferredReleasePool::currentPool() { return threadPools().innermost; }

void BXDeferredReleasePool::addObject(const BXObject* object) {
    if (!object) return;
    object->retain();
    _objects.push_back(object);
}

void BXDeferredReleasePool::drain() {
    // Releasing may defer more objects into this pool; those go too.
    while (!_objects.empty()) {
        auto objects = std::exchange(_objects, {});
        for (const BXObject* o : objects) o->release();
    }
}

const BXObject* BXDeferReleaseObject(const BXObject* object) {
    if (!object) return object;
    if (BXDeferredReleasePool* pool = BXDeferredReleasePool::currentPool()) {
        pool->addObject(object);
    } else {
        object->retain();
        threadPools().outsideEveryPool.push_back(object);
    }
    return object;
}

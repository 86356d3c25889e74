// BXDeferredReleasePool.h - keeps objects alive until the end of the current scope of work.
//
// Some operations give up a reference that a caller may still be using in the same pass (a model
// group replaced as the default, an object releasing its fields while a stub still reads them).
// They hand the object to `BXDeferRelease`, which retains it in the innermost pool of the thread;
// the pool releases everything it holds when its scope ends, including objects deferred while it
// releases. Pools nest and are made on the stack:
//
//   {
//       BXDeferredReleasePool pool;
//       BXDeferRelease(_defaultGroup.get());
//       _defaultGroup = group;
//       ...                      // the old group is still valid here
//   }                            // and released here
//
// Outside every pool a deferred object is kept until its thread ends.
#ifndef PLINTH_BXDEFERREDRELEASEPOOL_H
#define PLINTH_BXDEFERREDRELEASEPOOL_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <vector>

class PLINTH_EXPORT BXDeferredReleasePool {
public:
    BXDeferredReleasePool();
    ~BXDeferredReleasePool();
    BXDeferredReleasePool(const BXDeferredReleasePool&) = delete;
    BXDeferredReleasePool& operator=(const BXDeferredReleasePool&) = delete;

    // The innermost pool of the calling thread, or none.
    static BXDeferredReleasePool* currentPool();

    // Retains `object` until this pool ends. None is ignored.
    void addObject(const BXObject* object);
    size_t count() const noexcept { return _objects.size(); }

private:
    void drain();
    std::vector<const BXObject*> _objects;
    BXDeferredReleasePool* _outer;
};

// Keeps `object` alive until the innermost pool of the thread ends; answers the object.
PLINTH_EXPORT const BXObject* BXDeferReleaseObject(const BXObject* object);
template <class T>
T* BXDeferRelease(T* object) {
    BXDeferReleaseObject(object);
    return object;
}

#endif

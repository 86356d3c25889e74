// MWModelLock.h - the one lock that lazy building of model objects runs under.
//
// Models, entities, attributes and relationships build themselves on first read (entities from
// their files, lists from property lists, snapshot layouts, key maps, inverses). Building and
// filling a cache hold this lock, so that model groups and models are safe to read from several
// threads; what is built is published for reading without it (model/MWPublished.h), so a read
// takes the lock only when it finds nothing built. Edits are not locked and need exclusive use
// of the model group.
//
// The lock is process-wide and recursive: building one entity reaches into others (parents,
// children, relationship destinations, definitions that awaken properties of other entities),
// across models and, through a group's delegate, across groups. One lock for all of them has no
// order to get wrong, so building cannot deadlock on model locks. Code called while it is held
// (notification observers of MWEntityLoadedNotification, the model group's delegate, class
// descriptions asked for) must not wait for another thread that reads a model.
#ifndef MODEL_INTERNAL_MWMODELLOCK_H
#define MODEL_INTERNAL_MWMODELLOCK_H

#ifndef MW_INSIDE_MWACCESS
#error "model/internal/MWModelLock.h is internal to MWAccess"
#endif

#include "model/MWPublished.h"

namespace internal {

// Holds the model lock for its lifetime; nests on one thread.
class MWModelLocked {
public:
    MWModelLocked();
    ~MWModelLocked();
    MWModelLocked(const MWModelLocked&) = delete;
    MWModelLocked& operator=(const MWModelLocked&) = delete;

    // Whether the calling thread holds the lock: it is building, while other threads may read.
    static bool isHeldByThisThread() noexcept;
};

// The object published in `field`; the first reader that finds none takes the model lock, looks
// again, and publishes what `build` answers (none publishes nothing).
template <class T, class Build>
T* MWBuiltOnce(MWPublished<T>& field, Build build) {
    if (T* built = field.get()) return built;
    MWModelLocked locked;
    if (T* built = field.get()) return built;
    return field.publish(build());
}

}  // namespace internal

#endif

// BXNotificationCenter.h - delivers posted notifications to the observers registered for them.
//
// Every subsystem posts through `defaultCenter()`. An observer registers a one-argument operation
// (a selector found in its class's by-name table) for a notification name and an object; none
// for the name matches every name, none for the object every object. Posting calls each matching
// observer, in the order of registration, with the notification.
//
// The center does not retain observers or the objects they watch. It holds observers weakly: an
// observer that goes away is not called any more, and one being destroyed on another thread
// while a notification is posted is skipped, never revived. An observer still removes itself
// (`removeObserver(this)`) before it goes away, so that its observations are dropped. Observers
// may be added and removed while a notification is being delivered, also by the observers
// themselves and from other threads: an observation removed during a post is not called any
// more, one added during a post is called from the next post on.
//
// A C++ caller may observe with a function instead: `addObserverForName` answers a token, which
// the center keeps until `removeObserver(token)`.
#ifndef PLINTH_BXNOTIFICATIONCENTER_H
#define PLINTH_BXNOTIFICATIONCENTER_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class BXDictionary;
class BXNotification;

class PLINTH_EXPORT BXNotificationCenter : public BXObject {
    BX_CLASS(BXNotificationCenter, BXObject)

    BXNotificationCenter();
    ~BXNotificationCenter() override;

    // The process's center; it lives until the process ends.
    static BXNotificationCenter* defaultCenter();

    // Raises BXInvalidArgumentException when the observer is none or does not answer `selector`
    // with one argument.
    void addObserver(BXObject* observer, BXSelector selector, BXString* name, BXObject* object);
    // Calls `block` for each matching notification until the answered token is removed.
    Ref<BXObject> addObserverForName(BXString* name, BXObject* object, std::function<void(BXNotification*)> block);

    // Every observation of `observer`.
    void removeObserver(BXObject* observer);
    // The observations of `observer` for this name and object; none for either matches all.
    void removeObserver(BXObject* observer, BXString* name, BXObject* object);

    // Raises BXInvalidArgumentException for a notification without name. An exception raised by
    // an observer passes to the poster; later observers are not called.
    void postNotification(BXNotification* notification);
    void postNotificationName(BXString* name, BXObject* object, BXDictionary* userInfo = nullptr);

private:
    struct Observation;
    using Observations = std::vector<std::shared_ptr<Observation>>;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const;
    };

    void add(std::shared_ptr<Observation> observation);
    // Takes the matching observations out of the indexes and moves them to `dropped`.
    void eraseLocked(Observations& mine, const std::function<bool(const Observation&)>& matches, Observations& dropped);
    void removeMatching(BXObject* observer, const BXString* name, const BXObject* object);
    Observations observationsFor(const BXNotification* notification);

    std::mutex _lock;
    uint64_t _nextSequence = 0;
    std::unordered_map<std::string, Observations, NameHash, std::equal_to<>> _byName;
    Observations _anyName;
    std::unordered_map<const BXObject*, Observations> _byObserver;
};

#endif

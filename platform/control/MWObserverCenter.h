// MWObserverCenter.h - tells observers that an object is about to change.
//
// An object announces a change before it makes it: `willChange(object)`, which every object has
// (also by name, "willChange"), hands the object to `notifyObserversObjectWillChange`. The center
// then sends `objectWillChange:` by name to every observer registered for that object and to every
// omniscient observer. Editing contexts snapshot the objects they hold before their first change
// this way: an enterprise object's context is told first, directly through the object's link to
// it (and is listed first by `observersForObject`), any other object's context through an entry
// here. Model objects announce their edits the same way.
//
// Observation can be suppressed on the calling thread while objects are being built or filled
// (changes that nobody must record): `suppressObserverNotification` and
// `enableObserverNotification` nest, and nothing is sent from that thread while its count is above
// zero; other threads still notify. Prefer the guard, which re-enables also when an exception
// passes:
//
//   {
//       MWObserverSuppressionGuard suppressed;
//       ...build entities...
//   }
//
// Observers are not owned, and neither are the observed objects: both are held weakly, so an
// observer that goes away is not told any more (also when it is being destroyed on another thread
// during a pass), and the observers of an object that goes away are forgotten with it. An observer
// still removes itself (from every object it watches) before it goes away. An observer's class
// answers "objectWillChange:" in its by-name table.
#ifndef CONTROL_MWOBSERVERCENTER_H
#define CONTROL_MWOBSERVERCENTER_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

class BXArray;

// A class of class operations only; it is a class of the run time so that they are reached by
// name (from Java, say).
class MWCONTROL_EXPORT MWObserverCenter : public BXObject {
    BX_CLASS(MWObserverCenter, BXObject)

    MWObserverCenter() = delete;

    // Registers `observer` for changes of `object`; registering twice has no further effect.
    // Raises BXInvalidArgumentException for a none argument or an observer that does not answer
    // "objectWillChange:".
    static void addObserver(BXObject* observer, BXObject* object);
    static void removeObserver(BXObject* observer, BXObject* object);
    // The observers of `object` in the order they were added (an empty array when none).
    static Ref<BXArray> observersForObject(BXObject* object);

    // Omniscient observers hear about every object.
    static void addOmniscientObserver(BXObject* observer);
    static void removeOmniscientObserver(BXObject* observer);

    // Sends `objectWillChange:` with `object` to its observers and to the omniscient observers,
    // unless notification is suppressed. For none, only the omniscient observers hear (with none).
    static void notifyObserversObjectWillChange(BXObject* object);

    // The suppression count of the calling thread.
    static void suppressObserverNotification();
    // Raises BXInternalInconsistencyException when notification is not suppressed on this thread.
    static void enableObserverNotification();
    static unsigned observerNotificationSuppressCount();
};

// Suppresses observer notification on the calling thread for the guard's lifetime, and then
// restores the count it found: a suppression left unbalanced inside its scope (an exception
// between a suppress and its enable) is undone with it, and an extra enable cannot wrap the count.
class MWCONTROL_EXPORT MWObserverSuppressionGuard {
public:
    MWObserverSuppressionGuard() : _restoreTo(MWObserverCenter::observerNotificationSuppressCount()) {
        MWObserverCenter::suppressObserverNotification();
    }
    ~MWObserverSuppressionGuard();
    MWObserverSuppressionGuard(const MWObserverSuppressionGuard&) = delete;
    MWObserverSuppressionGuard& operator=(const MWObserverSuppressionGuard&) = delete;

private:
    unsigned _restoreTo;
};

// Announces that `object` is about to change (nothing for none).
MWCONTROL_EXPORT void willChange(BXObject* object);

#endif

// MWObserverCenter.cpp - tells observers that an object is about to change.
#include "control/MWObserverCenter.h"

#include "control/MWEditingContext.h"
#include "control/MWEnterpriseObject.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXWeak.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

BX_DEFINE_CLASS(MWObserverCenter, BXObject)

namespace {

// The observers of one object. Both sides are weak: an observer that goes away is not told any
// more, and an entry whose object went away belongs to no object that may reuse the address.
struct Observed {
    BXWeak<BXObject> object;
    std::vector<BXWeak<BXObject>> observers;
};

// Observers per observed object (by address), and the omniscient ones, in registration order.
// Sending happens outside the lock, over counted references loaded from the weak ones, so that
// observers may add and remove observers while they are told and none is destroyed meanwhile.
struct Observers {
    std::mutex lock;
    std::unordered_map<const BXObject*, Observed> byObject;
    std::vector<BXWeak<BXObject>> omniscient;
};
Observers& observers() {
    static Observers* const instance = new Observers;  // lives until the process ends
    return *instance;
}

// Suppression belongs to the thread that asked for it: building an entity on one thread must not
// silence the change tracking of editing contexts on other threads.
thread_local unsigned suppressCount = 0;

BXSelector objectWillChangeSelector() {
    static const BXSelector selector = BXSelectorFromString("objectWillChange:");
    return selector;
}

void checkObserver(const BXObject* observer) {
    if (!observer) BXException::raise(BXInvalidArgumentException, "no observer given");
    if (!observer->respondsToSelector(objectWillChangeSelector()))
        BXException::raise(BXInvalidArgumentException, "observer of class \"%s\" does not answer \"%s\"",
                           observer->className(), objectWillChangeSelector());
}

// Also drops the observers that went away.
void addOnce(std::vector<BXWeak<BXObject>>& list, BXObject* observer) {
    std::erase_if(list, [](const BXWeak<BXObject>& w) { return w.isCleared(); });
    if (std::none_of(list.begin(), list.end(), [&](const BXWeak<BXObject>& w) { return w.refersTo(observer); }))
        list.emplace_back(observer);
}

void removeFrom(std::vector<BXWeak<BXObject>>& list, const BXObject* observer) {
    std::erase_if(list, [&](const BXWeak<BXObject>& w) { return w.isCleared() || w.refersTo(observer); });
}

// The live observers of a list, each owned by the answer.
void loadInto(std::vector<Ref<BXObject>>& targets, const std::vector<BXWeak<BXObject>>& list) {
    for (const BXWeak<BXObject>& w : list)
        if (Ref<BXObject> observer = w.load()) targets.push_back(std::move(observer));
}

// The entry of a live object: none when there is none, or when it is left from an object that
// went away at the same address.
Observed* observedLocked(Observers& o, const BXObject* object) {
    auto it = o.byObject.find(object);
    if (it == o.byObject.end()) return nullptr;
    if (!it->second.object.isCleared()) return &it->second;
    o.byObject.erase(it);
    return nullptr;
}

}  // namespace

void MWObserverCenter::addObserver(BXObject* observer, BXObject* object) {
    checkObserver(observer);
    if (!object) BXException::raise(BXInvalidArgumentException, "no observed object given");
    Observers& o = observers();
    std::lock_guard guard(o.lock);
    Observed* entry = observedLocked(o, object);
    if (!entry) {
        entry = &o.byObject[object];
        entry->object = object;
    }
    addOnce(entry->observers, observer);
}

void MWObserverCenter::removeObserver(BXObject* observer, BXObject* object) {
    Observers& o = observers();
    std::lock_guard guard(o.lock);
    auto it = o.byObject.find(object);
    if (it == o.byObject.end()) return;
    removeFrom(it->second.observers, observer);
    if (it->second.observers.empty() || it->second.object.isCleared()) o.byObject.erase(it);
}

Ref<BXArray> MWObserverCenter::observersForObject(BXObject* object) {
    Observers& o = observers();
    BXArray::Storage list;
    if (auto eo = BXCast<MWEnterpriseObject>(object))
        if (MWEditingContext* context = eo->observingContext()) list.emplace_back(context);
    {
        std::lock_guard guard(o.lock);
        if (Observed* entry = observedLocked(o, object)) loadInto(list, entry->observers);
    }
    return make<BXArray>(std::move(list));
}

void MWObserverCenter::addOmniscientObserver(BXObject* observer) {
    checkObserver(observer);
    Observers& o = observers();
    std::lock_guard guard(o.lock);
    addOnce(o.omniscient, observer);
}

void MWObserverCenter::removeOmniscientObserver(BXObject* observer) {
    Observers& o = observers();
    std::lock_guard guard(o.lock);
    removeFrom(o.omniscient, observer);
}

void MWObserverCenter::notifyObserversObjectWillChange(BXObject* object) {
    if (suppressCount > 0) return;
    // The object's editing context first, through the object's link to it.
    if (auto eo = BXCast<MWEnterpriseObject>(object))
        if (MWEditingContext* context = eo->observingContext()) context->objectWillChange(object);
    Observers& o = observers();
    // The observers of this pass, each held by a count until the pass ends, so that one released
    // by another observer's answer does not go away before it has been told; one already going
    // away (on another thread, say) loads as none and is not told.
    std::vector<Ref<BXObject>> targets;
    {
        std::lock_guard guard(o.lock);
        if (object)
            if (Observed* entry = observedLocked(o, object)) loadInto(targets, entry->observers);
        loadInto(targets, o.omniscient);
    }
    BXObject* arguments[] = {object};
    for (const Ref<BXObject>& observer : targets) observer->performSelector(objectWillChangeSelector(), arguments);
}

void MWObserverCenter::suppressObserverNotification() { ++suppressCount; }

void MWObserverCenter::enableObserverNotification() {
    if (suppressCount == 0)
        BXException::raise(BXInternalInconsistencyException, "observer notification is not suppressed");
    --suppressCount;
}

unsigned MWObserverCenter::observerNotificationSuppressCount() { return suppressCount; }

MWObserverSuppressionGuard::~MWObserverSuppressionGuard() { suppressCount = _restoreTo; }

void willChange(BXObject* object) {
    if (object) MWObserverCenter::notifyObserversObjectWillChange(object);
}

// MWObserverCenter.cpp - tells observers that an object is about to change.
#include "control/MWObserverCenter.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Observers per observed object (by address), and the omniscient ones, in registration order.
// Sending happens outside the lock, over a copy, so that observers may add and remove observers
// while they are told.
struct Observers {
    std::mutex lock;
    std::unordered_map<const BXObject*, std::vector<BXObject*>> byObject;
    std::vector<BXObject*> omniscient;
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

void checkObserver(const BXObject* observer, const char* operation) {
    if (!observer) BXException::raise(BXInvalidArgumentException, "%s: the observer is none", operation);
    if (!observer->respondsToSelector(objectWillChangeSelector()))
        BXException::raise(BXInvalidArgumentException, "%s: observer of class \"%s\" does not answer \"%s\"", operation,
                           observer->className(), objectWillChangeSelector());
}

void addOnce(std::vector<BXObject*>& list, BXObject* observer) {
    if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
}

void removeFrom(std::vector<BXObject*>& list, const BXObject* observer) {
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

}  // namespace

void MWObserverCenter::addObserver(BXObject* observer, BXObject* object) {
    checkObserver(observer, "addObserver:forObject:");
    if (!object) BXException::raise(BXInvalidArgumentException, "%s: the observed object is none", "addObserver:forObject:");
    Observers& o = observers();
    std::lock_guard guard(o.lock);
    addOnce(o.byObject[object], observer);
}

void MWObserverCenter::removeObserver(BXObject* observer, BXObject* object) {
    Observers& o = observers();
    std::lock_guard guard(o.lock);
    auto it = o.byObject.find(object);
    if (it == o.byObject.end()) return;
    removeFrom(it->second, observer);
    if (it->second.empty()) o.byObject.erase(it);
}

Ref<BXArray> MWObserverCenter::observersForObject(BXObject* object) {
    Observers& o = observers();
    std::lock_guard guard(o.lock);
    BXArray::Storage list;
    if (auto it = o.byObject.find(object); it != o.byObject.end())
        list.assign(it->second.begin(), it->second.end());
    return make<BXArray>(std::move(list));
}

void MWObserverCenter::addOmniscientObserver(BXObject* observer) {
    checkObserver(observer, "addOmniscientObserver:");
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
    Observers& o = observers();
    // The observers of this pass, each held by a count until the pass ends, so that one released
    // by another observer's answer does not go away before it has been told.
    std::vector<Ref<BXObject>> targets;
    {
        std::lock_guard guard(o.lock);
        if (object)
            if (auto it = o.byObject.find(object); it != o.byObject.end())
                targets.assign(it->second.begin(), it->second.end());
        targets.insert(targets.end(), o.omniscient.begin(), o.omniscient.end());
    }
    BXObject* arguments[] = {object};
    for (const Ref<BXObject>& observer : targets) observer->performSelector(objectWillChangeSelector(), arguments);
}

void MWObserverCenter::suppressObserverNotification() { ++suppressCount; }

void MWObserverCenter::enableObserverNotification() {
    if (suppressCount == 0)
        BXException::raise(BXInternalInconsistencyException, "%s: observer notification is not suppressed",
                           "enableObserverNotification");
    --suppressCount;
}

unsigned MWObserverCenter::observerNotificationSuppressCount() { return suppressCount; }

MWObserverSuppressionGuard::~MWObserverSuppressionGuard() {
    // Balanced by the constructor on this thread, so the count is above zero here.
    --suppressCount;
}

void willChange(BXObject* object) {
    if (object) MWObserverCenter::notifyObserversObjectWillChange(object);
}

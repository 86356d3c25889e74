// MWObserverCenter.cpp - tells observers that an object is about to change.
#include "control/MWObserverCenter.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"

#include <algorithm>
#include <atomic>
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
    std::atomic<unsigned> suppressCount{0};
};
Observers& observers() {
    static Observers* const instance = new Observers;  // lives until the process ends
    return *instance;
}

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

void addOnce(std::vector<BXObject*>& list, BXObject* observer) {
    if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
}

void removeFrom(std::vector<BXObject*>& list, const BXObject* observer) {
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

}  // namespace

void MWObserverCenter::addObserver(BXObject* observer, BXObject* object) {
    checkObserver(observer);
    if (!object) BXException::raise(BXInvalidArgumentException, "no observed object given");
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
    Observers& o = observers();
    if (o.suppressCount.load(std::memory_order_acquire) > 0) return;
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

void MWObserverCenter::suppressObserverNotification() {
    observers().suppressCount.fetch_add(1, std::memory_order_acq_rel);
}

void MWObserverCenter::enableObserverNotification() {
    std::atomic<unsigned>& count = observers().suppressCount;
    unsigned current = count.load(std::memory_order_acquire);
    do {
        if (current == 0)
            BXException::raise(BXInternalInconsistencyException, "observer notification is not suppressed");
    } while (!count.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel));
}

unsigned MWObserverCenter::observerNotificationSuppressCount() {
    return observers().suppressCount.load(std::memory_order_acquire);
}

MWObserverSuppressionGuard::~MWObserverSuppressionGuard() {
    // Balanced by the constructor, so the count is above zero here.
    observers().suppressCount.fetch_sub(1, std::memory_order_acq_rel);
}

void willChange(BXObject* object) {
    if (object) MWObserverCenter::notifyObserversObjectWillChange(object);
}

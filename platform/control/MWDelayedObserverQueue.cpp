// MWDelayedObserverQueue.cpp - delayed observers waiting to be told, by priority.
#include "control/MWDelayedObserverQueue.h"

#include "plinth/BXException.h"

#include <algorithm>

// Keeps one list of weak references per priority and hands the observers out one at a time.
// Enqueuing and dequeuing edit the lists under the lock; notifying repeats takeNext, which locks
// only while it picks an observer, so subjectChanged runs unlocked and may itself use the queue.
BX_DEFINE_CLASS(MWDelayedObserverQueue, BXObject)

MWDelayedObserverQueue::MWDelayedObserverQueue() = default;
MWDelayedObserverQueue::~MWDelayedObserverQueue() = default;

MWDelayedObserverQueue* MWDelayedObserverQueue::defaultObserverQueue() {
    static MWDelayedObserverQueue* const queue = BXKeepForProcess(make<MWDelayedObserverQueue>());  // lives until the process ends
    return queue;
}

void MWDelayedObserverQueue::enqueueObserver(MWDelayedObserver* observer) {
    if (!observer) BXException::raise(BXInvalidArgumentException, "no observer given to queue");
    MWObserverPriority priority = observer->priority();
    if (priority == MWObserverPriorityImmediate) return observer->subjectChanged();
    // The priority indexes the array of lists: the last valid one is 7, so 8 raises here before
    // the lookup.
    if (priority >= MWObserverNumberOfPriorities)
        BXException::raise(BXInvalidArgumentException, "observer of class \"%s\" answers priority %u, beyond the last",
                           observer->className(), static_cast<unsigned>(priority));
    std::lock_guard guard(_lock);
    auto& waiting = _waiting[priority];
    // Entries of observers that have gone away are dropped here, so they do not pile up between
    // notifications. An observer still waiting keeps its earlier place.
    std::erase_if(waiting, [](const BXWeak<MWDelayedObserver>& w) { return w.isCleared(); });
    if (std::none_of(waiting.begin(), waiting.end(), [&](const BXWeak<MWDelayedObserver>& w) { return w.refersTo(observer); }))
        waiting.emplace_back(observer);
}

void MWDelayedObserverQueue::dequeueObserver(MWDelayedObserver* observer) {
    std::lock_guard guard(_lock);
    // Searches every list, since an observer may answer another priority now than when it was
    // queued.
    for (auto& waiting : _waiting)
        std::erase_if(waiting, [&](const BXWeak<MWDelayedObserver>& w) { return w.isCleared() || w.refersTo(observer); });
}

Ref<MWDelayedObserver> MWDelayedObserverQueue::takeNext(MWObserverPriority priority) {
    std::lock_guard guard(_lock);
    // Each call starts again at the first priority. If an observer of priority 3 queues one of
    // priority 1 while being told, the next call finds the new one before the rest of list 3. A
    // bound of immediate finds nothing.
    for (unsigned p = MWObserverPriorityFirst; p <= priority && p < MWObserverNumberOfPriorities; ++p) {
        auto& waiting = _waiting[p];
        while (!waiting.empty()) {
            // The strong reference keeps the observer alive until it has been told; null means it
            // has gone, and its entry is discarded.
            Ref<MWDelayedObserver> observer = waiting.front().load();
            waiting.pop_front();
            if (observer) return observer;
        }
    }
    return nullptr;
}

// Ends when nothing within the bound waits, so an observer that requeues itself every time keeps
// the loop running. If subjectChanged raises, the observers not yet told stay queued.
void MWDelayedObserverQueue::notifyObserversUpToPriority(MWObserverPriority priority) {
    while (Ref<MWDelayedObserver> observer = takeNext(priority)) observer->subjectChanged();
}

Ref<BXArray> MWDelayedObserverQueue::runLoopModes() {
    std::lock_guard guard(_lock);
    return _runLoopModes ? _runLoopModes : BXArray::array();
}

void MWDelayedObserverQueue::setRunLoopModes(BXArray* modes) {
    Ref<BXArray> copy = modes ? BXArray::arrayWithArray(modes) : nullptr;
    std::lock_guard guard(_lock);
    _runLoopModes = std::move(copy);
}

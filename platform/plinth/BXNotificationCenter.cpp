// BXNotificationCenter.cpp - delivers posted notifications to the observers registered for them.
//
// Observations are indexed by name (with a separate list for those of any name) and by observer.
// A post takes a snapshot of the matching observations under the lock, merges the two lists back
// into registration order by sequence number, and calls them without the lock held; a removed
// observation is flagged, so a snapshot taken before the removal skips it. The snapshot shares
// ownership of the observations, so a function observer that removes itself while it runs is
// not destroyed under its own feet.
//
// Observers are held weakly: a post loads each observer into a counted reference before it
// calls it, so an observer cannot be destroyed while it is being told, and one whose last count
// has gone (also one being destroyed on another thread right now) loads as none and is skipped,
// never revived. The observer index is keyed by address for removal only; an address is never
// used as a pointer.
#include "plinth/BXNotificationCenter.h"

#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXNotification.h"
#include "plinth/BXString.h"
#include "plinth/BXWeak.h"

#include <algorithm>
#include <atomic>

namespace {

// The observer behind a token of addObserverForName.
class FunctionObserver final : public BXObject {
public:
    explicit FunctionObserver(std::function<void(BXNotification*)> function) : function(std::move(function)) {}
    std::function<void(BXNotification*)> function;
};

}  // namespace

BX_DEFINE_CLASS(BXNotificationCenter, BXObject)

struct BXNotificationCenter::Observation {
    uint64_t sequence = 0;
    BXWeak<BXObject> observer;  // not retained
    BXSelector selector;
    Ref<FunctionObserver> function;  // retained: the token of a function observer
    Ref<BXString> name;              // none: every name
    const BXObject* object = nullptr;  // none: every object; not retained
    const BXObject* observerAddress = nullptr;  // the key in the observer index
    std::atomic<bool> removed{false};

    bool matchesObject(const BXObject* posted) const { return !object || object == posted; }
};

size_t BXNotificationCenter::NameHash::operator()(std::string_view name) const { return BXStringHash(name); }

BXNotificationCenter::BXNotificationCenter() = default;
BXNotificationCenter::~BXNotificationCenter() = default;

BXNotificationCenter* BXNotificationCenter::defaultCenter() {
    // The center lives until the process ends.
    static BXNotificationCenter* const center = BXKeepForProcess(Ref<BXNotificationCenter>(new BXNotificationCenter));
    return center;
}

void BXNotificationCenter::add(std::shared_ptr<Observation> observation) {
    Observations dropped;  // released outside the lock
    std::lock_guard guard(_lock);
    observation->sequence = _nextSequence++;
    if (observation->name) _byName[observation->name->utf8()].push_back(observation);
    else _anyName.push_back(observation);
    Observations& mine = _byObserver[observation->observerAddress];
    // Observations left at this address by an observer that went away without removing itself.
    eraseLocked(mine, [](const Observation& o) { return !o.function && o.observer.isCleared(); }, dropped);
    mine.push_back(std::move(observation));
}

void BXNotificationCenter::eraseLocked(Observations& mine, const std::function<bool(const Observation&)>& matches,
                                       Observations& dropped) {
    for (auto it = mine.begin(); it != mine.end();) {
        if (!matches(**it)) {
            ++it;
            continue;
        }
        Observation* o = it->get();
        o->removed = true;
        Observations* list = &_anyName;
        if (o->name) list = &_byName[o->name->utf8()];
        std::erase_if(*list, [o](const std::shared_ptr<Observation>& x) { return x.get() == o; });
        if (o->name && list->empty()) _byName.erase(o->name->utf8());
        dropped.push_back(std::move(*it));
        it = mine.erase(it);
    }
}

void BXNotificationCenter::addObserver(BXObject* observer, BXSelector selector, BXString* name, BXObject* object) {
    if (!observer) BXException::raise(BXInvalidArgumentException, "no observer given");
    if (selector.argumentCount() != 1 || !observer->respondsToSelector(selector))
        BXException::raise(BXInvalidArgumentException, "observer of class \"%s\" has no one-argument operation \"%s\"",
                           observer->className(), selector);
    auto observation = std::make_shared<Observation>();
    observation->observer = observer;
    observation->observerAddress = observer;
    observation->selector = selector;
    if (name) observation->name = Ref<BXString>(BXCast<BXString>(name->copy()));
    observation->object = object;
    add(std::move(observation));
}

Ref<BXObject> BXNotificationCenter::addObserverForName(BXString* name, BXObject* object,
                                                       std::function<void(BXNotification*)> block) {
    if (!block) BXException::raise(BXInvalidArgumentException, "no observer function given");
    auto token = make<FunctionObserver>(std::move(block));
    auto observation = std::make_shared<Observation>();
    observation->observerAddress = token.get();
    observation->function = token;
    if (name) observation->name = Ref<BXString>(BXCast<BXString>(name->copy()));
    observation->object = object;
    add(std::move(observation));
    return token;
}

void BXNotificationCenter::removeMatching(BXObject* observer, const BXString* name, const BXObject* object) {
    if (!observer) return;
    // Observations are released outside the lock: a function token may own objects whose
    // destruction calls back into the center.
    Observations dropped;
    {
        std::lock_guard guard(_lock);
        auto found = _byObserver.find(observer);
        if (found == _byObserver.end()) return;
        Observations& mine = found->second;
        eraseLocked(mine, [&](const Observation& o) {
            return (!name || (o.name && o.name->isEqual(name))) && (!object || o.object == object);
        }, dropped);
        if (mine.empty()) _byObserver.erase(found);
    }
}

void BXNotificationCenter::removeObserver(BXObject* observer) { removeMatching(observer, nullptr, nullptr); }

void BXNotificationCenter::removeObserver(BXObject* observer, BXString* name, BXObject* object) {
    removeMatching(observer, name, object);
}

BXNotificationCenter::Observations BXNotificationCenter::observationsFor(const BXNotification* notification) {
    Observations matching;
    std::lock_guard guard(_lock);
    auto named = _byName.find(notification->name()->view());
    const BXObject* object = notification->object();
    size_t namedCount = named == _byName.end() ? 0 : named->second.size();
    matching.reserve(namedCount + _anyName.size());
    if (named != _byName.end())
        for (const auto& o : named->second)
            if (o->matchesObject(object)) matching.push_back(o);
    size_t split = matching.size();
    for (const auto& o : _anyName)
        if (o->matchesObject(object)) matching.push_back(o);
    // Both runs are in registration order already.
    std::inplace_merge(matching.begin(), matching.begin() + static_cast<ptrdiff_t>(split), matching.end(),
                       [](const auto& a, const auto& b) { return a->sequence < b->sequence; });
    return matching;
}

void BXNotificationCenter::postNotification(BXNotification* notification) {
    if (!notification || !notification->name())
        BXException::raise(BXInvalidArgumentException, "no notification given");
    for (const auto& o : observationsFor(notification)) {
        if (o->function) {
            if (!o->removed) o->function->function(notification);
            continue;
        }
        // Owned until it returns; none once it is going away.
        Ref<BXObject> observer = o->observer.load();
        if (!observer || o->removed) continue;
        BXObject* argument = notification;
        observer->performSelector(o->selector, BXArguments(&argument, 1));
    }
}

void BXNotificationCenter::postNotificationName(BXString* name, BXObject* object, BXDictionary* userInfo) {
    if (!name) BXException::raise(BXInvalidArgumentException, "a notification needs a name");
    postNotification(BXNotification::notificationWithName(name, object, userInfo));
}

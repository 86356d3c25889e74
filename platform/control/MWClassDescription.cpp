// MWClassDescription.cpp - the registry of class descriptions and the neutral base answers.
#include "control/MWClassDescription.h"

#include "control/MWEnterpriseObject.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWNull.h"

#include "plinth/BXArray.h"
#include "plinth/BXNotificationCenter.h"
#include "plinth/BXString.h"
#include "plinth/BXWeak.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

// Keeps a process-wide table of class descriptions, by class and by entity name, and gives the
// answers a description has when its subclass overrides nothing. A lookup that misses posts a
// notification naming the class or entity, so that an observer can register a description, and
// then looks once more. Registering replaces earlier entries, and invalidating empties both
// tables, so the next lookup asks the observers again. The base answers describe an object without
// properties; the composed ones, such as the list of all keys, call the overridable ones and so
// follow a subclass.
BX_DEFINE_CLASS(MWClassDescription, BXObject)

namespace {

// Descriptions by class and by entity name. The lock is never held while a notification is
// posted: observers register descriptions from inside the lookup.
struct Registry {
    std::mutex lock;
    // Both maps own their descriptions, and one description may be in either or both.
    std::map<const BXClass*, Ref<MWClassDescription>> byClass;
    // The transparent comparison lets a string_view be looked up without building a std::string
    // first.
    std::map<std::string, Ref<MWClassDescription>, std::less<>> byEntityName;

    // The result is a strong reference taken under the lock, so the description stays alive for
    // the caller even if another thread replaces it at once.
    Ref<MWClassDescription> forClass(const BXClass* cls) {
        std::lock_guard guard(lock);
        auto it = byClass.find(cls);
        return it == byClass.end() ? nullptr : it->second;
    }
    Ref<MWClassDescription> forEntityName(std::string_view name) {
        std::lock_guard guard(lock);
        auto it = byEntityName.find(name);
        return it == byEntityName.end() ? nullptr : it->second;
    }
};
Registry& registry() {
    static Registry* const instance = new Registry;  // lives until the process ends
    return *instance;
}

Ref<BXArray> emptyArray() { return make<BXArray>(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registry

Ref<MWClassDescription> MWClassDescription::classDescriptionForClass(BXClass* cls) {
    if (!cls) return nullptr;
    if (Ref<MWClassDescription> found = registry().forClass(cls)) return found;
    // Posting is synchronous and runs with the lock free, since an observer registers through the
    // same non-recursive mutex. Two threads that miss together both post; the later registration
    // then stays.
    BXNotificationCenter::defaultCenter()->postNotificationName(MWClassDescriptionNeededForClassNotification,
                                                                BXStringFromClass(cls));
    // Still none when no observer registered anything; the miss is not remembered, so the next
    // call posts again.
    return registry().forClass(cls);
}

Ref<MWClassDescription> MWClassDescription::classDescriptionForEntityName(std::string_view entityName) {
    if (Ref<MWClassDescription> found = registry().forEntityName(entityName)) return found;
    BXNotificationCenter::defaultCenter()->postNotificationName(MWClassDescriptionNeededForEntityNameNotification,
                                                                BXStr(entityName));
    return registry().forEntityName(entityName);
}

Ref<MWClassDescription> MWClassDescription::classDescriptionForEntityName(BXString* entityName) {
    if (!entityName) return nullptr;
    return classDescriptionForEntityName(entityName->view());
}

void MWClassDescription::registerClassDescription(MWClassDescription* description, BXClass* cls) {
    if (!description)
        BXException::raise(BXInvalidArgumentException, "no class description given to register");
    // Asked before locking because entityName can be overridden, and an override that reached the
    // registry would deadlock on the mutex.
    Ref<BXString> name = description->entityName();
    Registry& r = registry();
    // The descriptions replaced are released after the lock: one that goes away may use the
    // registry from its destructor.
    Ref<MWClassDescription> replacedForClass, replacedForName;
    // Declared after the two references so that it is destroyed before them: the lock is released
    // first, then the replaced descriptions.
    std::lock_guard guard(r.lock);
    // The two tables change independently. If D1 is registered for class A and D2 later for class
    // B, both with the entity name "X", then "X" finds D2 while A still finds D1.
    if (cls) replacedForClass = std::exchange(r.byClass[cls], Ref<MWClassDescription>(description));
    if (name) replacedForName = std::exchange(r.byEntityName[name->utf8()], Ref<MWClassDescription>(description));
}

namespace {

// Held weakly: setting a delegate does not keep it alive, and once it is gone the delegate reads
// as none.
BXWeak<BXObject>& classDelegate() {
    static auto* delegate = new BXWeak<BXObject>();  // outlives every thread
    return *delegate;
}

}  // namespace

Ref<BXObject> MWClassDescription::delegate() { return classDelegate().load(); }
void MWClassDescription::setDelegate(BXObject* delegate) { classDelegate() = delegate; }

void MWClassDescription::invalidateClassDescriptionCache() {
    // Released outside the lock: a description that goes away may invalidate the cache again.
    std::map<const BXClass*, Ref<MWClassDescription>> byClass;
    std::map<std::string, Ref<MWClassDescription>, std::less<>> byEntityName;
    Registry& r = registry();
    {
        std::lock_guard guard(r.lock);
        // Swapping with empty maps only moves the contents out; the descriptions are released when
        // the function returns, after the inner block has unlocked.
        byClass.swap(r.byClass);
        byEntityName.swap(r.byEntityName);
    }
}

// ---------------------------------------------------------------------------------------------
// Neutral answers

Ref<BXArray> MWClassDescription::attributeKeys() const { return emptyArray(); }
Ref<BXArray> MWClassDescription::toOneRelationshipKeys() const { return emptyArray(); }
Ref<BXArray> MWClassDescription::toManyRelationshipKeys() const { return emptyArray(); }

// Attributes come first, then to-one, then to-many keys, in a new array on each call.
Ref<BXArray> MWClassDescription::allPropertyKeys() const {
    auto keys = make<BXMutableArray>();
    for (const Ref<BXArray>& list : {attributeKeys(), toOneRelationshipKeys(), toManyRelationshipKeys()})
        keys->addObjectsFromArray(list);
    return keys;
}

Ref<BXString> MWClassDescription::inverseForRelationshipKey(BXString*) const { return nullptr; }
MWDeleteRule MWClassDescription::deleteRuleForRelationshipKey(BXString*) const { return MWDeleteRuleNullify; }
bool MWClassDescription::ownsDestinationObjectsForRelationshipKey(BXString*) const { return false; }
Ref<MWClassDescription> MWClassDescription::classDescriptionForDestinationKey(BXString*) const { return nullptr; }
Ref<BXObject> MWClassDescription::defaultFormatterForKey(BXString*) const { return nullptr; }

// None means no objection. The value is passed by reference, so an override can replace it as well
// as refuse it.
Ref<BXException> MWClassDescription::validateValue(Ref<BXObject>&, BXString*) const { return nullptr; }
Ref<BXException> MWClassDescription::validateObjectForSave(BXObject*) const { return nullptr; }
Ref<BXException> MWClassDescription::validateObjectForDelete(BXObject*) const { return nullptr; }

// Gives each to-many key whose value is null an empty mutable array of its own, and leaves values
// already there alone. With keys "a" (null) and "b" (an array), only "a" is stored.
void MWClassDescription::awakeObject(BXObject* object, MWEditingContext*) const {
    Ref<BXArray> toMany = toManyRelationshipKeys();
    if (!object || !toMany) return;
    for (const Ref<BXObject>& key : *toMany) {
        auto k = BXCast<BXString>(key);
        if (k && MWIsNull(valueForKey(object, k))) takeStoredValue(object, make<BXMutableArray>().get(), k);
    }
}

Ref<BXObject> MWClassDescription::createInstanceWithEditingContext(MWEditingContext*, MWGlobalID*) const {
    return nullptr;
}

// Asks the overridable key list on every call; no key or no list answers false.
bool MWClassDescription::isToManyKey(BXString* key) const {
    Ref<BXArray> keys = toManyRelationshipKeys();
    return key && keys && keys->containsObject(key);
}

bool MWClassDescription::isToOneKey(BXString* key) const {
    Ref<BXArray> keys = toOneRelationshipKeys();
    return key && keys && keys->containsObject(key);
}

Ref<BXString> MWClassDescription::description() const {
    Ref<BXString> name = entityName();
    return BXString::stringWithFormat("<%s 0x%x entity: %@>", className(), this, name);
}

// ---------------------------------------------------------------------------------------------

Ref<MWClassDescription> classDescription(BXObject* object) {
    if (!object) return nullptr;
    // An enterprise object answers for itself, which lets it differ from what is registered for
    // its class; other objects go through the registry and may cause the notification.
    if (auto eo = dynamic_cast<MWEnterpriseObject*>(object)) return eo->classDescription();
    return MWClassDescription::classDescriptionForClass(object->classObject());
}

// MWAdaptorRegistry.cpp - the process-wide adaptor cache and expression class registry.
#include "adaptor/internal/MWAdaptorRegistry.h"

#include "plinth/BXException.h"

namespace internal {

// Keeps the lookups cached per name and the expression class names, both behind one lock.
// cachedLookup ties the cache methods together: it asks cachedObject, runs the caller's search
// with the lock free, then stores the result through cacheObject or removes the name's entry
// through dropEntry. Two threads may therefore search for the same key at once, and the later
// store replaces the earlier one.
MWAdaptorRegistry& MWAdaptorRegistry::shared() {
    static MWAdaptorRegistry* const registry = new MWAdaptorRegistry();  // lives until the process ends
    return *registry;
}

MWAdaptorRegistry::MWAdaptorRegistry()
    : _cache(BXMutableDictionary::dictionary()), _expressionClassNames(BXMutableDictionary::dictionary()) {}

Ref<BXMutableDictionary> MWAdaptorRegistry::entryForName(const BXString* name) {
    std::lock_guard guard(_lock);
    Ref<BXMutableDictionary> entry(static_cast<BXMutableDictionary*>(_cache->objectForKey(name)));
    if (!entry) {
        entry = BXMutableDictionary::dictionary();
        _cache->setObject(entry, BXString::stringWithString(name->view()));
    }
    return entry;
}

Ref<BXObject> MWAdaptorRegistry::cachedObject(const BXString* name, std::string_view key) {
    std::lock_guard guard(_lock);
    auto entry = static_cast<BXDictionary*>(_cache->objectForKey(name));
    return entry ? Ref<BXObject>(entry->objectForKey(key)) : nullptr;
}

void MWAdaptorRegistry::cacheObject(const BXString* name, std::string_view key, BXObject* object) {
    // entryForName takes the lock itself and std::mutex is not recursive, so this call must finish
    // before the lock is taken here.
    Ref<BXMutableDictionary> entry = entryForName(name);
    std::lock_guard guard(_lock);
    entry->setObject(object, key);
}

void MWAdaptorRegistry::dropEntry(const BXString* name) {
    std::lock_guard guard(_lock);
    _cache->removeObjectForKey(name);
}

Ref<BXObject> MWAdaptorRegistry::cachedLookup(const BXString* name, std::string_view key,
                                              const std::function<Ref<BXObject>()>& find) {
    if (Ref<BXObject> cached = cachedObject(name, key)) return cached;
    Ref<BXObject> found;
    try {
        found = find();
    } catch (const BXException&) {
        // The whole entry goes, not just this key: a failed "info" lookup also forgets the
        // "bundle" cached under the same name.
        dropEntry(name);  // what failed may be mended and looked up again
        throw;
    }
    if (found) cacheObject(name, key, found);
    else dropEntry(name);
    return found;
}

Ref<BXString> MWAdaptorRegistry::expressionClassNameForAdaptorClass(std::string_view adaptorClassName) {
    std::lock_guard guard(_lock);
    return Ref<BXString>(static_cast<BXString*>(_expressionClassNames->objectForKey(adaptorClassName)));
}

void MWAdaptorRegistry::setExpressionClassName(const BXString* expressionClassName, const BXString* adaptorClassName) {
    Ref<BXString> key = BXString::stringWithString(adaptorClassName->view());
    std::lock_guard guard(_lock);
    if (expressionClassName) _expressionClassNames->setObject(BXString::stringWithString(expressionClassName->view()), key);
    else _expressionClassNames->removeObjectForKey(key);
}

}  // namespace internal

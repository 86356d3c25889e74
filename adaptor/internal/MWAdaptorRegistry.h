// MWAdaptorRegistry.h - the process-wide adaptor cache and expression class registry.
//
// The adaptor cache maps a name to a dictionary of cached lookups: "path" (filed under the
// adaptor's framework name), "bundle" and "info" (under the adaptor name) and "loginPanel"
// (under the adaptor class's name). The expression class registry maps an adaptor class name to
// the name of the SQL expression class its adaptors use. Both are made on first use, live until
// the process ends and are read and changed under one lock, so adaptors may be found from
// several threads; nothing is called while the lock is held.
#ifndef ADAPTOR_INTERNAL_MWADAPTORREGISTRY_H
#define ADAPTOR_INTERNAL_MWADAPTORREGISTRY_H

#ifndef MW_INSIDE_MWACCESS
#error "adaptor/internal/MWAdaptorRegistry.h is internal to MWAccess"
#endif

#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"

#include <functional>
#include <mutex>
#include <string_view>

namespace internal {

class MWAdaptorRegistry {
public:
    static MWAdaptorRegistry& shared();

    // The entry for a name, made empty on first use.
    Ref<BXMutableDictionary> entryForName(const BXString* name);
    // The cached lookup `key` of the name's entry, or none; storing makes the entry if needed.
    Ref<BXObject> cachedObject(const BXString* name, std::string_view key);
    void cacheObject(const BXString* name, std::string_view key, BXObject* object);
    // Forgets everything cached under the name, so that a later lookup searches again.
    void dropEntry(const BXString* name);
    // The lookup `key` of the name's entry: the cached one, else what `find` answers (called
    // without the lock), which is cached. When `find` answers none or raises, the name's entry
    // is dropped.
    Ref<BXObject> cachedLookup(const BXString* name, std::string_view key, const std::function<Ref<BXObject>()>& find);

    Ref<BXString> expressionClassNameForAdaptorClass(std::string_view adaptorClassName);
    // None removes the adaptor class's entry.
    void setExpressionClassName(const BXString* expressionClassName, const BXString* adaptorClassName);

private:
    MWAdaptorRegistry();
    std::mutex _lock;
    Ref<BXMutableDictionary> _cache;
    Ref<BXMutableDictionary> _expressionClassNames;
};

}  // namespace internal

#endif

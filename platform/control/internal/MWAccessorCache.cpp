// MWAccessorCache.cpp - finding the accessor that key-value access uses, cached per thread.
#include "control/internal/MWAccessorCache.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace internal {
namespace {

// The accessor names a search tries: each prefix followed by the key, for a setter with its first
// letter in upper case and a colon after it.
struct Search {
    std::string_view prefixes[2];
    unsigned count;
    bool setter;
};
constexpr Search searches[] = {
    {{"", "_"}, 2, false},    {{"_", ""}, 2, false},          {{"set", "_set"}, 2, true},
    {{"_set", "set"}, 2, true}, {{"addTo", ""}, 1, true}, {{"removeFrom", ""}, 1, true},
};

std::string accessorName(std::string_view prefix, std::string_view key, bool setter) {
    std::string name;
    name.reserve(prefix.size() + key.size() + 1);
    name.append(prefix);
    name.append(key);
    if (setter) {
        char& first = name[prefix.size()];
        if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
        name.push_back(':');
    }
    return name;
}

// The search itself. A name that was never interned names no operation, so it is not interned now.
const BXInvoker* resolve(const BXClass* cls, MWAccessorSearch kind, std::string_view key) {
    const Search& search = searches[static_cast<size_t>(kind)];
    for (unsigned i = 0; i < search.count; ++i) {
        BXSelector selector = BXExistingSelector(accessorName(search.prefixes[i], key, search.setter));
        if (!selector) continue;
        if (const BXInvoker* invoker = cls->methodForSelector(selector)) return invoker;
    }
    return nullptr;
}

struct CachedKey {
    const BXClass* cls;
    MWAccessorSearch search;
    std::string key;
};
struct LookedUpKey {
    const BXClass* cls;
    MWAccessorSearch search;
    std::string_view key;
};

// Hashing and equality over both forms, so that a lookup makes no string.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(const LookedUpKey& k) const noexcept {
        size_t h = std::hash<std::string_view>()(k.key);
        h ^= std::hash<const void*>()(k.cls) + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2);
        return h * 31 + static_cast<size_t>(k.search);
    }
    size_t operator()(const CachedKey& k) const noexcept { return (*this)(LookedUpKey{k.cls, k.search, k.key}); }
};
struct KeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
        return a.cls == b.cls && a.search == b.search && std::string_view(a.key) == std::string_view(b.key);
    }
};

// Answers that found nothing, kept at most this many at a time per thread.
constexpr size_t maxMisses = 1024;

// Set when the calling thread's cache has been destroyed at thread end; destructors that run
// after it search without the cache.
thread_local bool cacheGone = false;

struct Cache {
    uint64_t generation = BXClass::methodTableGeneration();
    std::unordered_map<CachedKey, const BXInvoker*, KeyHash, KeyEqual> answers;
    size_t misses = 0;
    ~Cache() { cacheGone = true; }
};

Cache& threadCache() {
    thread_local Cache cache;
    return cache;
}

}  // namespace

const BXInvoker* MWAccessorForKey(const BXClass* cls, MWAccessorSearch search, std::string_view key) {
    if (cacheGone) return resolve(cls, search, key);
    Cache& cache = threadCache();
    // Read before searching: an operation registered during the search changes the generation
    // again, and the next access starts over.
    uint64_t generation = BXClass::methodTableGeneration();
    if (generation != cache.generation) {
        cache.answers.clear();
        cache.misses = 0;
        cache.generation = generation;
    }
    if (auto it = cache.answers.find(LookedUpKey{cls, search, key}); it != cache.answers.end()) return it->second;
    const BXInvoker* found = resolve(cls, search, key);
    if (!found && ++cache.misses > maxMisses) {
        std::erase_if(cache.answers, [](const auto& entry) { return entry.second == nullptr; });
        cache.misses = 1;
    }
    cache.answers.emplace(CachedKey{cls, search, std::string(key)}, found);
    return found;
}

}  // namespace internal

// BXJavaExclusiveUse.cpp - holding an object that belongs to one thread at a time for the length
// of a call from Java.
#include "trestle/Trestle.h"

#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

struct Holder {
    std::thread::id thread;
    size_t depth;
};

std::mutex holdersLock;
std::unordered_map<const BXObject*, Holder>& holders() {
    static auto* table = new std::unordered_map<const BXObject*, Holder>();  // outlives every thread
    return *table;
}

}  // namespace

BXJavaExclusiveUse::BXJavaExclusiveUse(const BXObject* object) : _object(object) {
    if (!object) return;
    std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard lock(holdersLock);
        auto [entry, added] = holders().try_emplace(object, Holder{self, 0});
        if (added || entry->second.thread == self) {
            ++entry->second.depth;
            return;
        }
    }
    _object = nullptr;
    BXException::raise(BXInvalidArgumentException,
                       "%s is in use by another thread; it belongs to one thread at a time", object->className());
}

BXJavaExclusiveUse::~BXJavaExclusiveUse() {
    if (!_object) return;
    std::lock_guard lock(holdersLock);
    auto entry = holders().find(_object);
    if (--entry->second.depth == 0) holders().erase(entry);
}

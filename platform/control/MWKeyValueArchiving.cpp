// MWKeyValueArchiving.cpp - the classes an archive read by key may make.
#include "control/MWKeyValueArchiving.h"

#include "plinth/BXException.h"

#include <mutex>
#include <unordered_set>

namespace {

struct Registered {
    std::mutex lock;
    std::unordered_set<const BXClass*> classes;
};
Registered& registered() {
    static Registered* const instance = new Registered;  // lives until the process ends
    return *instance;
}

}  // namespace

void MWRegisterKeyValueArchivingClass(BXClass* cls) {
    if (!cls) BXException::raise(BXInvalidArgumentException, "no class given to register for key-value archiving");
    Registered& r = registered();
    std::lock_guard guard(r.lock);
    r.classes.insert(cls);
}

bool MWClassSupportsKeyValueArchiving(const BXClass* cls) {
    Registered& r = registered();
    std::lock_guard guard(r.lock);
    return r.classes.count(cls) != 0;
}

// RenameFaults.cpp - the test program's renameat2, which injects the failures RenameFaults asks for.
#include "RenameFaults.h"

#include <cerrno>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A RenameFaults scope sets these two process-wide values, renameat2 consults them, and the
// destructor resets both, so scopes must not nest.
bool cannotSwap = false;
std::string failOnceOnto;

}  // namespace

RenameFaults::RenameFaults(bool swapFails, std::string path) {
    cannotSwap = swapFails;
    failOnceOnto = std::move(path);
}

RenameFaults::~RenameFaults() {
    cannotSwap = false;
    failOnceOnto.clear();
}

extern "C" int renameat2(int oldDirectory, const char* oldPath, int newDirectory, const char* newPath,
                         unsigned int flags) noexcept {
    if (cannotSwap && (flags & RENAME_EXCHANGE)) {
        errno = EINVAL;
        return -1;
    }
    if (!failOnceOnto.empty() && failOnceOnto == newPath) {
        // Cleared before returning, so a second rename onto this path reaches the system.
        failOnceOnto.clear();
        errno = EIO;
        return -1;
    }
    // Calling renameat2 by name here would re-enter this function.
    return static_cast<int>(::syscall(SYS_renameat2, oldDirectory, oldPath, newDirectory, newPath, flags));
}

// MWModelFile.cpp - reading the files of a model, telling a missing file from an unreadable one.
#include "model/internal/MWModelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace internal {

namespace {

// Reads property lists by name relative to a directory descriptor and reports failures through the
// caller's BXFileReadFailure. Both public ways of reading go through this helper, which turns a
// value of another type into EINVAL; the directory's own read then decides whether ENOENT can
// still be believed.
Ref<BXDictionary> readDictionary(int directory, std::string_view name, std::string_view path, BXFileReadFailure& failure) {
    Ref<BXObject> plist = BXPropertyListWithContentsOfFileAt(directory, name, path, &failure);
    if (!plist) return nullptr;
    auto dictionary = BXCast<BXDictionary>(plist);
    if (!dictionary) failure = {EINVAL, "not a dictionary"};
    return Ref<BXDictionary>(dictionary);
}

}  // namespace

Ref<BXDictionary> MWReadModelFile(std::string_view path, BXFileReadFailure& failure) {
    // AT_FDCWD makes a relative path resolve against the working directory.
    return readDictionary(AT_FDCWD, path, path, failure);
}

std::unique_ptr<MWModelDirectory> MWModelDirectory::open(std::string path, BXFileReadFailure& failure) {
    // O_DIRECTORY refuses a path that names a plain file, and O_CLOEXEC keeps the descriptor from
    // programs the process executes.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        failure = {errno, std::strerror(errno)};
        return nullptr;
    }
    return std::unique_ptr<MWModelDirectory>(new MWModelDirectory(std::move(path), descriptor));
}

MWModelDirectory::~MWModelDirectory() { ::close(_descriptor); }

bool MWModelDirectory::isStillAtItsPath() const {
    struct stat held, atPath;
    // A link count of 0 means the held directory was removed, although its descriptor still works.
    if (::fstat(_descriptor, &held) != 0 || held.st_nlink == 0) return false;
    // Device and inode together identify a directory, so a new one put at the same path compares
    // unequal while this one is held open.
    return ::stat(_path.c_str(), &atPath) == 0 && atPath.st_dev == held.st_dev && atPath.st_ino == held.st_ino;
}

Ref<BXDictionary> MWModelDirectory::read(std::string_view name, BXFileReadFailure& failure) const {
    Ref<BXDictionary> plist = readDictionary(_descriptor, name, pathOf(name), failure);
    // Once the directory has moved, a missing file may have been removed with the old version.
    if (!plist && failure.number == ENOENT && !isStillAtItsPath())
        failure = {ESTALE, "the model was rewritten since it was read, and the version read no longer holds this file; "
                           "read the model again"};
    return plist;
}

}  // namespace internal

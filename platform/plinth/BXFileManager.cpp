// BXFileManager.cpp - file operations over POSIX calls.
//
// Removing walks directories through descriptors (openat with O_NOFOLLOW, unlinkat), so a
// symbolic link met inside the tree, or swapped in while the walk runs, is removed as a link
// and never entered. Copying reads each entry with lstat and copies links as links. Every
// failure goes through `Walk::failed`, the one place that records the error and asks the handler.
#include "plinth/BXFileManager.h"

#include "plinth/BXDate.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXMethod.h"
#include "plinth/BXNumber.h"
#include "plinth/BXString.h"
#include "plinth/internal/BXFileWriting.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Carries out the file manager's operations and keeps the detail of the last failure for each
// thread. Public methods turn their paths into UTF-8 text and call the system; the ones that
// remove, move, copy or exchange first build a `Walk`, which clears the thread's old error, tells
// the handler about paths and remembers whether anything failed. The recursive helpers answer
// whether to continue, which differs from success: a handler may let a walk go on after a failure,
// so the public methods take their result from `Walk::succeeded`. Moving between file systems is
// built from the public copy and remove operations. The handler class at the end exposes its two
// virtual functions under the names `Walk` calls.
BX_DEFINE_CLASS(BXFileManager, BXObject)
BX_DEFINE_CLASS(BXFileManagerHandler, BXObject)

namespace {

// The error number and its dictionary are set and cleared together, so `lastError` and
// `lastErrorNumber` describe the same failure. Zero and null mean no failure.
struct LastError {
    int number = 0;
    Ref<BXDictionary> info;
};
// Being per thread, this needs no lock, but a caller must ask for the error on the thread that ran
// the operation.
thread_local LastError lastErrorOfThread;

void clearLastError() {
    lastErrorOfThread.number = 0;
    lastErrorOfThread.info = nullptr;
}

// `toPath` is null for operations with a single path, and the "ToPath" key is then absent. The
// number is passed in rather than read from errno here, because building the dictionary could
// change errno.
Ref<BXDictionary> recordError(const char* operation, const std::string& path, const std::string* toPath, int number) {
    auto info = make<BXMutableDictionary>();
    info->setObject(BXStr(operation), "Operation");
    info->setObject(BXStr(path), "Path");
    if (toPath) info->setObject(BXStr(*toPath), "ToPath");
    info->setObject(BXStr(std::strerror(number)), "Error");
    info->setObject(BXNumber::numberWithInt(number), "ErrorNumber");
    lastErrorOfThread.number = number;
    lastErrorOfThread.info = Ref<BXDictionary>(info);
    return lastErrorOfThread.info;
}

// A null path becomes an empty one, so the system call that receives it reports an ordinary
// failure and no null pointer is followed.
std::string pathText(const BXString* path) { return path ? path->utf8() : std::string(); }

// Adds a slash only where one is missing: "/" and "a" give "/a", and "dir" and "a" give "dir/a".
std::string joined(const std::string& directory, std::string_view name) {
    std::string out = directory;
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// One tree operation: who asked, the handler, and whether anything failed so far.
class Walk {
public:
    // The manager, handler and operation name are held as plain pointers, so they must outlive the
    // walk. Building a walk resets the thread's error, which also happens when one operation calls
    // another.
    Walk(BXFileManager* manager, BXObject* handler, const char* operation)
        : _manager(manager), _handler(handler), _operation(operation) {
        clearLastError();
    }

    void willProcess(const std::string& path) {
        static const BXSelector selector = BXSelectorFromString("fileManager:willProcessPath:");
        // The handler is optional and so is this method on it; without either the walk simply
        // proceeds.
        if (_handler && _handler->respondsToSelector(selector)) _handler->performSelector(selector, {_manager, BXStr(path)});
    }

    // Records a failure with the current errno; answers whether to go on with the rest.
    bool failed(const std::string& path, const std::string* toPath = nullptr) { return failedWith(errno, path, toPath); }

    // Takes an explicit number for failures found by a check rather than by a system call, such as
    // EEXIST when a destination is taken. The answer concerns continuing only: the failure mark
    // stays set even when the handler says to proceed.
    bool failedWith(int number, const std::string& path, const std::string* toPath = nullptr) {
        static const BXSelector selector = BXSelectorFromString("fileManager:shouldProceedAfterError:");
        _anyFailure = true;
        Ref<BXDictionary> info = recordError(_operation, path, toPath, number);
        if (!_handler || !_handler->respondsToSelector(selector)) return false;
        Ref<BXObject> answer = _handler->performSelector(selector, {_manager, info});
        // The handler may use the file manager itself; the failure reported stays the last one.
        lastErrorOfThread.number = number;
        // `info` is held by a local reference, so the dictionary survives a handler whose own file
        // operation clears or replaces the thread's error.
        lastErrorOfThread.info = info;
        // An answer that is missing or not a number counts as a refusal, so the walk stops.
        auto proceed = BXCast<BXNumber>(answer);
        return proceed && proceed->boolValue();
    }

    // Stays false after any failure, including those the handler chose to skip.
    bool succeeded() const { return !_anyFailure; }

private:
    BXFileManager* _manager;
    BXObject* _handler;
    const char* _operation;
    bool _anyFailure = false;
};

// ---------------------------------------------------------------------------------------------
// Removing

// Removes everything inside the directory open as `fd` (which this call closes). Answers
// whether the walk may go on.
bool removeContents(Walk& walk, int fd, const std::string& path) {
    // On success the stream takes over `fd`, and closing the stream closes it. The descriptor is
    // still used directly below, so the stream has to stay open until the loop ends. Each level of
    // nesting therefore keeps one descriptor open.
    DIR* directory = ::fdopendir(fd);
    if (!directory) {
        ::close(fd);
        return walk.failed(path);
    }
    // Names are collected before anything is removed, because POSIX leaves open what `readdir`
    // returns for entries removed during the scan. Sorting them makes the order of handler calls
    // predictable.
    std::vector<std::string> names;
    // `readdir` answers null both at the end and on an error; only errno tells them apart, so it
    // must be zero before the loop.
    errno = 0;
    while (struct dirent* entry = ::readdir(directory)) {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    bool goOn = true;
    // If the handler goes on after a read error, the names gathered so far are still removed.
    if (errno != 0) goOn = walk.failed(path);
    std::sort(names.begin(), names.end());
    for (size_t i = 0; goOn && i < names.size(); ++i) {
        const std::string& name = names[i];
        std::string child = joined(path, name);
        walk.willProcess(child);
        struct stat info;
        // Entries are looked up relative to the open directory, so renaming or replacing a parent
        // path during the walk does not redirect the removal. `child` serves for reports and for
        // the handler.
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            goOn = walk.failed(child);
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // The entry may have changed since `fstatat`. If it is now a link or a plain file,
            // this open fails instead of leading somewhere else.
            int childFd = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0) {
                goOn = walk.failed(child);
                continue;
            }
            goOn = removeContents(walk, childFd, child);
            // A directory can be removed only once it is empty, so this follows the recursion. If
            // a child was skipped with the handler's consent, the directory is not empty and this
            // reports a further failure for it.
            if (goOn && ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) goOn = walk.failed(child);
        } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
            goOn = walk.failed(child);
        }
    }
    ::closedir(directory);
    return goOn;
}

// Handles the top of the tree, which has no parent descriptor and is reached by path. It returns
// nothing because the caller reads the outcome from the walk.
void removeTree(Walk& walk, const std::string& path) {
    walk.willProcess(path);
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        walk.failed(path);
        return;
    }
    // `lstat` describes a link itself, so a link to a directory takes this branch and its target
    // is untouched.
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.c_str()) != 0) walk.failed(path);
        return;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        walk.failed(path);
        return;
    }
    // When the walk was told to stop, the directory still has contents, so `rmdir` is not tried
    // and no second error hides the first.
    if (removeContents(walk, fd, path) && ::rmdir(path.c_str()) != 0) walk.failed(path);
}

// ---------------------------------------------------------------------------------------------
// Copying

bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies one regular file's bytes and mode; answers false with errno set on failure.
bool copyFileContents(const std::string& source, const std::string& destination, mode_t mode) {
    // If the source became a symbolic link after the caller's `lstat`, O_NOFOLLOW makes this fail
    // rather than copy the target's bytes.
    int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL refuses anything already at the destination, even a dangling link, so an existing
    // file is never truncated.
    int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        // `close` may change errno, and the caller reports errno as the reason for the failure.
        int saved = errno;
        ::close(in);
        errno = saved;
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error and a write error end the loop alike; a read of zero bytes is the normal
        // end of the file.
        if (n < 0 || (n > 0 && !writeAll(out, buffer, static_cast<size_t>(n)))) {
            ok = false;
            break;
        }
        if (n == 0) break;
    }
    // Taken before `fchmod` and `close`, which could overwrite the error left by the read or
    // write.
    int saved = errno;
    // The mode given to `open` is reduced by the umask, so it is set again here: 0666 under umask
    // 022 creates the file as 0644, and this restores 0666. The call comes first in the expression
    // so that it runs even after a failed copy.
    ok = ::fchmod(out, mode & 07777) == 0 && ok;
    // `close` can report a write error that was delayed until now, so its result counts towards
    // success.
    if (::close(out) != 0) ok = false;
    ::close(in);
    if (!ok) errno = saved ? saved : errno;
    return ok;
}

void keepModificationDate(const std::string& destination, const struct stat& info) {
    // The order is fixed by `utimensat`: access time first, then modification time. For a copied
    // link the dates go to the link itself, not to its target.
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Copies `source` to `destination`; answers whether the walk may go on.
bool copyTree(Walk& walk, const std::string& source, const std::string& destination) {
    walk.willProcess(source);
    struct stat info;
    if (::lstat(source.c_str(), &info) != 0) return walk.failed(source, &destination);
    if (S_ISLNK(info.st_mode)) {
        // The spare byte reveals truncation. A link of length 10 gets an 11-byte buffer, so a
        // result of 11 means the link grew after `lstat`. Some file systems report size 0 for
        // links, and those get 256 bytes.
        std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        ssize_t n = ::readlink(source.c_str(), target.data(), target.size());
        if (n < 0) return walk.failed(source, &destination);
        if (static_cast<size_t>(n) >= target.size()) return walk.failedWith(ENAMETOOLONG, source, &destination);
        // `readlink` adds no terminating zero, so the string is built from the returned length
        // before being passed on.
        if (::symlink(std::string(target.data(), static_cast<size_t>(n)).c_str(), destination.c_str()) != 0)
            return walk.failed(destination, &destination);
        keepModificationDate(destination, info);
        return true;
    }
    if (S_ISREG(info.st_mode)) {
        if (!copyFileContents(source, destination, info.st_mode)) return walk.failed(source, &destination);
        keepModificationDate(destination, info);
        return true;
    }
    // Opening a pipe to read it could block, and a device has no file contents to duplicate, so
    // these are reported without being opened.
    if (!S_ISDIR(info.st_mode)) return walk.failedWith(ENOTSUP, source, &destination);  // sockets, devices, pipes

    // Owner access while filling the copy; the source's mode once it is complete.
    if (::mkdir(destination.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) return walk.failed(destination, &destination);
    DIR* directory = ::opendir(source.c_str());
    if (!directory) return walk.failed(source, &destination);
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(directory)) {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(directory);
    // Sorted as in removal, so handlers see siblings in a repeatable order.
    std::sort(names.begin(), names.end());
    // False here means the whole walk must stop. A child that failed but was skipped answers true,
    // and its siblings are still copied.
    for (const std::string& name : names)
        if (!copyTree(walk, joined(source, name), joined(destination, name))) return false;
    // A source directory with mode 0555 is created as 0755 so that entries can be added, and
    // becomes 0555 here. Setting it before the loop would block the copying for an ordinary user.
    if (::chmod(destination.c_str(), info.st_mode & 07777) != 0) return walk.failed(destination, &destination);
    // Must follow the children, since creating entries in the directory updates its modification
    // time.
    keepModificationDate(destination, info);
    return true;
}

// Uses `lstat`, so a dangling link counts as present here, unlike in `fileExistsAtPath`. That
// keeps moves and copies from treating such a destination as free.
bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// ---------------------------------------------------------------------------------------------
// Attributes

BXString* typeOf(mode_t mode) {
    if (S_ISREG(mode)) return BXFileTypeRegular;
    if (S_ISDIR(mode)) return BXFileTypeDirectory;
    if (S_ISLNK(mode)) return BXFileTypeSymbolicLink;
    if (S_ISSOCK(mode)) return BXFileTypeSocket;
    if (S_ISCHR(mode)) return BXFileTypeCharacterSpecial;
    if (S_ISBLK(mode)) return BXFileTypeBlockSpecial;
    if (S_ISFIFO(mode)) return BXFileTypeFIFO;
    return BXFileTypeUnknown;
}

Ref<BXString> userName(uid_t uid) {
    // The strings of `entry` point into this buffer, so it must live until the name has been read.
    // An unknown user, a failed lookup or an entry too large for the buffer all give null.
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return nullptr;
    return BXStr(found->pw_name);
}

Ref<BXString> groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    struct group entry;
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return nullptr;
    return BXStr(found->gr_name);
}

}  // namespace

BXFileManager* BXFileManager::defaultManager() {
    // The shared manager lives as long as the process.
    static BXFileManager* const shared = BXKeepForProcess(Ref<BXFileManager>(new BXFileManager));
    return shared;
}

bool BXFileManager::fileExistsAtPath(const BXString* path) const { return fileExistsAtPath(path, nullptr); }

bool BXFileManager::fileExistsAtPath(const BXString* path, bool* isDirectory) const {
    struct stat info;
    bool found = path && ::stat(path->UTF8String(), &info) == 0;
    // Written on every call when the pointer is given, so the caller reads false rather than an
    // old value when nothing is found.
    if (isDirectory) *isDirectory = found && S_ISDIR(info.st_mode);
    return found;
}

bool BXFileManager::isReadableFileAtPath(const BXString* path) const {
    // `access` tests the real user and group IDs, not the effective ones, and follows symbolic
    // links.
    return path && ::access(path->UTF8String(), R_OK) == 0;
}

bool BXFileManager::isWritableFileAtPath(const BXString* path) const {
    return path && ::access(path->UTF8String(), W_OK) == 0;
}

Ref<BXArray> BXFileManager::directoryContentsAtPath(const BXString* path) {
    clearLastError();
    std::string directoryPath = pathText(path);
    DIR* directory = ::opendir(directoryPath.c_str());
    if (!directory) {
        recordError("directoryContentsAtPath:", directoryPath, nullptr, errno);
        return nullptr;
    }
    std::vector<std::string> names;
    errno = 0;
    while (struct dirent* entry = ::readdir(directory)) {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    // Saved because `closedir` may change errno. On a read error the names already found are
    // dropped, so a caller never takes a partial list for a full one.
    int readError = errno;
    ::closedir(directory);
    if (readError != 0) {
        recordError("directoryContentsAtPath:", directoryPath, nullptr, readError);
        return nullptr;
    }
    std::sort(names.begin(), names.end());
    auto contents = make<BXMutableArray>();
    for (const std::string& name : names) contents->addObject(BXStr(name));
    return contents;
}

bool BXFileManager::createDirectoryAtPath(const BXString* path, const BXDictionary* attributes) {
    clearLastError();
    std::string directory = pathText(path);
    auto permissions = attributes ? BXCast<BXNumber>(attributes->objectForKey(BXFilePosixPermissions.view())) : nullptr;
    // The umask applies here: under 022 the directory gets 0755. An existing path fails with
    // EEXIST, even if it is already a directory.
    if (::mkdir(directory.c_str(), 0777) != 0) {
        recordError("createDirectoryAtPath:attributes:", directory, nullptr, errno);
        return false;
    }
    // `chmod` ignores the umask, which is what makes a requested mode exact. If it fails the
    // answer is false, although the new directory remains.
    if (permissions && ::chmod(directory.c_str(), static_cast<mode_t>(permissions->unsignedIntValue() & 07777)) != 0) {
        recordError("createDirectoryAtPath:attributes:", directory, nullptr, errno);
        return false;
    }
    return true;
}

bool BXFileManager::removeFileAtPath(const BXString* path, BXObject* handler) {
    Walk walk(this, handler, "removeFileAtPath:handler:");
    removeTree(walk, pathText(path));
    return walk.succeeded();
}

bool BXFileManager::movePath(const BXString* source, const BXString* destination, BXObject* handler) {
    Walk walk(this, handler, "movePath:toPath:handler:");
    std::string from = pathText(source);
    std::string to = pathText(destination);
    walk.willProcess(from);
    // Never replace what is at the destination: renameat2 refuses atomically where the file
    // system supports it; elsewhere the check comes just before the rename.
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // EINVAL can mean that the file system lacks the flag, but also that the move itself is
    // invalid; in that case the plain rename fails again and is reported. If the source is gone,
    // `exists` leaves its own errno for the report below.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS) && exists(from)) {
        if (exists(to)) {
            walk.failedWith(EEXIST, from, &to);
            return false;
        }
        result = ::rename(from.c_str(), to.c_str());
    }
    if (result == 0) return true;
    // EXDEV, meaning the paths are on different file systems, is the one failure that has a
    // fallback.
    if (errno != EXDEV) {
        walk.failed(from, &to);
        return false;
    }
    // Another file system: copy everything, and remove the source only when the copy is whole.
    if (!copyPath(source, destination, handler)) return false;
    // Copy and removal each start their own walk, so errors from here on carry those operations'
    // names and the handler hears about the paths again. A copy with skipped failures also answers
    // false, which leaves the source in place.
    return removeFileAtPath(source, handler);
}

bool BXFileManager::exchangePath(const BXString* path, const BXString* otherPath, BXObject* handler) {
    Walk walk(this, handler, "exchangePath:withPath:handler:");
    std::string one = pathText(path);
    std::string other = pathText(otherPath);
    walk.willProcess(one);
    // The kernel swaps both names in one step. There is no fallback through a temporary name,
    // since that would leave a moment with one path empty.
    if (::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0) return true;
    // Kernels without renameat2 answer ENOSYS; file systems that cannot swap answer EINVAL.
    walk.failedWith(errno == ENOSYS ? EINVAL : errno, one, &other);
    return false;
}

bool BXFileManager::synchronizeFileAtPath(const BXString* path) {
    clearLastError();
    std::string file = pathText(path);
    // The report below depends on errno as this call leaves it.
    if (internal::BXSynchronizeFile(file)) return true;
    recordError("synchronizeFileAtPath:", file, nullptr, errno);
    return false;
}

bool BXFileManager::copyPath(const BXString* source, const BXString* destination, BXObject* handler) {
    Walk walk(this, handler, "copyPath:toPath:handler:");
    std::string from = pathText(source);
    std::string to = pathText(destination);
    if (exists(to)) {
        walk.failedWith(EEXIST, to, &to);
        return false;
    }
    // A directory copied into itself would copy its own copy without end.
    Ref<BXString> realFrom = BXStr(from)->stringByResolvingSymlinksInPath();
    // Both paths are resolved first so that a link cannot disguise a destination inside the
    // source. The added slash limits the test to whole path components: "/a/b" lies inside "/a",
    // while "/ab" does not.
    Ref<BXString> realTo = BXStr(to)->stringByResolvingSymlinksInPath();
    if (realTo->hasPrefix(realFrom->utf8() + "/")) {
        walk.failedWith(EINVAL, from, &to);
        return false;
    }
    // The answer to continue has no further use at the top, so the result comes from the walk's
    // failure mark.
    copyTree(walk, from, to);
    return walk.succeeded();
}

Ref<BXDictionary> BXFileManager::fileAttributesAtPath(const BXString* path, bool traverseLink) {
    clearLastError();
    std::string file = pathText(path);
    struct stat info;
    // With `traverseLink` a dangling link fails here; without it the link's own attributes are
    // returned.
    if ((traverseLink ? ::stat(file.c_str(), &info) : ::lstat(file.c_str(), &info)) != 0) {
        recordError("fileAttributesAtPath:traverseLink:", file, nullptr, errno);
        return nullptr;
    }
    auto attributes = make<BXMutableDictionary>();
    attributes->setObject(BXNumber::numberWithUnsignedLongLong(static_cast<unsigned long long>(info.st_size)), BXFileSize);
    // Dates count microseconds from 2001-01-01 UTC, which is 978307200 seconds after the epoch.
    long long microseconds = (static_cast<long long>(info.st_mtim.tv_sec) - 978307200LL) * 1000000LL +
                             static_cast<long long>(info.st_mtim.tv_nsec) / 1000;
    // For a time of 978307201 s and 500000000 ns the value is 1500000. Times before 2001 are
    // negative: 978307199 s and 250000000 ns give -750000.
    attributes->setObject(BXDate::dateWithMicrosecondsSinceReferenceDate(microseconds), BXFileModificationDate);
    attributes->setObject(typeOf(info.st_mode), BXFileType);
    attributes->setObject(BXNumber::numberWithUnsignedInt(info.st_mode & 07777), BXFilePosixPermissions);
    attributes->setObject(BXNumber::numberWithUnsignedLongLong(info.st_nlink), BXFileReferenceCount);
    attributes->setObject(BXNumber::numberWithUnsignedInt(info.st_uid), BXFileOwnerAccountID);
    // An account without a name leaves this key out, while the numeric ID is still present.
    if (Ref<BXString> owner = userName(info.st_uid)) attributes->setObject(owner, BXFileOwnerAccountName);
    attributes->setObject(BXNumber::numberWithUnsignedInt(info.st_gid), BXFileGroupOwnerAccountID);
    if (Ref<BXString> group = groupName(info.st_gid)) attributes->setObject(group, BXFileGroupOwnerAccountName);
    attributes->setObject(BXNumber::numberWithUnsignedLongLong(info.st_dev), BXFileSystemNumber);
    attributes->setObject(BXNumber::numberWithUnsignedLongLong(info.st_ino), BXFileSystemFileNumber);
    return attributes;
}

Ref<BXString> BXFileManager::currentDirectoryPath() const {
    std::vector<char> buffer(4096);
    // ERANGE means the buffer is too small, so it doubles from 4096 to 8192 and onwards; any other
    // error gives null without recording a last error.
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return nullptr;
        buffer.resize(buffer.size() * 2);
    }
    return BXStr(buffer.data());
}

Ref<BXDictionary> BXFileManager::lastError() const { return lastErrorOfThread.info; }

int BXFileManager::lastErrorNumber() const { return lastErrorOfThread.number; }

// ---------------------------------------------------------------------------------------------
// BXFileManagerHandler

void BXFileManagerHandler::fileManager(BXFileManager*, BXString*) {}

// Refusing by default gives the same result as having no handler: the walk stops at the first
// failure.
bool BXFileManagerHandler::fileManager(BXFileManager*, BXDictionary*) { return false; }

// Connects calls by name to the virtual functions, so a subclass needs only to override them. The
// names must match the selectors in `Walk` exactly, otherwise `respondsToSelector` would not find
// them and the handler would be passed over silently.
void BXFileManagerHandler::registerOperations() {
    BXClass* handler = staticClass();
    handler->addMethod("fileManager:willProcessPath:",
                       BXFunction([](BXFileManagerHandler* self, BXFileManager* manager, BXString* path) {
                           self->fileManager(manager, path);
                       }));
    handler->addMethod("fileManager:shouldProceedAfterError:",
                       BXFunction([](BXFileManagerHandler* self, BXFileManager* manager, BXDictionary* errorInfo) {
                           // The argument type selects the overload: a dictionary reaches the
                           // error question, a string the path notice.
                           return self->fileManager(manager, errorInfo);
                       }));
}

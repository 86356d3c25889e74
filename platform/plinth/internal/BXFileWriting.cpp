// BXFileWriting.cpp - writing whole files, atomically when asked, and reading regular files whole.
#include "plinth/internal/BXFileWriting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace internal {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Flushes the directory that holds `path`, so that a rename into it survives a crash.
bool syncDirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return BXSynchronizeFile(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
}

std::nullopt_t failedRead(BXFileReadFailure* failure, int number, const char* reason = nullptr) {
    if (failure) {
        failure->number = number;
        failure->reason = reason ? reason : std::strerror(number);
    }
    errno = number;
    return std::nullopt;
}

}  // namespace

bool BXSynchronizeFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO to flush it must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool BXWriteFile(std::string_view path, std::string_view bytes, bool atomically) {
    std::string target(path);
    if (!atomically) {
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        bool ok = writeAll(fd, bytes);
        int saved = errno;
        ok = (::close(fd) == 0) && ok;
        if (!ok) errno = saved;
        return ok;
    }
    std::string temporary = target + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // mkstemp creates the file private to its owner; give it the mode a plain create would.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int saved = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) return syncDirectoryOf(target);
    if (ok) saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    return false;
}

std::optional<std::string> BXReadFileAt(int directory, std::string_view name, BXFileReadFailure* failure) {
    std::string file(name);
    // Without O_NONBLOCK, opening a FIFO waits for a writer; the kind of file is known only once
    // it is open, from the descriptor, so that nothing can be swapped in between.
    int fd = ::openat(directory, file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failedRead(failure, errno);
    struct stat info;
    int refusal = 0;
    if (::fstat(fd, &info) != 0) refusal = errno;
    else if (S_ISDIR(info.st_mode)) refusal = EISDIR;
    else if (!S_ISREG(info.st_mode)) refusal = EINVAL;
    if (refusal) {
        ::close(fd);
        return failedRead(failure, refusal, refusal == EINVAL ? "not a regular file" : nullptr);
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            return failedRead(failure, saved);
        }
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return content;
}

}  // namespace internal

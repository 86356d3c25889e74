// BXFileWriting.h - writing whole files, atomically when asked, and reading regular files whole.
#ifndef PLINTH_INTERNAL_BXFILEWRITING_H
#define PLINTH_INTERNAL_BXFILEWRITING_H

#ifndef MW_INSIDE_PLINTH
#error "plinth/internal/BXFileWriting.h is internal to Plinth"
#endif

#include "plinth/BXPropertyList.h"

#include <fcntl.h>

#include <optional>
#include <string>
#include <string_view>

namespace internal {

// Writes `bytes` to `path`. With `atomically`, the bytes go to a temporary file in the same
// directory, which is flushed to disk and renamed over `path`, and the directory is flushed
// too; a failure before the rename removes the temporary file and leaves any old file untouched.
// The file gets the mode a plain create gives (0666 less the umask). Answers false on failure
// (errno tells why), also when only the flush of the directory failed.
bool BXWriteFile(std::string_view path, std::string_view bytes, bool atomically);
// Flushes the file or directory at `path` to disk (fsync; for a directory, the names renamed into
// it). Answers false on failure (errno tells why).
bool BXSynchronizeFile(const std::string& path);
// The whole content of the regular file `name` in the directory open as the descriptor
// `directory` (AT_FDCWD: the working directory; an absolute name ignores it), or nothing when
// it cannot be read, with errno and `failure` (when given) saying why. Nothing else is read: a
// FIFO would block and a device may never end (see BXFileReadFailure).
std::optional<std::string> BXReadFileAt(int directory, std::string_view name, BXFileReadFailure* failure = nullptr);
inline std::optional<std::string> BXReadFile(std::string_view path, BXFileReadFailure* failure = nullptr) {
    return BXReadFileAt(AT_FDCWD, path, failure);
}

}  // namespace internal

#endif

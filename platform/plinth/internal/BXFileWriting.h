// BXFileWriting.h - writing whole files, atomically when asked.
#ifndef PLINTH_INTERNAL_BXFILEWRITING_H
#define PLINTH_INTERNAL_BXFILEWRITING_H

#ifndef MW_INSIDE_PLINTH
#error "plinth/internal/BXFileWriting.h is internal to Plinth"
#endif

#include <optional>
#include <string>
#include <string_view>

namespace internal {

// Writes `bytes` to `path`. With `atomically`, the bytes go to a temporary file in the same
// directory, which is flushed to disk and renamed over `path`; a failure removes the temporary
// file and leaves any old file untouched. Answers false on failure (errno tells why).
bool BXWriteFile(std::string_view path, std::string_view bytes, bool atomically);
// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> BXReadFile(std::string_view path);

}  // namespace internal

#endif

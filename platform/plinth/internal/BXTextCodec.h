// BXTextCodec.h - converting UTF-8 text to and from the bytes of a string encoding.
//
// The string class's encoding operations are built on these two functions. Reading is strict:
// bytes that are not valid text in the encoding answer nothing, never a guess. Writing is strict
// unless asked to be lossy, in which case a character the encoding lacks becomes its letter
// without accents or other marks when the encoding has that (e -> e for é, fi for ﬁ), else "?";
// combining marks are dropped. Both answer nothing for an encoding they do not know.
#ifndef PLINTH_INTERNAL_BXTEXTCODEC_H
#define PLINTH_INTERNAL_BXTEXTCODEC_H

#ifndef MW_INSIDE_PLINTH
#error "plinth/internal/BXTextCodec.h is internal to Plinth"
#endif

#include "plinth/BXStringEncoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace internal {

bool BXIsSupportedEncoding(BXStringEncoding encoding) noexcept;

// The UTF-8 text of `bytes` read in `encoding`.
std::optional<std::string> BXDecodeText(std::string_view bytes, BXStringEncoding encoding);

// `utf8` written in `encoding`. Malformed UTF-8 in the input counts as U+FFFD characters.
std::optional<std::string> BXEncodeText(std::string_view utf8, BXStringEncoding encoding, bool lossy);

}  // namespace internal

#endif

// BXUTF8.h - decoding and encoding UTF-8, shared by the string and encoding code.
#ifndef PLINTH_INTERNAL_BXUTF8_H
#define PLINTH_INTERNAL_BXUTF8_H

#ifndef MW_INSIDE_PLINTH
#error "plinth/internal/BXUTF8.h is internal to Plinth"
#endif

#include <string>
#include <string_view>

namespace internal {

// Decodes the code point at `i` and advances `i`. Malformed bytes decode as U+FFFD, one byte
// at a time, so decoding always terminates.
char32_t BXDecodeUTF8(std::string_view text, size_t& i) noexcept;
void BXAppendUTF8(std::string& out, char32_t c);
// Byte offset of character `index`, or text.size() when the text has fewer characters.
size_t BXUTF8Offset(std::string_view text, size_t index) noexcept;
size_t BXUTF8Length(std::string_view text) noexcept;
bool BXIsValidUTF8(std::string_view text) noexcept;

}  // namespace internal

#endif

// BXEncodingTables.h - character tables of the 8-bit encodings that iconv cannot convert.
//
// The C library has converters for every encoding strings support except NEXTSTEP and Symbol;
// these tables give the Unicode character of each byte for those two. They are plain constant
// arrays, so nothing runs when the library loads.
#ifndef PLINTH_INTERNAL_BXENCODINGTABLES_H
#define PLINTH_INTERNAL_BXENCODINGTABLES_H

#ifndef MW_INSIDE_PLINTH
#error "plinth/internal/BXEncodingTables.h is internal to Plinth"
#endif

namespace internal {

// NEXTSTEP: bytes 0x00-0x7F are ASCII; entry i is the character of byte 0x80 + i, 0 where the
// byte has no character.
extern const char16_t BXNEXTSTEPHighHalf[128];

// Symbol: entry i is the character of byte i, 0 where the byte has no character (byte 0 is
// U+0000 itself). Bytes 0x00-0x1F are the control characters, so that tabs and line ends pass.
extern const char16_t BXSymbolCharacters[256];

// Characters that Symbol writes with the byte of a look-alike it already has (U+2206 INCREMENT as
// the Delta byte, ...): {character, byte} pairs, used when converting to Symbol only.
struct BXSymbolAlias {
    char16_t character;
    unsigned char byte;
};
extern const BXSymbolAlias BXSymbolAliases[4];

}  // namespace internal

#endif

// BXStringEncoding.h - the character encodings that strings convert to and from.
//
// Strings hold UTF-8; bytes from files, databases and older programs come in one of the
// encodings below. `BXString` converts both ways (`initWithBytes`, `dataUsingEncoding`, the
// 8-bit `cString` family) and lists what it can convert (`availableStringEncodings`, a list that
// ends with 0, and `localizedNameOfStringEncoding`). The numbers are part of the interface:
// models and programs store them, so they never change.
//
// How each encoding is converted:
//   - UTF-8, ASCII and ISO Latin 1 directly;
//   - NEXTSTEP and Symbol by our own tables (internal/BXEncodingTables.cpp), as the C library
//     has no converter for them;
//   - NonLossyASCII by its escape rules (see BXStringEncodingNonLossyASCII below);
//   - every other encoding through the C library's iconv.
#ifndef PLINTH_BXSTRINGENCODING_H
#define PLINTH_BXSTRINGENCODING_H

#include "plinth/BXConstant.h"
#include "plinth/PlinthExport.h"

#include <cstdint>

enum BXStringEncoding : uint32_t {
    BXStringEncodingNone = 0,  // ends the list of available encodings; "no encoding" elsewhere
    BXStringEncodingASCII = 1,
    BXStringEncodingNEXTSTEP = 2,
    BXStringEncodingJapaneseEUC = 3,
    BXStringEncodingUTF8 = 4,
    BXStringEncodingISOLatin1 = 5,
    BXStringEncodingSymbol = 6,
    // ASCII in which "\" is written "\\", characters U+0080 to U+00FF as "\" and three octal
    // digits, and every other character as "\u" and four lower-case hexadecimal digits per
    // UTF-16 unit. Any string converts without loss; reading accepts upper-case digits too.
    BXStringEncodingNonLossyASCII = 7,
    // The ASCII-compatible form (Windows code page 932): bytes 0x5C and 0x7E stay backslash and
    // tilde, as SQL text and paths need.
    BXStringEncodingShiftJIS = 8,
    BXStringEncodingISOLatin2 = 9,
    // UTF-16. Written big-endian after a byte-order mark; read in the order its mark gives, and
    // big-endian when it has none.
    BXStringEncodingUnicode = 10,
    BXStringEncodingUTF16 = BXStringEncodingUnicode,
    BXStringEncodingWindowsCP1251 = 11,  // Cyrillic
    BXStringEncodingWindowsCP1252 = 12,  // Western European
    BXStringEncodingWindowsCP1253 = 13,  // Greek
    BXStringEncodingWindowsCP1254 = 14,  // Turkish
    BXStringEncodingWindowsCP1250 = 15,  // Central European
    BXStringEncodingISO2022JP = 21,
    BXStringEncodingMacOSRoman = 30,
    // Byte order given by the name; written and read without a byte-order mark.
    BXStringEncodingUTF16BigEndian = 0x90000100,
    BXStringEncodingUTF16LittleEndian = 0x94000100,
    // UTF-32: written big-endian after a byte-order mark, read like UTF-16.
    BXStringEncodingUTF32 = 0x8c000100,
    BXStringEncodingUTF32BigEndian = 0x98000100,
    BXStringEncodingUTF32LittleEndian = 0x9c000100,
};

// Raised when a string must be converted to an encoding that cannot represent it.
PLINTH_EXPORT inline constinit const BXConstant BXCharacterConversionException{"BXCharacterConversionException"};

#endif

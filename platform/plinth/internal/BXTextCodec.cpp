// BXTextCodec.cpp - converting UTF-8 text to and from the bytes of a string encoding.
//
// UTF-8, ASCII and ISO Latin 1 are converted here directly, NEXTSTEP and Symbol with the tables
// of BXEncodingTables.cpp, NonLossyASCII by its escape rules, and every other encoding with the
// C library's iconv. UTF-16 and UTF-32 with a byte-order mark are iconv's big- and little-endian
// converters with the mark handled here, so that the byte order never depends on the machine.
// Each thread opens an iconv converter once per encoding and direction and resets it before each
// use (iconv converters keep shift state and may not be shared between threads).
#include "plinth/internal/BXTextCodec.h"

#include "plinth/internal/BXEncodingTables.h"
#include "plinth/internal/BXUTF8.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

namespace internal {
namespace {

// ---------------------------------------------------------------------------------------------
// Lossy replacements

bool isMark(char32_t c) {
    // ICU's general category covers the three kinds of mark. A stand-alone accent such as U+00B4
    // is a symbol, not a mark, so it goes on to be decomposed.
    int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// What lossy writing tries in place of a character the encoding lacks: its compatibility
// decomposition without marks (the letter under an accent, the letters of a ligature); nothing
// for a mark itself; "?" when the character does not decompose.
std::u32string lossyReplacement(char32_t c) {
    // An empty answer makes the writers emit nothing, so "e" followed by U+0301 loses only the
    // accent and gains no "?".
    if (isMark(c)) return {};
    std::u32string out;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
    UChar buffer[32];
    // ICU answers a negative length for a character without a decomposition, and the same -1
    // stands in when the normalizer cannot be had. A result too long for the buffer sets a failing
    // status. All three cases skip the loop and end as "?".
    int32_t length = U_SUCCESS(status) ? unorm2_getDecomposition(nfkd, static_cast<UChar32>(c), buffer, 32, &status) : -1;
    if (U_SUCCESS(status) && length > 0) {
        for (int32_t i = 0; i < length;) {
            UChar32 d;
            // U16_NEXT joins surrogate pairs and advances `i` itself, which is why the loop header
            // has no step. For é the units are "e" and U+0301, and only "e" is kept.
            U16_NEXT(buffer, i, length, d);
            if (!isMark(static_cast<char32_t>(d))) out.push_back(static_cast<char32_t>(d));
        }
    }
    // This also catches a character that is no mark itself but decomposes to marks alone, such as
    // the halfwidth voiced sound mark U+FF9E.
    if (out.empty()) out.push_back(U'?');
    return out;
}

// Malformed UTF-8 made well-formed: each bad byte becomes U+FFFD.
std::string wellFormed(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    // The decoder moves `i` on by one byte for each malformed byte, so a euro sign cut to E2 82 at
    // the end of the text becomes two U+FFFD. Each of them takes three bytes, so the result can be
    // longer than the input.
    for (size_t i = 0; i < utf8.size();) BXAppendUTF8(out, BXDecodeUTF8(utf8, i));
    return out;
}

// ---------------------------------------------------------------------------------------------
// One byte per character: ASCII, ISO Latin 1, NEXTSTEP, Symbol

using ByteForCharacter = int (*)(char32_t);  // the byte, or -1 when the encoding lacks it

int asciiByte(char32_t c) { return c < 0x80 ? static_cast<int>(c) : -1; }
// The first 256 code points have the same numbers as the Latin 1 bytes, so the value is the byte.
int latin1Byte(char32_t c) { return c <= 0xFF ? static_cast<int>(c) : -1; }

// The lower half is ASCII. The upper half is searched in the decoding table, where a zero entry
// marks a byte without a character; index `i` stands for byte 0x80 + i, and the lowest matching
// byte wins.
int nextstepByte(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    for (int i = 0; i < 128; ++i)
        if (BXNEXTSTEPHighHalf[i] != 0 && BXNEXTSTEPHighHalf[i] == c) return 0x80 + i;
    return -1;
}

int symbolByte(char32_t c) {
    // Zero is answered ahead of the search because a zero entry in the table means "no character",
    // so the loop could not find it.
    if (c == 0) return 0;
    for (int i = 1; i < 256; ++i)
        if (BXSymbolCharacters[i] != 0 && BXSymbolCharacters[i] == c) return i;
    // Aliases are tried only after the main table, so they never override it. Reading does not
    // consult them: a character written through an alias reads back as whatever the table holds
    // for that byte.
    for (const BXSymbolAlias& alias : BXSymbolAliases)
        if (alias.character == c) return alias.byte;
    return -1;
}

// Shared by the four one-byte encodings, which differ only in `byteFor`. A strict call gives up at
// the first character without a byte and discards what was written so far.
std::optional<std::string> encodeBytewise(std::string_view utf8, ByteForCharacter byteFor, bool lossy) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = BXDecodeUTF8(utf8, i);
        int byte = byteFor(c);
        if (byte >= 0) {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        if (!lossy) return std::nullopt;
        // Each replacement character must itself exist in the encoding, otherwise "?" is tried,
        // and if that is lacking too nothing is written. In ASCII, U+00BD decomposes to "1",
        // U+2044 and "2"; the fraction slash has no byte, so the output is "1?2".
        for (char32_t r : lossyReplacement(c)) {
            int b = byteFor(r);
            if (b < 0) b = byteFor(U'?');
            if (b >= 0) out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

// ASCII bytes are already UTF-8, so once no byte has the high bit set they can be copied
// unchanged.
std::optional<std::string> decodeASCII(std::string_view bytes) {
    for (unsigned char b : bytes)
        if (b >= 0x80) return std::nullopt;
    return std::string(bytes);
}

// This cannot fail, since each byte is its own code point. Bytes from 0x80 up take two bytes in
// UTF-8, which the reservation allows for: E9 becomes C3 A9.
std::string decodeLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) BXAppendUTF8(out, b);
    return out;
}

std::optional<std::string> decodeNEXTSTEP(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        char32_t c = b < 0x80 ? b : BXNEXTSTEPHighHalf[b - 0x80];
        // A zero from the table means the byte is unassigned and the whole text is refused. Byte 0
        // is a real U+0000 and must pass.
        if (c == 0 && b != 0) return std::nullopt;
        BXAppendUTF8(out, c);
    }
    return out;
}

std::optional<std::string> decodeSymbol(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char b : bytes) {
        // The whole byte range goes through the table, including the lower half, because Symbol
        // does not share ASCII's layout. The zero test below therefore applies to bytes under 0x80
        // as well.
        char32_t c = BXSymbolCharacters[b];
        if (c == 0 && b != 0) return std::nullopt;
        BXAppendUTF8(out, c);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// NonLossyASCII

std::string encodeNonLossyASCII(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // The longest escape is a backslash, "u" and four digits, which with the terminating zero
    // takes seven bytes.
    char escape[8];
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = BXDecodeUTF8(utf8, i);
        if (c == '\\') {
            // A backslash is doubled so that the reader can tell it from the start of an escape.
            out.append("\\\\");
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c <= 0xFF) {
            // The width is fixed at three octal digits so that a digit following in the text is
            // not absorbed: "é1" becomes \3511, read back as \351 and then "1".
            std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(c));
            out.append(escape);
        } else {
            char16_t units[2];
            int count = 1;
            units[0] = static_cast<char16_t>(c);
            if (c >= 0x10000) {
                // Above U+FFFF the character is split into surrogates. For U+1F600 the remainder
                // is 0xF600: its upper bits 0x3D give D83D and its low ten bits 0x200 give DE00.
                units[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                units[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
                count = 2;
            }
            for (int k = 0; k < count; ++k) {
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(units[k]));
                out.append(escape);
            }
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads "\uXXXX" at `i` (the backslash); answers the unit and advances, or -1.
long readUnitEscape(std::string_view bytes, size_t& i) {
    // The length is tested first, so the indexing after it stays within the text. `i` moves only
    // when all four digits are good, and a unit lies in 0 to 0xFFFF, so -1 cannot be mistaken for
    // one.
    if (i + 6 > bytes.size() || bytes[i] != '\\' || (bytes[i + 1] != 'u' && bytes[i + 1] != 'U')) return -1;
    long unit = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        int digit = hexValue(bytes[k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    i += 6;
    return unit;
}

// Reads what `encodeNonLossyASCII` writes and accepts "\U" and hex digits in either case as well.
// Any other escape, an incomplete one or a byte outside ASCII refuses the whole text.
std::optional<std::string> decodeNonLossyASCII(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80) return std::nullopt;
        if (b != '\\') {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        if (i + 1 >= bytes.size()) return std::nullopt;
        char next = bytes[i + 1];
        if (next == '\\') {
            out.push_back('\\');
            i += 2;
        } else if (next == 'u' || next == 'U') {
            long unit = readUnitEscape(bytes, i);
            // A low surrogate may only appear as the second half of a pair, so one met here is
            // refused.
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return std::nullopt;
            char32_t c = static_cast<char32_t>(unit);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                long low = readUnitEscape(bytes, i);
                // The low half must follow directly. When no unit escape comes next, `low` is -1
                // and fails the same range test.
                if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
                c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
            }
            BXAppendUTF8(out, c);
        } else if (next >= '0' && next <= '7') {
            if (i + 4 > bytes.size()) return std::nullopt;
            unsigned value = 0;
            for (size_t k = i + 1; k < i + 4; ++k) {
                if (bytes[k] < '0' || bytes[k] > '7') return std::nullopt;
                value = value * 8 + static_cast<unsigned>(bytes[k] - '0');
            }
            // Three octal digits reach 511, but this form stands only for values up to \377, so
            // \400 is refused.
            if (value > 0xFF) return std::nullopt;
            BXAppendUTF8(out, value);
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// iconv

const char* iconvName(BXStringEncoding encoding) {
    // A null answer means iconv is not used for the encoding. `BXIsSupportedEncoding` and
    // `converterFor` both depend on that, so a case added here makes an encoding supported,
    // readable and writable through their default branches.
    switch (encoding) {
    case BXStringEncodingJapaneseEUC: return "EUC-JP";
    case BXStringEncodingShiftJIS: return "CP932";
    case BXStringEncodingISOLatin2: return "ISO-8859-2";
    case BXStringEncodingWindowsCP1250: return "CP1250";
    case BXStringEncodingWindowsCP1251: return "CP1251";
    case BXStringEncodingWindowsCP1252: return "CP1252";
    case BXStringEncodingWindowsCP1253: return "CP1253";
    case BXStringEncodingWindowsCP1254: return "CP1254";
    case BXStringEncodingISO2022JP: return "ISO-2022-JP";
    case BXStringEncodingMacOSRoman: return "MACINTOSH";
    case BXStringEncodingUTF16BigEndian: return "UTF-16BE";
    case BXStringEncodingUTF16LittleEndian: return "UTF-16LE";
    case BXStringEncodingUTF32BigEndian: return "UTF-32BE";
    case BXStringEncodingUTF32LittleEndian: return "UTF-32LE";
    default: return nullptr;
    }
}

// Owns one iconv handle and closes it once, which is why copying is ruled out. Opening may fail
// without an exception, so `isOpen` has to be checked before `reset`.
class Converter {
public:
    Converter(const char* to, const char* from) : _handle(iconv_open(to, from)) {}
    ~Converter() {
        if (isOpen()) iconv_close(_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool isOpen() const { return _handle != reinterpret_cast<iconv_t>(-1); }
    // Back to the initial shift state, for a new conversion.
    iconv_t reset() const {
        iconv(_handle, nullptr, nullptr, nullptr, nullptr);
        return _handle;
    }

private:
    iconv_t _handle;
};

// This thread's converter between UTF-8 and `encoding`; none when iconv cannot open one.
const Converter* converterFor(BXStringEncoding encoding, bool toUTF8) {
    // The key includes the direction because an iconv handle converts one way only. The map keeps
    // the converters until the thread ends, so the pointer handed out stays good for that long but
    // must not be passed to another thread.
    thread_local std::map<std::pair<uint32_t, bool>, std::unique_ptr<Converter>> converters;
    std::unique_ptr<Converter>& slot = converters[{encoding, toUTF8}];
    if (!slot) {
        const char* name = iconvName(encoding);
        if (!name) return nullptr;
        // A converter that failed to open is stored too, so later calls answer none without trying
        // iconv_open again.
        slot = std::make_unique<Converter>(toUTF8 ? "UTF-8" : name, toUTF8 ? name : "UTF-8");
    }
    return slot->isOpen() ? slot.get() : nullptr;
}

// Feeds input to `cd` until it is used up or rejected; answers 0, EILSEQ (a sequence the
// converter rejects, at `in`) or EINVAL (input ends inside a sequence). With no input, writes
// the sequence that returns to the initial shift state.
int convert(iconv_t cd, char*& in, size_t& inLeft, std::string& out, size_t* irreversible = nullptr) {
    for (;;) {
        size_t used = out.size();
        // The constant leaves room for a shift sequence even when no input is left. The size is
        // only an estimate, as a full buffer leads to another round.
        size_t room = inLeft * 2 + 32;
        out.resize(used + room);
        // The pointer has to be taken after the resize, which may move the string's storage.
        char* o = out.data() + used;
        size_t oLeft = room;
        size_t result = in ? iconv(cd, &in, &inLeft, &o, &oLeft) : iconv(cd, nullptr, nullptr, &o, &oLeft);
        // errno is read at once, before another library call can change it, and means something
        // only when iconv answers -1.
        int error = result == static_cast<size_t>(-1) ? errno : 0;
        // Cuts off the part iconv left unused, so `out` ends exactly at the last byte written,
        // also when an error is returned.
        out.resize(out.size() - oLeft);
        // A full buffer is not a failure: iconv has moved `in` and `inLeft` past what it consumed,
        // so the next round continues there and appends.
        if (error == E2BIG) continue;
        if (error == 0 && irreversible) *irreversible += result;
        return error;
    }
}

int convertText(iconv_t cd, std::string_view text, std::string& out, size_t* irreversible = nullptr) {
    // iconv's signature wants a non-const pointer, although it does not write to the input.
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    return convert(cd, in, inLeft, out, irreversible);
}

std::optional<std::string> iconvDecode(std::string_view bytes, BXStringEncoding encoding) {
    const Converter* converter = converterFor(encoding, true);
    if (!converter) return std::nullopt;
    iconv_t cd = converter->reset();
    std::string out;
    out.reserve(bytes.size() * 2);
    // Input that ends inside a character (EINVAL) is refused just like a malformed sequence, so no
    // partial text is returned.
    if (convertText(cd, bytes, out) != 0) return std::nullopt;
    char* none = nullptr;
    size_t zero = 0;
    // A null input pointer selects the flush in `convert`, which completes the conversion.
    convert(cd, none, zero, out);
    // The converters reject malformed input; check anyway, the string class relies on it.
    if (!BXIsValidUTF8(out)) return std::nullopt;
    return out;
}

// Expects well-formed UTF-8, which `BXEncodeText` ensures; a rejected sequence then means a
// character the encoding lacks, not bad input.
std::optional<std::string> iconvEncode(std::string_view utf8, BXStringEncoding encoding, bool lossy) {
    const Converter* converter = converterFor(encoding, false);
    if (!converter) return std::nullopt;
    iconv_t cd = converter->reset();
    std::string out;
    out.reserve(utf8.size() + 16);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    size_t irreversible = 0;
    for (;;) {
        int error = convert(cd, in, inLeft, out, &irreversible);
        if (error == 0) break;
        if (error != EILSEQ || !lossy) return std::nullopt;
        // `convert` stops with `in` at the rejected character and everything before it already in
        // `out`, so the pointer difference is that character's byte offset.
        size_t position = static_cast<size_t>(in - utf8.data());
        // Decoding also moves `position` past the character. The loop resumes from there, so it
        // advances on each round and ends.
        char32_t rejected = BXDecodeUTF8(utf8, position);
        for (char32_t r : lossyReplacement(rejected)) {
            std::string piece;
            BXAppendUTF8(piece, r);
            // The replacement goes through the same converter as the text, keeping its shift state
            // in step with the bytes in `out`. In ISO-2022-JP, for example, a letter after kanji
            // needs an escape sequence first, which the converter supplies.
            if (convertText(cd, piece, out) != 0) convertText(cd, "?", out);
        }
        in = const_cast<char*>(utf8.data()) + position;
        inLeft = utf8.size() - position;
    }
    // A strict conversion must read back as the same text.
    if (!lossy && irreversible > 0) return std::nullopt;
    char* none = nullptr;
    size_t zero = 0;
    // Stateful encodings must end in their initial state: ISO-2022-JP text that ends in kanji gets
    // the closing ESC ( B here. For stateless encodings this adds nothing.
    convert(cd, none, zero, out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Byte-order marks

constexpr std::string_view utf16BigEndianMark("\xFE\xFF", 2);
constexpr std::string_view utf16LittleEndianMark("\xFF\xFE", 2);
// The explicit length is needed because the mark starts with zero bytes; a view built from the
// pointer alone would be empty.
constexpr std::string_view utf32BigEndianMark("\x00\x00\xFE\xFF", 4);
constexpr std::string_view utf32LittleEndianMark("\xFF\xFE\x00\x00", 4);

// The fixed-order encoding that reads `bytes`, with their byte-order mark removed.
BXStringEncoding orderOfMarkedText(std::string_view& bytes, BXStringEncoding encoding) {
    // Only the marks of the requested width are compared, because the little-endian UTF-32 mark
    // begins with the UTF-16 one. Read as UTF-16, FF FE 00 00 is a mark followed by U+0000.
    bool utf16 = encoding == BXStringEncodingUnicode;
    std::string_view big = utf16 ? utf16BigEndianMark : utf32BigEndianMark;
    std::string_view little = utf16 ? utf16LittleEndianMark : utf32LittleEndianMark;
    BXStringEncoding bigOrder = utf16 ? BXStringEncodingUTF16BigEndian : BXStringEncodingUTF32BigEndian;
    BXStringEncoding littleOrder = utf16 ? BXStringEncodingUTF16LittleEndian : BXStringEncodingUTF32LittleEndian;
    if (bytes.starts_with(big)) {
        bytes.remove_prefix(big.size());
        return bigOrder;
    }
    if (bytes.starts_with(little)) {
        bytes.remove_prefix(little.size());
        return littleOrder;
    }
    // Text without a mark is taken as big-endian and nothing is removed from it.
    return bigOrder;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool BXIsSupportedEncoding(BXStringEncoding encoding) noexcept {
    // For the iconv encodings this tells that a converter name is known, not that iconv can open
    // it, so a conversion can still answer nothing. The cases listed here must match those handled
    // in `BXDecodeText` and `BXEncodeText`.
    switch (encoding) {
    case BXStringEncodingUTF8:
    case BXStringEncodingASCII:
    case BXStringEncodingISOLatin1:
    case BXStringEncodingNEXTSTEP:
    case BXStringEncodingSymbol:
    case BXStringEncodingNonLossyASCII:
    case BXStringEncodingUnicode:
    case BXStringEncodingUTF32:
        return true;
    default:
        return iconvName(encoding) != nullptr;
    }
}

std::optional<std::string> BXDecodeText(std::string_view bytes, BXStringEncoding encoding) {
    switch (encoding) {
    case BXStringEncodingUTF8:
        if (!BXIsValidUTF8(bytes)) return std::nullopt;
        return std::string(bytes);
    case BXStringEncodingASCII: return decodeASCII(bytes);
    case BXStringEncodingISOLatin1: return decodeLatin1(bytes);
    case BXStringEncodingNEXTSTEP: return decodeNEXTSTEP(bytes);
    case BXStringEncodingSymbol: return decodeSymbol(bytes);
    case BXStringEncodingNonLossyASCII: return decodeNonLossyASCII(bytes);
    case BXStringEncodingUnicode:
    case BXStringEncodingUTF32: {
        // This needs its own statement: the call shortens `bytes` through the reference, and
        // inside the argument list of `iconvDecode` the view might be copied before the mark is
        // removed.
        BXStringEncoding order = orderOfMarkedText(bytes, encoding);
        return iconvDecode(bytes, order);
    }
    default: return iconvDecode(bytes, encoding);
    }
}

std::optional<std::string> BXEncodeText(std::string_view utf8, BXStringEncoding encoding, bool lossy) {
    if (!BXIsSupportedEncoding(encoding)) return std::nullopt;
    // Declared outside the `if` because `utf8` may view it until the function returns.
    std::string repaired;
    if (!BXIsValidUTF8(utf8)) {
        // Repair comes before the choice of encoding, so malformed input counts as U+FFFD
        // everywhere: strict ASCII refuses it, lossy ASCII writes "?", and UTF-8 returns the
        // repaired text.
        repaired = wellFormed(utf8);
        utf8 = repaired;
    }
    switch (encoding) {
    case BXStringEncodingUTF8: return std::string(utf8);
    case BXStringEncodingASCII: return encodeBytewise(utf8, asciiByte, lossy);
    case BXStringEncodingISOLatin1: return encodeBytewise(utf8, latin1Byte, lossy);
    case BXStringEncodingNEXTSTEP: return encodeBytewise(utf8, nextstepByte, lossy);
    case BXStringEncodingSymbol: return encodeBytewise(utf8, symbolByte, lossy);
    case BXStringEncodingNonLossyASCII: return encodeNonLossyASCII(utf8);
    case BXStringEncodingUnicode:
    case BXStringEncodingUTF32: {
        bool utf16 = encoding == BXStringEncodingUnicode;
        // Marked text is always written big-endian: "A" becomes FE FF 00 41 in UTF-16. The
        // encodings with a fixed byte order take the default branch and get no mark.
        auto body = iconvEncode(utf8, utf16 ? BXStringEncodingUTF16BigEndian : BXStringEncodingUTF32BigEndian, lossy);
        if (!body) return std::nullopt;
        return std::string(utf16 ? utf16BigEndianMark : utf32BigEndianMark) + *body;
    }
    default: return iconvEncode(utf8, encoding, lossy);
    }
}

}  // namespace internal

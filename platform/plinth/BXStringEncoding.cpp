// BXStringEncoding.cpp - the string operations that convert text to and from encoded bytes.
//
// The conversions themselves are in internal/BXTextCodec.cpp; this file gives strings their
// encoding interface: the list of encodings with their names, initialisers from bytes, data in
// an encoding, and the 8-bit text of the default C-string encoding.
#include "plinth/BXString.h"

#include "plinth/BXData.h"
#include "plinth/BXException.h"
#include "plinth/internal/BXTextCodec.h"
#include "plinth/internal/BXUTF8.h"

#include <cstring>

namespace {

// Gives strings their way in from encoded bytes and out to them, with one table supplying both the
// list of encodings and their names. Incoming bytes pass through bytesOf to the decoder; the init
// methods then replace this string's text, while the stringWith methods make a new string.
// Outgoing text goes through BXEncodeText, strictly or with lossy conversion allowed. Failure is
// mostly answered with null, but cString raises and lossyCString falls back to an empty string.
struct EncodingName {
    BXStringEncoding encoding;
    const char* name;
};

// In the order availableStringEncodings lists them.
constexpr EncodingName encodingNames[] = {
    {BXStringEncodingASCII, "Western (ASCII)"},
    {BXStringEncodingNEXTSTEP, "Western (NEXTSTEP)"},
    {BXStringEncodingJapaneseEUC, "Japanese (EUC)"},
    {BXStringEncodingUTF8, "Unicode (UTF-8)"},
    {BXStringEncodingISOLatin1, "Western (ISO Latin 1)"},
    {BXStringEncodingSymbol, "Symbol"},
    {BXStringEncodingNonLossyASCII, "Non-lossy ASCII"},
    {BXStringEncodingShiftJIS, "Japanese (Shift JIS)"},
    {BXStringEncodingISOLatin2, "Central European (ISO Latin 2)"},
    {BXStringEncodingUnicode, "Unicode (UTF-16)"},
    {BXStringEncodingWindowsCP1251, "Cyrillic (Windows)"},
    {BXStringEncodingWindowsCP1252, "Western (Windows Latin 1)"},
    {BXStringEncodingWindowsCP1253, "Greek (Windows)"},
    {BXStringEncodingWindowsCP1254, "Turkish (Windows Latin 5)"},
    {BXStringEncodingWindowsCP1250, "Central European (Windows Latin 2)"},
    {BXStringEncodingISO2022JP, "Japanese (ISO 2022-JP)"},
    {BXStringEncodingMacOSRoman, "Western (Mac OS Roman)"},
    {BXStringEncodingUTF16BigEndian, "Unicode (UTF-16 big-endian)"},
    {BXStringEncodingUTF16LittleEndian, "Unicode (UTF-16 little-endian)"},
    {BXStringEncodingUTF32, "Unicode (UTF-32)"},
    {BXStringEncodingUTF32BigEndian, "Unicode (UTF-32 big-endian)"},
    {BXStringEncodingUTF32LittleEndian, "Unicode (UTF-32 little-endian)"},
};
// Taken from the table, so a new entry lengthens the public list without another change: 22
// entries make a list of 23 with its end mark.
constexpr size_t encodingCount = sizeof encodingNames / sizeof encodingNames[0];

// Wraps the array because a function cannot return a bare one, and makeEncodingList has to.
struct EncodingList {
    BXStringEncoding encodings[encodingCount + 1];
};

constexpr EncodingList makeEncodingList() {
    EncodingList list{};
    for (size_t i = 0; i < encodingCount; ++i) list.encodings[i] = encodingNames[i].encoding;
    // Callers receive only a pointer and no count, so this last slot is how they find the end.
    list.encodings[encodingCount] = BXStringEncodingNone;
    return list;
}
// Built at compile time and kept for the whole run, so the pointer given out stays valid and is
// not the caller's to free.
constexpr EncodingList availableEncodings = makeEncodingList();

std::string_view bytesOf(const void* bytes, size_t length) {
    // With length 0 the pointer is not looked at, so null is fine there; any other length needs
    // that many readable bytes.
    return length == 0 ? std::string_view() : std::string_view(static_cast<const char*>(bytes), length);
}

}  // namespace

const BXStringEncoding* BXString::availableStringEncodings() { return availableEncodings.encodings; }

Ref<BXString> BXString::localizedNameOfStringEncoding(BXStringEncoding encoding) {
    for (const EncodingName& entry : encodingNames)
        if (entry.encoding == encoding) return BXStr(entry.name);
    // Callers must be ready for null, which is the answer for an encoding absent from the table.
    return nullptr;
}

BXString* BXString::initWithBytes(const void* bytes, size_t length, BXStringEncoding encoding) {
    auto text = internal::BXDecodeText(bytesOf(bytes, length), encoding);
    // Leaves before `_text` is touched, so bytes that cannot be decoded do not cost the string its
    // old text.
    if (!text) return nullptr;
    _text = std::move(*text);
    return this;
}

BXString* BXString::initWithData(const BXData* data, BXStringEncoding encoding) {
    // Missing data counts as a failure, unlike data of length zero, which still goes to the
    // decoder.
    if (!data) return nullptr;
    return initWithBytes(data->bytes(), data->length(), encoding);
}

BXString* BXString::initWithCString(const char* bytes, size_t length) {
    return initWithBytes(bytes, length, defaultCStringEncoding());
}

BXString* BXString::initWithCString(const char* bytes) {
    // Has to come before strlen, which must not be given null.
    if (!bytes) return nullptr;
    return initWithBytes(bytes, std::strlen(bytes), defaultCStringEncoding());
}

Ref<BXString> BXString::stringWithBytes(const void* bytes, size_t length, BXStringEncoding encoding) {
    std::string_view text = bytesOf(bytes, length);
    // UTF-8, what databases hand out, is checked and copied straight into the new string.
    if (encoding == BXStringEncodingUTF8) return internal::BXIsValidUTF8(text) ? make<BXString>(text) : nullptr;
    // The other encodings take two steps, and the decoded text is moved, not copied, into the new
    // string.
    auto decoded = internal::BXDecodeText(text, encoding);
    if (!decoded) return nullptr;
    return make<BXString>(std::move(*decoded));
}

bool BXString::isValidUTF8(std::string_view bytes) noexcept { return internal::BXIsValidUTF8(bytes); }

Ref<BXString> BXString::stringWithData(const BXData* data, BXStringEncoding encoding) {
    if (!data) return nullptr;
    return stringWithBytes(data->bytes(), data->length(), encoding);
}

Ref<BXString> BXString::stringWithCString(const char* bytes, size_t length) {
    return stringWithBytes(bytes, length, defaultCStringEncoding());
}

Ref<BXString> BXString::stringWithCString(const char* bytes) {
    if (!bytes) return nullptr;
    return stringWithBytes(bytes, std::strlen(bytes), defaultCStringEncoding());
}

bool BXString::canBeConvertedToEncoding(BXStringEncoding encoding) const {
    // Performs the whole strict conversion and throws the bytes away. Code that wants them anyway
    // does better to call dataUsingEncoding once and test for null.
    return internal::BXEncodeText(_text, encoding, false).has_value();
}

Ref<BXData> BXString::dataUsingEncoding(BXStringEncoding encoding) const { return dataUsingEncoding(encoding, false); }

Ref<BXData> BXString::dataUsingEncoding(BXStringEncoding encoding, bool allowLossyConversion) const {
    // Strict conversion gives up the whole result over a single character without a form; no
    // partial data comes back.
    auto bytes = internal::BXEncodeText(_text, encoding, allowLossyConversion);
    if (!bytes) return nullptr;
    return make<BXData>(bytes->data(), bytes->size());
}

std::string BXString::cString() const {
    auto bytes = internal::BXEncodeText(_text, defaultCStringEncoding(), false);
    if (!bytes)
        BXException::raise(BXCharacterConversionException, "string \"%@\" has no form in the encoding \"%@\"", this,
                           localizedNameOfStringEncoding(defaultCStringEncoding()));
    // Reached only with a value, as raise does not return. The move is needed because returning
    // `*bytes` by itself would copy the text.
    return std::move(*bytes);
}

size_t BXString::cStringLength() const { return cString().size(); }

std::string BXString::lossyCString() const {
    // Does not raise: if even the lossy conversion yields nothing, the answer is an empty string,
    // which looks the same as that of an empty text.
    return internal::BXEncodeText(_text, defaultCStringEncoding(), true).value_or(std::string());
}

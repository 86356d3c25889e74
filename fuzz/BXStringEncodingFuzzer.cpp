// BXStringEncodingFuzzer.cpp - LINK: Plinth - reading arbitrary bytes in every string encoding.
//
// The first byte picks an encoding from the available list, the rest are the bytes to read.
// Reading answers a string of well-formed UTF-8 or none, never anything else. A string that was
// read always writes back lossily; in the encodings converted without iconv it also writes back
// strictly, and that reads back as the same text.
#include "plinth/Plinth.h"
#include "plinth/internal/BXUTF8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool convertedWithoutIconv(BXStringEncoding e) {
    switch (e) {
    case BXStringEncodingUTF8:
    case BXStringEncodingASCII:
    case BXStringEncodingISOLatin1:
    case BXStringEncodingNEXTSTEP:
    case BXStringEncodingSymbol:
    case BXStringEncodingNonLossyASCII:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void fail(const char* what, BXStringEncoding e) {
    std::fprintf(stderr, "%s (encoding %u)\n", what, static_cast<unsigned>(e));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t count = 0;
    for (const BXStringEncoding* e = BXString::availableStringEncodings(); *e; ++e) ++count;
    BXStringEncoding encoding = BXString::availableStringEncodings()[data[0] % count];
    Ref<BXString> text = BXString::stringWithBytes(data + 1, size - 1, encoding);
    if (!text) return 0;
    if (!internal::BXIsValidUTF8(text->view())) fail("read text is not well-formed UTF-8", encoding);
    if (!text->dataUsingEncoding(encoding, true)) fail("read text does not write back lossily", encoding);
    if (!convertedWithoutIconv(encoding)) return 0;
    Ref<BXData> written = text->dataUsingEncoding(encoding);
    if (!written) fail("read text does not write back", encoding);
    Ref<BXString> again = BXString::stringWithData(written, encoding);
    if (!again || !again->isEqual(text)) fail("written text reads back as other text", encoding);
    return 0;
}

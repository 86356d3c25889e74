// BXUTF8.cpp - decoding and encoding UTF-8.
#include "plinth/internal/BXUTF8.h"

#include <cstdint>
#include <cstring>

namespace internal {

// `i` must be below text.size(), since the first byte is read without a check.
char32_t BXDecodeUTF8(std::string_view text, size_t& i) noexcept {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) { ++i; return b0; }
    size_t extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
    // Refuses a stray continuation byte, a lead byte beyond U+10FFFF's range, and a sequence cut
    // off by the end of the text.
    if (extra == 0 || b0 > 0xF4 || i + extra >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload: five, four or three bits for one, two or three
    // further bytes. For C3 A9 that is 3, and 3 * 64 + 0x29 gives 0xE9.
    char32_t c = b0 & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    // An overlong form is refused by its length's minimum: C0 80 yields 0, below 0x80. Surrogates
    // are no characters in UTF-8.
    if (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) { ++i; return 0xFFFD; }
    i += extra + 1;
    return c;
}

void BXAppendUTF8(std::string& out, char32_t c) {
    // Values that UTF-8 cannot hold are replaced, so the output stays well-formed.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

size_t BXUTF8Offset(std::string_view text, size_t index) noexcept {
    size_t i = 0;
    while (index > 0 && i < text.size()) {
        BXDecodeUTF8(text, i);
        --index;
    }
    return i;
}

// A malformed byte counts as one character, matching the steps of `BXUTF8Offset`.
size_t BXUTF8Length(std::string_view text) noexcept {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) BXDecodeUTF8(text, i);
    return count;
}

bool BXIsValidUTF8(std::string_view text) noexcept {
    for (size_t i = 0; i < text.size();) {
        // Runs of ASCII, most of what databases and files hold, eight bytes at a time.
        for (uint64_t word = 0; i + 8 <= text.size(); i += 8) {
            std::memcpy(&word, text.data() + i, 8);
            // The mask tests the high bit of all eight bytes, so byte order does not matter.
            if (word & 0x8080808080808080ULL) break;
        }
        while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
        if (i == text.size()) break;
        size_t before = i;
        if (BXDecodeUTF8(text, i) == 0xFFFD) {
            // U+FFFD itself is valid when spelled out as its three bytes.
            if (text.substr(before, 3) != "\xEF\xBF\xBD") return false;
        }
    }
    return true;
}

}  // namespace internal

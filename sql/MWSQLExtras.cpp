// MWSQLExtras.cpp - the plain text of strings, numbers and data for adaptors writing SQL.
#include "sql/MWSQLExtras.h"

#include "plinth/BXData.h"
#include "plinth/BXNumber.h"

// Turns strings, numbers and data into bare text without quotes or escapes; a null argument gives
// null back, while data of length zero gives an empty string.
Ref<BXString> sqlString(const BXString* string) { return Ref<BXString>(const_cast<BXString*>(string)); }

Ref<BXString> sqlString(const BXNumber* number) { return number ? number->stringValue() : nullptr; }

Ref<BXString> sqlString(const BXData* data) { return hexString(data); }

Ref<BXString> hexString(const BXData* data) {
    if (!data) return nullptr;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(data->length() * 2);
    for (size_t i = 0; i < data->length(); ++i) {
        uint8_t byte = data->bytes()[i];
        // The high four bits come first, so the byte 0x3C appends "3" and then "C".
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return make<BXString>(std::move(text));
}

// BXValueTextFuzzer.cpp - LINK: Plinth - reading dates, decimal numbers and typed numbers from text.
//
// The input's first line is a format, the rest the text to read. Every reader of value text
// (calendar formats, everyday words, decimal numbers, numbers for a value type, number
// patterns) must answer a value or none without raising, and a decimal number must read back
// equal from the text it prints.
#include "plinth/Plinth.h"
#include "plinth/internal/BXNaturalLanguageDate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void failed(const char* what, std::string_view input) {
    std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(input.size()), input.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    std::string_view format = input.substr(0, newline);
    std::string_view text = newline == std::string_view::npos ? input : input.substr(newline + 1);
    try {
        BXCalendarDate::dateWithString(text, format);
        Ref<BXCalendarDate> now = BXCalendarDate::dateWithYear(2024, 3, 13, 15, 45, 30, BXTimeZone::timeZoneWithName("Europe/Paris"));
        internal::BXDateFromNaturalLanguage(text, now);
        if (Ref<BXDecimalNumber> n = BXDecimalNumber::decimalNumberWithString(text)) {
            Ref<BXDecimalNumber> again = BXDecimalNumber::decimalNumberWithString(n->stringValue()->view());
            if (!again || !again->isEqual(n) || again->hash() != n->hash()) failed("decimal does not read back", input);
        }
        Ref<BXString> string = BXStr(text);
        for (char type : std::string_view("cCsSiIlLqQfdB\0", 14)) internal::numberWithString(string, type);
        auto formatter = make<BXNumberFormatter>();
        formatter->setFormat(BXStr(format));
        Ref<BXObject> value;
        if (formatter->getObjectValue(&value, string, nullptr) && value) formatter->stringForObjectValue(value);
    } catch (const BXException& e) {
        failed(e.description()->UTF8String(), input);
    }
    return 0;
}

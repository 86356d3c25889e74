// BXPropertyListFuzzer.cpp - LINK: Plinth - the text property-list reader on arbitrary input.
//
// Any input either parses or raises BXParseErrorException; nothing else may happen. A value that
// parses is written back in text form, and reading that text must give an equal value: the
// writer quotes and escapes everything the reader would take otherwise.
#include "plinth/BXPropertyList.h"
#include "plinth/Plinth.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Ref<BXObject> plist;
    try {
        plist = BXPropertyListFromString(text, "input");
    } catch (const BXException& e) {
        if (!e.hasName(BXParseErrorException)) {
            std::fprintf(stderr, "reader raised %s\n", e.description()->UTF8String());
            std::abort();
        }
        return 0;
    }
    std::string written = BXPropertyListText(plist);
    Ref<BXObject> again;
    try {
        again = BXPropertyListFromString(written, "written");
    } catch (const BXException& e) {
        std::fprintf(stderr, "written text does not read back: %s\n%s\n", e.reason()->UTF8String(), written.c_str());
        std::abort();
    }
    if (!plist->isEqual(again)) {
        std::fprintf(stderr, "written text reads back as another value:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}

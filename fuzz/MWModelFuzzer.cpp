// MWModelFuzzer.cpp - LINK: MWAccess - reading a single-file model from arbitrary input.
//
// Model files come from outside. Whatever a parsed dictionary holds (wrong kinds of values,
// missing keys, names that cannot be file names, joins of unknown attributes), building every
// entity with its attributes and relationships and encoding the model again either works or
// raises a BXException; it never crashes. Building twice from the same text gives the same
// encoding.
#include "access/MWAccess.h"

#include "plinth/BXPropertyList.h"
#include "plinth/BXPropertyListWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The encoded model, or nothing when reading raised.
std::optional<std::string> readAndEncode(BXDictionary* plist) {
    try {
        Ref<MWModel> model = make<MWModel>();
        model->initWithPropertyList(plist, nullptr);
        model->loadAllModelObjects();
        auto encoded = make<BXMutableDictionary>();
        model->encodeIntoPropertyList(encoded);
        return BXPropertyListText(encoded);
    } catch (const BXException&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ref<BXObject> parsed;
    try {
        parsed = BXPropertyListFromString(std::string_view(reinterpret_cast<const char*>(data), size), "input");
    } catch (const BXException&) {
        return 0;
    }
    auto plist = BXCast<BXDictionary>(parsed);
    if (!plist) return 0;
    std::optional<std::string> first = readAndEncode(plist);
    std::optional<std::string> second = readAndEncode(plist);
    if (first != second) {
        std::fprintf(stderr, "reading the same model twice gave different encodings\n");
        std::abort();
    }
    return 0;
}

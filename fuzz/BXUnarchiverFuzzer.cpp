// BXUnarchiverFuzzer.cpp - LINK: Plinth - the unarchiver on arbitrary bytes.
//
// Any input either unarchives or raises BXInvalidArgumentException; nothing else may happen. A
// graph that unarchives is archived again, and unarchiving that archive and archiving the result
// once more must give the same bytes. FuzzPair, a coding class with two objects, an integer and
// a double, lets the fuzzer reach coded objects and objects shared between them. Leak checking
// stays on: whatever the bytes, the graph made (in full or in part) owns no cycle.
#include "plinth/Plinth.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

class FuzzPair : public BXObject, public BXCoding {
    BX_CLASS(FuzzPair, BXObject)
    Ref<BXObject> first, second;
    long long count = 0;
    double ratio = 0;
    void encodeWithCoder(BXCoder* coder) const override {
        coder->encodeObject(first);
        coder->encodeInt(count);
        coder->encodeObject(second);
        coder->encodeDouble(ratio);
    }
    Ref<BXObject> initWithCoder(BXCoder* coder) override {
        first = coder->decodeObject();
        count = coder->decodeInt();
        second = coder->decodeObject();
        ratio = coder->decodeDouble();
        return Ref<BXObject>(this);
    }
};
BX_DEFINE_CLASS(FuzzPair, BXObject)

[[noreturn]] void failed(const char* what, const BXException* e) {
    std::fprintf(stderr, "%s%s%s\n", what, e ? ": " : "", e ? e->description()->UTF8String() : "");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        BXRegisterCodingClass<FuzzPair>(1);
        return true;
    }();
    (void)registered;
    Ref<BXObject> decoded;
    try {
        decoded = BXUnarchiver::unarchiveObjectWithData(BXData::dataWithBytes(data, size));
    } catch (const BXException& e) {
        if (!e.hasName(BXInvalidArgumentException)) failed("unarchiver raised another exception", e.copyException());
        return 0;
    }
    Ref<BXData> first, second;
    Ref<BXObject> again;
    try {
        first = BXArchiver::archivedDataWithRootObject(decoded);
        again = BXUnarchiver::unarchiveObjectWithData(first);
        second = BXArchiver::archivedDataWithRootObject(again);
    } catch (const BXException& e) {
        failed("an unarchived graph does not archive and unarchive again", e.copyException());
    }
    if (!first->isEqual(second)) failed("archiving an unarchived graph is not stable", nullptr);
    return 0;
}

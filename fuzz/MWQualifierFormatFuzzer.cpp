// MWQualifierFormatFuzzer.cpp - LINK: MWControl - the qualifier text parser on arbitrary input.
//
// Any input either parses or raises BXParseErrorException; nothing else may happen. A qualifier
// that parses prints a description which must parse back, without arguments, to an equal
// qualifier with the same hash and the same description. Inputs with directives are parsed a
// second time with a few arguments of each kind (a string with a quote and a percent sign, an
// integer, a real, null), so that substitution is fuzzed too. Every parsed qualifier is also
// evaluated against a small record: that may only raise BXInvalidArgumentException (values
// without a common order, operators the values do not understand).
#include "control/MWControl.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void failure(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

Ref<BXDictionary> sampleRecord() {
    auto inner = BXMutableDictionary::dictionary();
    inner->setObject(BXStr("Sales"), "name");
    auto record = BXMutableDictionary::dictionary();
    record->setObject(BXStr("Smith"), "name");
    record->setObject(BXNumber::numberWithInt(30), "age");
    record->setObject(MWNull::null(), "manager");
    record->setObject(inner, "department");
    record->setObject(BXArray::arrayWithObjects({inner, inner}), "projects");
    return record;
}

void check(const MWQualifier* qualifier) {
    std::string printed = qualifier->description()->utf8();
    Ref<MWQualifier> again;
    try {
        again = MWQualifier::qualifierWithQualifierFormat(printed);
    } catch (const BXException& e) {
        failure("description does not parse back", e.reason()->utf8() + "\n" + printed);
    }
    if (!again || !qualifier->isEqual(again) || qualifier->hash() != again->hash())
        failure("description parses back to another qualifier", printed);
    if (again->description()->utf8() != printed) failure("description changes when printed again", printed);
    try {
        qualifier->evaluateWithObject(sampleRecord());
    } catch (const BXException& e) {
        if (!e.hasName(BXInvalidArgumentException)) failure("evaluation raised", e.description()->utf8());
    }
}

void parseAndCheck(std::string_view text, const BXArray* arguments) {
    Ref<MWQualifier> qualifier;
    try {
        qualifier = MWQualifier::qualifierWithQualifierFormat(text, arguments);
    } catch (const BXException& e) {
        if (!e.hasName(BXParseErrorException)) failure("parser raised", e.description()->utf8());
        return;
    }
    if (qualifier) check(qualifier);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    parseAndCheck(text, nullptr);
    if (text.find('%') != std::string_view::npos) {
        Ref<BXArray> arguments = BXArray::arrayWithObjects({BXStr("o'k 5%"), BXNumber::numberWithInt(7),
                                                            BXNumber::numberWithDouble(2.5), MWNull::null()});
        parseAndCheck(text, arguments);
    }
    return 0;
}

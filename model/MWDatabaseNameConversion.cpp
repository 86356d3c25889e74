// MWDatabaseNameConversion.cpp - converting between database names and model names.
#include "model/MWDatabaseNameConversion.h"

#include "plinth/BXArray.h"

namespace {

// Converts names between the database's form and the model's form, working only on the strings
// passed in. Going to a model name splits at the separator, changes the case of each piece and
// joins the pieces again; going back marks the case changes with the separator and then changes
// the case of the whole. Neither direction keeps any state, and a null name gives null both ways.
bool hasBothCases(const BXString* name) {
    Ref<BXString> upper = name->uppercaseString();
    Ref<BXString> lower = name->lowercaseString();
    // Some character differs from its upper-case form, and some from its lower-case form.
    return !upper->isEqualToString(name) && !lower->isEqualToString(name);
}

Ref<BXString> capitalised(const BXString* piece) {
    if (piece->isEmpty()) return Ref<BXString>(const_cast<BXString*>(piece));
    return piece->substringToIndex(1)->uppercaseString()->stringByAppendingString(
        piece->substringFromIndex(1)->lowercaseString()->view());
}

}  // namespace

Ref<BXString> nameForExternalName(const BXString* name, const BXString* separator, bool initialCaps) {
    if (!name) return nullptr;
    if (hasBothCases(name) && name->rangeOfString("_").location == BXRange::NotFound)
        return Ref<BXString>(const_cast<BXString*>(name));
    // Without a separator the whole name is one piece, so EMP_NAME gives emp_name, or Emp_name
    // with initial capitals.
    Ref<BXArray> pieces = separator && !separator->isEmpty() ? name->componentsSeparatedByString(separator->view())
                                                              : BXArray::arrayWithObject(const_cast<BXString*>(name));
    std::string result;
    bool first = true;
    for (const auto& element : *pieces) {
        auto piece = static_cast<BXString*>(element.get());
        // Skipped before first is cleared, so a leading separator does not use up the lower-case
        // piece: _EMP_NAME split at "_" still gives empName.
        if (piece->isEmpty()) continue;
        Ref<BXString> converted = first && !initialCaps ? piece->lowercaseString() : capitalised(piece);
        result += converted->utf8();
        first = false;
    }
    return BXStr(result);
}

Ref<BXString> externalNameForInternalName(const BXString* name, const BXString* separator, bool useAllCaps) {
    if (!name) return nullptr;
    Ref<BXString> marked = name->stringMarkingUpcaseTransitionsWithDelimiter(separator ? separator->view() : std::string_view());
    return useAllCaps ? marked->uppercaseString() : marked->lowercaseString();
}

// MWQualifier.cpp - the qualifier base: operators, parsing entry points, text and tree output.
#include "control/MWQualifier.h"

#include "control/MWClassDescription.h"
#include "control/internal/MWQualifierFormat.h"
#include "plinth/BXException.h"

#include <iostream>

// Translates qualifier operators between kind, selector and text, and holds the base behaviour of
// qualifiers. One table drives the operator conversions in both directions, while format strings
// go to the internal parser. Key paths are checked by walking class descriptions, and arrays are
// filtered by evaluating the qualifier on each object.
BX_DEFINE_CLASS(MWQualifier, BXObject)

namespace {

// One row ties together the three forms of an operator. The kind's numeric value serves as index
// into the table, so a new kind needs its row at the matching position.
struct OperatorName {
    MWQualifierOperatorKind kind;
    const char* selector;
    const char* text;
};

// In the order of MWQualifierOperatorKind; the text is what descriptions print.
constexpr OperatorName operatorNames[] = {
    {MWQualifierOperatorKind::Equal, "isEqualTo:", "="},
    {MWQualifierOperatorKind::NotEqual, "isNotEqualTo:", "!="},
    {MWQualifierOperatorKind::LessThan, "isLessThan:", "<"},
    {MWQualifierOperatorKind::LessThanOrEqual, "isLessThanOrEqualTo:", "<="},
    {MWQualifierOperatorKind::GreaterThan, "isGreaterThan:", ">"},
    {MWQualifierOperatorKind::GreaterThanOrEqual, "isGreaterThanOrEqualTo:", ">="},
    {MWQualifierOperatorKind::Like, "isLike:", "like"},
    {MWQualifierOperatorKind::CaseInsensitiveLike, "isCaseInsensitiveLike:", "caseInsensitiveLike"},
};

// Folds only the letters A to Z, independent of the locale; other bytes must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

BXSelector MWSelectorForQualifierOperator(MWQualifierOperatorKind kind) {
    // Other has no row in the table, so it must leave before the lookup by index.
    if (kind == MWQualifierOperatorKind::Other) return {};
    return BXSelectorFromString(operatorNames[static_cast<size_t>(kind)].selector);
}

MWQualifierOperatorKind MWQualifierOperatorKindOfSelector(BXSelector selector) {
    if (!selector) return MWQualifierOperatorKind::Other;
    for (const OperatorName& name : operatorNames)
        if (selector.name() == name.selector) return name.kind;
    // A selector outside the table is still usable as an operator; Other only says it is not a
    // built-in one.
    return MWQualifierOperatorKind::Other;
}

// ---- parsing

Ref<MWQualifier> MWQualifier::qualifierWithQualifierFormat(const BXString* format) {
    // Goes through the overload with arguments, which raises when the format is none.
    return qualifierWithQualifierFormat(format, nullptr);
}

Ref<MWQualifier> MWQualifier::qualifierWithQualifierFormat(std::string_view format) {
    return internal::MWParseQualifierFormat(format, nullptr);
}

Ref<MWQualifier> MWQualifier::qualifierWithQualifierFormat(const BXString* format, const BXArray* arguments) {
    if (!format)
        BXException::raise(BXInvalidArgumentException, "no qualifier format given");
    return internal::MWParseQualifierFormat(format->view(), arguments);
}

Ref<MWQualifier> MWQualifier::qualifierWithQualifierFormat(std::string_view format, const BXArray* arguments) {
    return internal::MWParseQualifierFormat(format, arguments);
}

// ---- operators

Ref<BXString> MWQualifier::stringForOperatorSelector(BXSelector selector) {
    // Built-in operators give their symbol, so "isLike:" becomes "like"; another selector gives
    // its own name, and an empty one gives none.
    MWQualifierOperatorKind kind = MWQualifierOperatorKindOfSelector(selector);
    if (kind != MWQualifierOperatorKind::Other) return BXStr(operatorNames[static_cast<size_t>(kind)].text);
    return selector ? BXStr(selector.name()) : nullptr;
}

BXSelector MWQualifier::operatorSelectorForString(const BXString* string) {
    return string ? operatorSelectorForString(string->view()) : BXSelector();
}

// Tries the table's texts first, ignoring case, so "LIKE" gives "isLike:". Text that fits no form
// gives an empty selector rather than an exception.
BXSelector MWQualifier::operatorSelectorForString(std::string_view string) {
    for (const OperatorName& name : operatorNames)
        if (equalsIgnoringCase(string, name.text)) return BXSelectorFromString(name.selector);
    if (string == "==") return MWSelectorForQualifierOperator(MWQualifierOperatorKind::Equal);
    if (string == "<>") return MWSelectorForQualifierOperator(MWQualifierOperatorKind::NotEqual);
    // Accepts a selector name with one argument: the only colon must be the last character and
    // something must precede it. "isNear:" passes, while ":" and "a:b:" do not.
    if (string.size() > 1 && string.back() == ':' && string.find(':') == string.size() - 1)
        return BXSelectorFromString(string);
    return {};
}

Ref<BXArray> MWQualifier::allQualifierOperators() {
    BXArray::Storage operators;
    for (const OperatorName& name : operatorNames) operators.push_back(BXStr(name.text));
    return make<BXArray>(std::move(operators));
}

// ---- validation

Ref<BXException> MWQualifier::validateKeyPath(MWClassDescription* classDescription, const BXString* keyPath) {
    Ref<MWClassDescription> description(classDescription);
    Ref<BXArray> components = keyPath->componentsSeparatedByString(".");
    // Follows the path one description at a time. For "department.name", "department" must be a
    // relationship, and "name" is then looked up in its destination. The loop also ends when a
    // destination has no description, and the rest of the path is then accepted unchecked.
    for (size_t i = 0; i < components->count() && description; ++i) {
        auto key = BXCast<BXString>(components->objectAtIndex(i));
        bool last = i + 1 == components->count();
        if (description->attributeKeys()->containsObject(key)) {
            // An attribute has no properties to continue into, so it may only end the path. A path
            // may also end at a relationship, which leaves the loop normally.
            if (last) return nullptr;
            return validationExceptionWithFormat("qualifier key \"%@\" continues after attribute \"%@\" of entity \"%@\"",
                                                 keyPath, key, description->entityName());
        }
        if (!description->toOneRelationshipKeys()->containsObject(key) &&
            !description->toManyRelationshipKeys()->containsObject(key))
            return validationExceptionWithFormat("qualifier key \"%@\": entity \"%@\" has no property named \"%@\"",
                                                 keyPath, description->entityName(), key);
        // A relationship: the rest of the path belongs to its destination, when that is known.
        description = description->classDescriptionForDestinationKey(key);
    }
    return nullptr;
}

// ---- visiting and output

void MWQualifier::acceptVisitor(MWQualifierVisitor& visitor) { visitor.visitOtherQualifier(this); }

Ref<BXString> MWQualifier::description() const {
    std::string text;
    appendDescription(text);
    return BXStr(text);
}

void MWQualifier::dump() const { print(std::cerr); }

// ---- arrays

Ref<BXArray> filteredArrayUsingQualifier(const BXArray* array, const MWQualifier* qualifier) {
    // No array gives an empty one, and no qualifier keeps every object. Otherwise the matches stay
    // in their original order and the given array is left unchanged.
    if (!array) return BXArray::array();
    if (!qualifier) return BXArray::arrayWithArray(array);
    BXArray::Storage kept;
    for (const Ref<BXObject>& object : *array)
        if (qualifier->evaluateWithObject(object)) kept.push_back(object);
    return make<BXArray>(std::move(kept));
}

// MWExpressionArray.cpp - the parsed form of a definition: text pieces, properties and paths.
#include "model/MWExpressionArray.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWRelationship.h"

#include "control/MWNull.h"
#include "plinth/BXNumber.h"

BX_DEFINE_CLASS(MWExpressionArray, BXMutableArray)

MWExpressionArray::MWExpressionArray(BXString* prefix, BXString* infix, BXString* suffix)
    : _prefix(prefix), _infix(infix), _suffix(suffix) {}

void MWExpressionArray::setPrefix(BXString* prefix) { _prefix = prefix; }
void MWExpressionArray::setInfix(BXString* infix) { _infix = infix; }
void MWExpressionArray::setSuffix(BXString* suffix) { _suffix = suffix; }

bool MWExpressionArray::referencesObject(const BXObject* object) const {
    for (const auto& element : _objects) {
        if (element.get() == object) return true;
        if (auto nested = BXCast<MWExpressionArray>(element.get()); nested && nested->referencesObject(object))
            return true;
    }
    return false;
}

bool MWExpressionArray::_isPropertyPath() const {
    return !_objects.empty() && BXCast<MWRelationship>(_objects.front().get()) != nullptr;
}

Ref<BXString> MWExpressionArray::valueForSQLExpression(BXObject* expression) const {
    if (_objects.empty()) return nullptr;
    if (expression && _isPropertyPath()) {
        Ref<BXObject> text =
            expression->performSelector(BXSelectorFromString("sqlStringForAttributePath:"), {const_cast<MWExpressionArray*>(this)});
        return Ref<BXString>(BXCast<BXString>(text));
    }
    std::string text = _prefix ? _prefix->utf8() : std::string();
    bool any = false;
    for (const auto& element : _objects) {
        Ref<BXString> piece = MWValueForSQLExpression(element.get(), expression);
        if (!piece || piece->isEmpty()) continue;
        if (any && _infix) text += _infix->utf8();
        text += piece->utf8();
        any = true;
    }
    if (!any) return nullptr;
    if (_suffix) text += _suffix->utf8();
    return BXStr(text);
}

Ref<BXObject> MWExpressionArray::copy() const {
    auto copy = make<MWExpressionArray>(_prefix.get(), _infix.get(), _suffix.get());
    // Values and nested arrays are copied; attributes and relationships answer themselves.
    for (const auto& element : _objects) copy->addObject(element->copy().get());
    return copy;
}

Ref<BXString> MWValueForSQLExpression(const BXObject* element, BXObject* expression) {
    if (!element) return nullptr;
    if (auto array = BXCast<const MWExpressionArray>(element)) return array->valueForSQLExpression(expression);
    if (auto attribute = BXCast<const MWAttribute>(element)) return attribute->valueForSQLExpression(expression);
    if (auto relationship = BXCast<const MWRelationship>(element)) return Ref<BXString>(relationship->name());
    if (auto entity = BXCast<const MWEntity>(element)) return Ref<BXString>(entity->externalName());
    if (auto string = BXCast<const BXString>(element)) return Ref<BXString>(const_cast<BXString*>(string));
    if (auto number = BXCast<const BXNumber>(element)) {
        if (number->objCType() == 'C') return BXString::stringWithFormat("%u", number->unsignedIntValue());
        if (number->objCType() == 'c' || number->objCType() == 'B') return BXString::stringWithFormat("%d", number->intValue());
        return number->stringValue();
    }
    if (element == MWNull::null()) return BXStr("NULL");
    BXSelector stringValue = BXSelectorFromString("stringValue");
    if (element->respondsToSelector(stringValue))
        return Ref<BXString>(BXCast<BXString>(const_cast<BXObject*>(element)->performSelector(stringValue)));
    return nullptr;
}

// BXFormatter.cpp - the common base of formatters: values to text and text to values.
#include "plinth/BXFormatter.h"

BX_DEFINE_CLASS(BXFormatter, BXObject)

bool BXFormatter::fail(Ref<BXString>* errorDescription, Ref<BXString> message) {
    if (errorDescription) *errorDescription = std::move(message);
    return false;
}

Ref<BXAttributedString> BXFormatter::attributedStringForObjectValue(const BXObject* value, BXDictionary* defaultAttributes) const {
    Ref<BXString> text = stringForObjectValue(value);
    return text ? Ref<BXAttributedString>(make<BXAttributedString>()->initWithString(text, defaultAttributes)) : nullptr;
}

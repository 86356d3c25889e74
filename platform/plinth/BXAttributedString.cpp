// BXAttributedString.cpp - text with attributes.
#include "plinth/BXAttributedString.h"

#include "plinth/BXException.h"

// Pairs a string with one dictionary of attributes that applies to all of it. The initialisers
// funnel into the two-argument initWithString, which rejects a missing string and fills both
// fields, so decoding obeys the same rule. Equality, hash, description and archiving then work
// from those two fields alone.
BX_DEFINE_CLASS(BXAttributedString, BXObject)

BXAttributedString* BXAttributedString::initWithString(BXString* string) { return initWithString(string, nullptr); }

BXAttributedString* BXAttributedString::initWithString(BXString* string, BXDictionary* attributes) {
    if (!string) BXException::raise(BXInvalidArgumentException, "an attributed string needs a string");
    _string = BXString::stringWithString(string->view());
    // Without attributes an empty dictionary is stored, so isEqual, description and encoding can
    // use the field without a null test.
    _attributes = attributes ? BXDictionary::dictionaryWithDictionary(attributes) : BXDictionary::dictionary();
    return this;
}

BXAttributedString* BXAttributedString::initWithAttributedString(BXAttributedString* other) {
    if (!other) BXException::raise(BXInvalidArgumentException, "an attributed string needs an attributed string to copy");
    return initWithString(other->string(), other->attributes());
}

bool BXAttributedString::isEqualToAttributedString(const BXAttributedString* other) const {
    return other && _string->isEqual(other->_string) && _attributes->isEqual(other->_attributes);
}

bool BXAttributedString::isEqual(const BXObject* other) const {
    return this == other || isEqualToAttributedString(BXCast<const BXAttributedString>(other));
}

// Equal objects have equal strings and so equal hashes; texts that differ only in their attributes
// share a hash and are told apart by isEqual.
size_t BXAttributedString::hash() const { return _string->hash(); }

Ref<BXString> BXAttributedString::description() const {
    return _attributes->isEmpty() ? _string : BXStr(_string->utf8() + " " + _attributes->description()->utf8());
}

void BXAttributedString::encodeWithCoder(BXCoder* coder) const {
    coder->encodeObject(_string);
    coder->encodeObject(_attributes);
}

Ref<BXObject> BXAttributedString::initWithCoder(BXCoder* coder) {
    // Must decode in the order encodeWithCoder wrote: string first, then attributes.
    Ref<BXString> string = coder->decodeObjectOfClass<BXString>();
    Ref<BXDictionary> attributes = coder->decodeObjectOfClass<BXDictionary>();
    return Ref<BXObject>(initWithString(string, attributes));
}

// MWKeyValueQualifier.cpp - the comparison of a key path with a constant.
#include "control/MWQualifier.h"

#include "control/internal/MWQualifierEvaluation.h"
#include "control/internal/MWQualifierFormat.h"
#include "plinth/BXException.h"

#include <ostream>

// Selects objects by reading a key path from the object and comparing the value found with a
// constant, with a three-valued answer. The initialiser fixes the key, selector and constant
// together and derives the operator kind from the selector. Evaluation, key validation, equality,
// hashing and text then work from those fields, and tolerate an instance whose key was never set.
BX_DEFINE_CLASS(MWKeyValueQualifier, MWQualifier)

MWKeyValueQualifier* MWKeyValueQualifier::initWithKey(const BXString* key, BXSelector selector, BXObject* value) {
    if (!key || !selector)
        BXException::raise(BXInvalidArgumentException, "a key-value qualifier needs a key and an operator");
    _key = BXCast<BXString>(key->copy());
    _selector = selector;
    // Copied as the key is: a mutable value the caller changes later would otherwise change what
    // the qualifier selects, its text and its hash. Immutable values and objects answer themselves.
    _value = value ? value->copy() : Ref<BXObject>(MWNull::null());
    // Derived from the selector, so equality and hash can leave it out. The constant above is not
    // none from here on: none is kept as MWNull.
    _kind = MWQualifierOperatorKindOfSelector(selector);
    return this;
}

Ref<MWKeyValueQualifier> MWKeyValueQualifier::qualifierWithKey(std::string_view key, BXSelector selector,
                                                               BXObject* value) {
    auto qualifier = make<MWKeyValueQualifier>();
    qualifier->initWithKey(BXStr(key), selector, value);
    return qualifier;
}

MWTruthValue MWKeyValueQualifier::truthValueForObject(BXObject* object) const {
    if (!_key) return MWTruthValue::Unknown;  // made by name and never initialised
    Ref<BXObject> value = internal::MWQualifierValueAtKeyPath(object, _key);
    return internal::MWCompareForQualifier(value, _kind, _selector, _value, true);
}

Ref<BXException> MWKeyValueQualifier::validateKeysWithRootClassDescription(MWClassDescription* classDescription) const {
    // None means no objection, which is also the answer without a class description or a key.
    return classDescription && _key ? validateKeyPath(classDescription, _key) : nullptr;
}

bool MWKeyValueQualifier::isEqual(const BXObject* other) const {
    if (other == this) return true;
    auto q = BXCast<const MWKeyValueQualifier>(other);
    // Comparing classes keeps a subclass instance unequal even when its fields match.
    return q && q->classObject() == classObject() && q->_selector == _selector && BXEqualObjects(q->_key, _key) &&
           BXEqualObjects(q->_value, _value);
}

size_t MWKeyValueQualifier::hash() const {
    // Built from the same key, selector and value that `isEqual` compares, so equal qualifiers
    // hash alike.
    return (_key ? _key->hash() : 0) * 31 + _selector.hash() * 7 + (_value ? _value->hash() : 0);
}

void MWKeyValueQualifier::appendDescription(std::string& out) const {
    if (!_key) return;
    out += _key->view();
    out += ' ';
    out += stringForOperatorSelector(_selector)->view();
    out += ' ';
    internal::MWAppendQualifierValue(out, _value);
}

void MWKeyValueQualifier::print(std::ostream& out, unsigned indent) const {
    out << std::string(indent * 2, ' ') << className() << ' ' << description()->view() << '\n';
}

// MWKeyComparisonQualifier.cpp - the comparison of two key paths of the same object.
#include "control/MWQualifier.h"

#include "control/internal/MWQualifierEvaluation.h"
#include "plinth/BXException.h"

#include <ostream>

// Tests one object by comparing the values at two of its own key paths, and answers a truth value
// that can also be unknown. The initialiser stores both paths, the selector and the operator kind
// derived from it; truthValueForObject reads both values anew for the object it is given and
// leaves the comparison to the shared evaluation code. The left and right keys are set together,
// so a missing left key marks an instance whose initialiser has not run.
BX_DEFINE_CLASS(MWKeyComparisonQualifier, MWQualifier)

MWKeyComparisonQualifier* MWKeyComparisonQualifier::initWithLeftKey(const BXString* leftKey, BXSelector selector,
                                                                    const BXString* rightKey) {
    if (!leftKey || !rightKey || !selector)
        BXException::raise(BXInvalidArgumentException, "a key comparison needs two keys and an operator");
    // Copies are kept so that a caller who later changes a mutable string does not change the
    // qualifier, its equality or its hash.
    _leftKey = BXCast<BXString>(leftKey->copy());
    _selector = selector;
    _rightKey = BXCast<BXString>(rightKey->copy());
    // Worked out once here, so that testing many objects does not classify the selector again for
    // each.
    _kind = MWQualifierOperatorKindOfSelector(selector);
    return this;
}

Ref<MWKeyComparisonQualifier> MWKeyComparisonQualifier::qualifierWithLeftKey(std::string_view leftKey,
                                                                             BXSelector selector,
                                                                             std::string_view rightKey) {
    auto qualifier = make<MWKeyComparisonQualifier>();
    qualifier->initWithLeftKey(BXStr(leftKey), selector, BXStr(rightKey));
    return qualifier;
}

MWTruthValue MWKeyComparisonQualifier::truthValueForObject(BXObject* object) const {
    if (!_leftKey) return MWTruthValue::Unknown;  // made by name and never initialised
    Ref<BXObject> left = internal::MWQualifierValueAtKeyPath(object, _leftKey);
    Ref<BXObject> right = internal::MWQualifierValueAtKeyPath(object, _rightKey);
    return internal::MWCompareForQualifier(left, _kind, _selector, right, false);
}

Ref<BXException> MWKeyComparisonQualifier::validateKeysWithRootClassDescription(
    MWClassDescription* classDescription) const {
    if (!classDescription || !_leftKey) return nullptr;
    // The right path is checked only when the left one passes, so a call reports one problem at
    // most.
    if (Ref<BXException> problem = validateKeyPath(classDescription, _leftKey)) return problem;
    return validateKeyPath(classDescription, _rightKey);
}

bool MWKeyComparisonQualifier::isEqual(const BXObject* other) const {
    if (other == this) return true;
    auto q = BXCast<const MWKeyComparisonQualifier>(other);
    // The classes must match exactly, and the sides are not interchangeable: "a < b" and "b > a"
    // select the same objects but are unequal.
    return q && q->classObject() == classObject() && q->_selector == _selector &&
           BXEqualObjects(q->_leftKey, _leftKey) && BXEqualObjects(q->_rightKey, _rightKey);
}

size_t MWKeyComparisonQualifier::hash() const {
    // Built from the same three parts as isEqual, as equal qualifiers need equal hashes. The left
    // key alone is multiplied by 31, so swapping the keys normally changes the result.
    return (_leftKey ? _leftKey->hash() : 0) * 31 + _selector.hash() * 7 + (_rightKey ? _rightKey->hash() : 0) + 1;
}

void MWKeyComparisonQualifier::appendDescription(std::string& out) const {
    if (!_leftKey) return;
    out += _leftKey->view();
    out += ' ';
    out += stringForOperatorSelector(_selector)->view();
    out += ' ';
    out += _rightKey->view();
}

void MWKeyComparisonQualifier::print(std::ostream& out, unsigned indent) const {
    out << std::string(indent * 2, ' ') << className() << ' ' << description()->view() << '\n';
}

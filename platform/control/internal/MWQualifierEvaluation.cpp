// MWQualifierEvaluation.cpp - comparisons with SQL's null rules, to-many paths and patterns.
#include "control/internal/MWQualifierEvaluation.h"

#include "control/MWKeyValueCoding.h"
#include "control/MWShellPattern.h"
#include "plinth/BXNumber.h"

namespace internal {

namespace {

// The text a like comparison matches: strings as they are, numbers as written.
Ref<BXString> likeText(BXObject* value) {
    if (auto string = BXCast<BXString>(value)) return Ref<BXString>(string);
    if (auto number = BXCast<BXNumber>(value)) return number->stringValue();
    return value->description();
}

MWTruthValue truth(bool value) { return value ? MWTruthValue::True : MWTruthValue::False; }

// Any element: true if one element gives true, else unknown if one gives unknown, else false.
template <class Compare>
MWTruthValue anyElement(BXArray* values, Compare compare) {
    MWTruthValue result = MWTruthValue::False;
    for (const Ref<BXObject>& value : *values) {
        MWTruthValue t = compare(value.get());
        if (t == MWTruthValue::True) return t;
        if (t == MWTruthValue::Unknown) result = t;
    }
    return result;
}

}  // namespace

Ref<BXObject> MWQualifierValueAtKeyPath(BXObject* object, const BXString* keyPath) {
    Ref<BXObject> value = valueForKeyPath(object, const_cast<BXString*>(keyPath));
    return value ? value : Ref<BXObject>(MWNull::null());
}

MWTruthValue MWCompareForQualifier(BXObject* left, MWQualifierOperatorKind kind, BXSelector selector,
                                   BXObject* right, bool rightIsConstant) {
    if (kind == MWQualifierOperatorKind::Other) {
        // A selector of the object's own: sent as it is, arrays included.
        if (MWIsNull(left)) return MWTruthValue::Unknown;
        Ref<BXObject> answer = left->performSelector(selector, {right ? right : MWNull::null()});
        auto number = BXCast<BXNumber>(answer);
        return truth(number && number->boolValue());
    }
    if (auto values = BXCast<BXArray>(left))
        return anyElement(values, [&](BXObject* v) { return MWCompareForQualifier(v, kind, selector, right, rightIsConstant); });
    if (!rightIsConstant)
        if (auto values = BXCast<BXArray>(right))
            return anyElement(values, [&](BXObject* v) { return MWCompareForQualifier(left, kind, selector, v, false); });

    bool leftNull = MWIsNull(left), rightNull = MWIsNull(right);
    if (rightIsConstant && rightNull) {
        if (kind == MWQualifierOperatorKind::Equal) return truth(leftNull);
        if (kind == MWQualifierOperatorKind::NotEqual) return truth(!leftNull);
    }
    if (leftNull || rightNull) return MWTruthValue::Unknown;

    switch (kind) {
    case MWQualifierOperatorKind::Equal: return truth(left->isEqual(right));
    case MWQualifierOperatorKind::NotEqual: return truth(!left->isEqual(right));
    case MWQualifierOperatorKind::LessThan: return truth(left->compare(right) == BXOrderedAscending);
    case MWQualifierOperatorKind::LessThanOrEqual: return truth(left->compare(right) != BXOrderedDescending);
    case MWQualifierOperatorKind::GreaterThan: return truth(left->compare(right) == BXOrderedDescending);
    case MWQualifierOperatorKind::GreaterThanOrEqual: return truth(left->compare(right) != BXOrderedAscending);
    case MWQualifierOperatorKind::Like: return truth(MWShellPatternMatches(likeText(left), likeText(right), false));
    case MWQualifierOperatorKind::CaseInsensitiveLike:
        return truth(MWShellPatternMatches(likeText(left), likeText(right), true));
    case MWQualifierOperatorKind::Other: break;
    }
    return MWTruthValue::Unknown;
}

}  // namespace internal

// MWQualifierEvaluation.cpp - comparisons with SQL's null rules, to-many paths and patterns.
#include "control/internal/MWQualifierEvaluation.h"

#include "control/MWKeyValueCoding.h"
#include "control/MWShellPattern.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXNumber.h"

namespace internal {

namespace {

// The text a like comparison matches: strings as they are, numbers as written.
Ref<BXString> likeText(BXObject* value) {
    if (auto string = BXCast<BXString>(value)) return Ref<BXString>(string);
    if (auto number = BXCast<BXNumber>(value)) return number->stringValue();
    return value->description();
}

// A database compares an exact decimal with a floating-point value as floating point (the
// literal 0.1 equals a double column holding 0.1); otherwise values compare exactly.
bool comparesAsDoubles(BXObject* left, BXObject* right) {
    // Both operands must be numbers, and exactly one of them a decimal while the other is floating
    // point. Two decimals, or a decimal and an integer, stay with the exact comparison.
    auto a = BXCast<BXNumber>(left), b = BXCast<BXNumber>(right);
    if (!a || !b) return false;
    bool aDecimal = BXCast<BXDecimalNumber>(a) != nullptr, bDecimal = BXCast<BXDecimalNumber>(b) != nullptr;
    return (aDecimal && !bDecimal && b->isFloatingPoint()) || (bDecimal && !aDecimal && a->isFloatingPoint());
}

BXComparisonResult order(BXObject* left, BXObject* right) {
    if (!comparesAsDoubles(left, right)) return left->compare(right);
    // The casts cannot give null here, since comparesAsDoubles answers true only for two numbers.
    double a = BXCast<BXNumber>(left)->doubleValue(), b = BXCast<BXNumber>(right)->doubleValue();
    return a < b ? BXOrderedAscending : a > b ? BXOrderedDescending : BXOrderedSame;
}

// A mixed decimal and floating-point pair goes through order, so that = agrees with <= and >= on
// the same pair.
bool equal(BXObject* left, BXObject* right) {
    return comparesAsDoubles(left, right) ? order(left, right) == BXOrderedSame : left->isEqual(right);
}

MWTruthValue truth(bool value) { return value ? MWTruthValue::True : MWTruthValue::False; }

// Any element: true if one element gives true, else unknown if one gives unknown, else false.
template <class Compare>
MWTruthValue anyElement(BXArray* values, Compare compare) {
    // Starting from False is what makes an empty array answer False.
    MWTruthValue result = MWTruthValue::False;
    for (const Ref<BXObject>& value : *values) {
        MWTruthValue t = compare(value.get());
        if (t == MWTruthValue::True) return t;
        // The loop goes on after an Unknown because a later True outranks it: for "= 5", the
        // elements null, 3, 5 give True, while null, 3 give Unknown.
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
    // Tested before the arrays are unpacked, so that an array on the left receives the selector
    // itself instead of its elements.
    if (kind == MWQualifierOperatorKind::Other) {
        // A selector of the object's own: sent as it is, arrays included.
        if (MWIsNull(left)) return MWTruthValue::Unknown;
        Ref<BXObject> answer = left->performSelector(selector, {right ? right : MWNull::null()});
        // An answer that is not a number counts as false.
        auto number = BXCast<BXNumber>(answer);
        return truth(number && number->boolValue());
    }
    // The recursion unpacks nested arrays and applies the null rules to each element. Over an
    // array, != is not the negation of =: with the elements 1 and 2, both "= 1" and "!= 1" are
    // True.
    if (auto values = BXCast<BXArray>(left))
        return anyElement(values, [&](BXObject* v) { return MWCompareForQualifier(v, kind, selector, right, rightIsConstant); });
    // A constant array is compared as a whole. With arrays on both sides the left one is unpacked
    // first, so pairs are tried until one holds.
    if (!rightIsConstant)
        if (auto values = BXCast<BXArray>(right))
            return anyElement(values, [&](BXObject* v) { return MWCompareForQualifier(left, kind, selector, v, false); });

    bool leftNull = MWIsNull(left), rightNull = MWIsNull(right);
    // Other operators with a constant null, such as "< nil", fall through to Unknown below.
    if (rightIsConstant && rightNull) {
        if (kind == MWQualifierOperatorKind::Equal) return truth(leftNull);
        if (kind == MWQualifierOperatorKind::NotEqual) return truth(!leftNull);
    }
    if (leftNull || rightNull) return MWTruthValue::Unknown;

    // Both operands are non-null from here on, so the negated tests cannot turn an unknown
    // comparison into True.
    switch (kind) {
    case MWQualifierOperatorKind::Equal: return truth(equal(left, right));
    case MWQualifierOperatorKind::NotEqual: return truth(!equal(left, right));
    case MWQualifierOperatorKind::LessThan: return truth(order(left, right) == BXOrderedAscending);
    case MWQualifierOperatorKind::LessThanOrEqual: return truth(order(left, right) != BXOrderedDescending);
    case MWQualifierOperatorKind::GreaterThan: return truth(order(left, right) == BXOrderedDescending);
    case MWQualifierOperatorKind::GreaterThanOrEqual: return truth(order(left, right) != BXOrderedAscending);
    case MWQualifierOperatorKind::Like: return truth(MWShellPatternMatches(likeText(left), likeText(right), false));
    case MWQualifierOperatorKind::CaseInsensitiveLike:
        return truth(MWShellPatternMatches(likeText(left), likeText(right), true));
    case MWQualifierOperatorKind::Other: break;
    }
    return MWTruthValue::Unknown;
}

}  // namespace internal

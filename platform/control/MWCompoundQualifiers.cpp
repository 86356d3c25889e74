// MWCompoundQualifiers.cpp - the qualifiers that combine others: and, or, not.
//
// Truth values combine as in SQL: false decides an "and", true decides an "or", and unknown
// remains unknown through "not", so that `not (name = 'x')` does not select an object whose name
// is null, just as the WHERE clause would not.
#include "control/MWQualifier.h"

#include "plinth/BXException.h"

#include <ostream>

// Evaluates, validates, compares, hashes and prints combinations of qualifiers. The and and or
// classes share a base that holds the member array and does all but the evaluation, to which each
// adds its own truth table. Every method passes the call down to the members, so a nested
// condition is worked through as a tree. setQualifiers checks the class of each member, and the
// static_casts in the other methods rest on that check. A negation holds a single qualifier, which
// may be absent until initWithQualifier has run.
BX_DEFINE_CLASS(MWCompoundQualifier, MWQualifier)
BX_DEFINE_CLASS(MWAndQualifier, MWCompoundQualifier)
BX_DEFINE_CLASS(MWOrQualifier, MWCompoundQualifier)
BX_DEFINE_CLASS(MWNotQualifier, MWQualifier)

// ---- members of and, or

void MWCompoundQualifier::setQualifiers(const BXArray* qualifiers) {
    // The whole array is checked before the field is assigned, so a raise leaves the former
    // members in place.
    if (qualifiers)
        for (const Ref<BXObject>& q : *qualifiers)
            if (!BXCast<MWQualifier>(q))
                BXException::raise(BXInvalidArgumentException, "the qualifier array holds an object of class \"%s\"",
                                   q->className());
    // Null becomes an empty array, because the loops of this class dereference _qualifiers without
    // a check.
    _qualifiers = qualifiers ? BXArray::arrayWithArray(qualifiers) : BXArray::array();
}

Ref<BXException> MWCompoundQualifier::validateKeysWithRootClassDescription(MWClassDescription* classDescription) const {
    // Stops at the first member that reports a problem, so later ones go unchecked.
    for (const Ref<BXObject>& q : *_qualifiers)
        if (Ref<BXException> problem =
                static_cast<const MWQualifier*>(q.get())->validateKeysWithRootClassDescription(classDescription))
            return problem;
    return nullptr;
}

bool MWCompoundQualifier::isEqual(const BXObject* other) const {
    auto q = BXCast<const MWCompoundQualifier>(other);
    // The cast accepts both and and or, so the classes are compared as well; otherwise an and
    // would equal an or with the same members.
    return q && q->classObject() == classObject() && q->_qualifiers->isEqualToArray(_qualifiers);
}

size_t MWCompoundQualifier::hashWithSeed(size_t seed) const {
    size_t h = seed;
    // The order of the members counts: seed 7 with member hashes 2 and 3 gives (7 * 31 + 2) * 31 +
    // 3 = 6792. With no members the hash is the seed itself.
    for (const Ref<BXObject>& q : *_qualifiers) h = h * 31 + q->hash();
    return h;
}

void MWCompoundQualifier::appendMembers(std::string& out, const char* separator) const {
    if (_qualifiers->isEmpty()) {
        out += "()";  // no text reads back as an empty combination
        return;
    }
    bool first = true;
    for (const Ref<BXObject>& member : *_qualifiers) {
        if (!first) out += separator;
        first = false;
        // A member that combines others is written in parentheses, so that it reads back as one.
        auto q = static_cast<const MWQualifier*>(member.get());
        // A negation is not a compound by class and writes its own parentheses, so it gets none
        // here. With the separator " and ", the members x and (y or z) come out as "x and (y or
        // z)".
        bool group = BXCast<const MWCompoundQualifier>(q) != nullptr;
        if (group) out += '(';
        q->appendDescription(out);
        if (group) out += ')';
    }
}

void MWCompoundQualifier::print(std::ostream& out, unsigned indent) const {
    // Two spaces for each level: a member of a qualifier printed at indent 1 starts after four.
    out << std::string(indent * 2, ' ') << className() << '\n';
    for (const Ref<BXObject>& q : *_qualifiers) static_cast<const MWQualifier*>(q.get())->print(out, indent + 1);
}

// ---- and

MWAndQualifier* MWAndQualifier::initWithQualifierArray(const BXArray* qualifiers) {
    setQualifiers(qualifiers);
    return this;
}

Ref<MWAndQualifier> MWAndQualifier::qualifierWithQualifierArray(const BXArray* qualifiers) {
    auto qualifier = make<MWAndQualifier>();
    qualifier->initWithQualifierArray(qualifiers);
    return qualifier;
}

// Unknown does not end the loop, since a later False still decides: Unknown, False gives False,
// but Unknown, True gives Unknown. With no members the answer is True.
MWTruthValue MWAndQualifier::truthValueForObject(BXObject* object) const {
    MWTruthValue result = MWTruthValue::True;
    for (const Ref<BXObject>& q : *qualifiers()) {
        MWTruthValue t = static_cast<const MWQualifier*>(q.get())->truthValueForObject(object);
        if (t == MWTruthValue::False) return t;
        if (t == MWTruthValue::Unknown) result = t;
    }
    return result;
}

// ---- or

MWOrQualifier* MWOrQualifier::initWithQualifierArray(const BXArray* qualifiers) {
    setQualifiers(qualifiers);
    return this;
}

Ref<MWOrQualifier> MWOrQualifier::qualifierWithQualifierArray(const BXArray* qualifiers) {
    auto qualifier = make<MWOrQualifier>();
    qualifier->initWithQualifierArray(qualifiers);
    return qualifier;
}

// The mirror image of the and: Unknown, True gives True, while Unknown, False gives Unknown. With
// no members the answer is False, so nothing is selected.
MWTruthValue MWOrQualifier::truthValueForObject(BXObject* object) const {
    MWTruthValue result = MWTruthValue::False;
    for (const Ref<BXObject>& q : *qualifiers()) {
        MWTruthValue t = static_cast<const MWQualifier*>(q.get())->truthValueForObject(object);
        if (t == MWTruthValue::True) return t;
        if (t == MWTruthValue::Unknown) result = t;
    }
    return result;
}

// ---- not

MWNotQualifier* MWNotQualifier::initWithQualifier(MWQualifier* qualifier) {
    // Raises before the assignment, so a failed call leaves the present qualifier untouched.
    if (!qualifier)
        BXException::raise(BXInvalidArgumentException, "a negation needs a qualifier");
    _qualifier = qualifier;
    return this;
}

Ref<MWNotQualifier> MWNotQualifier::qualifierWithQualifier(MWQualifier* qualifier) {
    auto result = make<MWNotQualifier>();
    result->initWithQualifier(qualifier);
    return result;
}

MWTruthValue MWNotQualifier::truthValueForObject(BXObject* object) const {
    if (!_qualifier) return MWTruthValue::Unknown;  // made by name and never initialised
    switch (_qualifier->truthValueForObject(object)) {
    case MWTruthValue::True: return MWTruthValue::False;
    case MWTruthValue::False: return MWTruthValue::True;
    case MWTruthValue::Unknown: break;
    }
    return MWTruthValue::Unknown;
}

Ref<BXException> MWNotQualifier::validateKeysWithRootClassDescription(MWClassDescription* classDescription) const {
    return _qualifier ? _qualifier->validateKeysWithRootClassDescription(classDescription) : nullptr;
}

bool MWNotQualifier::isEqual(const BXObject* other) const {
    auto q = BXCast<const MWNotQualifier>(other);
    return q && q->classObject() == classObject() && BXEqualObjects(q->_qualifier, _qualifier);
}

// A child hash of 2 gives 2 * 31 + 0x407 = 1093; without a child the constant alone is the hash.
size_t MWNotQualifier::hash() const { return (_qualifier ? _qualifier->hash() : 0) * 31 + 0x407; }

void MWNotQualifier::appendDescription(std::string& out) const {
    if (!_qualifier) return;
    // The parentheses are written whatever the child is, so the negation of a combination covers
    // all of it.
    out += "not (";
    _qualifier->appendDescription(out);
    out += ')';
}

void MWNotQualifier::print(std::ostream& out, unsigned indent) const {
    out << std::string(indent * 2, ' ') << className() << '\n';
    if (_qualifier) _qualifier->print(out, indent + 1);
}

// MWCompoundQualifiers.cpp - the qualifiers that combine others: and, or, not.
//
// Truth values combine as in SQL: false decides an "and", true decides an "or", and unknown
// remains unknown through "not", so that `not (name = 'x')` does not select an object whose name
// is null, just as the WHERE clause would not.
#include "control/MWQualifier.h"

#include "plinth/BXException.h"

#include <ostream>

BX_DEFINE_CLASS(MWAndQualifier, MWQualifier)
BX_DEFINE_CLASS(MWOrQualifier, MWQualifier)
BX_DEFINE_CLASS(MWNotQualifier, MWQualifier)

namespace {

Ref<BXArray> checkedQualifiers(const BXArray* qualifiers) {
    if (!qualifiers) return BXArray::array();
    for (const Ref<BXObject>& q : *qualifiers)
        if (!BXCast<MWQualifier>(q))
            BXException::raise(BXInvalidArgumentException, "%s: the qualifier array holds an object of class \"%s\"",
                               "initWithQualifierArray:", q->className());
    return BXArray::arrayWithArray(qualifiers);
}

Ref<BXException> validateMembers(const BXArray* qualifiers, MWClassDescription* classDescription) {
    for (const Ref<BXObject>& q : *qualifiers)
        if (Ref<BXException> problem =
                static_cast<const MWQualifier*>(q.get())->validateKeysWithRootClassDescription(classDescription))
            return problem;
    return nullptr;
}

size_t hashQualifiers(const BXArray* qualifiers, size_t seed) {
    size_t h = seed;
    for (const Ref<BXObject>& q : *qualifiers) h = h * 31 + q->hash();
    return h;
}

// A member of a conjunction or disjunction that combines others is written in parentheses, so
// that it reads back as one member.
void appendMember(std::string& out, const BXObject* member) {
    auto q = static_cast<const MWQualifier*>(member);
    bool group = BXCast<const MWAndQualifier>(q) || BXCast<const MWOrQualifier>(q);
    if (group) out += '(';
    q->appendDescription(out);
    if (group) out += ')';
}

void appendMembers(std::string& out, const BXArray* qualifiers, const char* separator) {
    if (qualifiers->isEmpty()) {
        out += "()";  // no text reads back as an empty combination
        return;
    }
    bool first = true;
    for (const Ref<BXObject>& q : *qualifiers) {
        if (!first) out += separator;
        first = false;
        appendMember(out, q);
    }
}

void printMembers(std::ostream& out, const MWQualifier* self, const BXArray* qualifiers, unsigned indent) {
    out << std::string(indent * 2, ' ') << self->className() << '\n';
    for (const Ref<BXObject>& q : *qualifiers) static_cast<const MWQualifier*>(q.get())->print(out, indent + 1);
}

}  // namespace

// ---- and

MWAndQualifier* MWAndQualifier::initWithQualifierArray(const BXArray* qualifiers) {
    _qualifiers = checkedQualifiers(qualifiers);
    return this;
}

Ref<MWAndQualifier> MWAndQualifier::qualifierWithQualifierArray(const BXArray* qualifiers) {
    auto qualifier = make<MWAndQualifier>();
    qualifier->initWithQualifierArray(qualifiers);
    return qualifier;
}

MWTruthValue MWAndQualifier::truthValueForObject(BXObject* object) const {
    MWTruthValue result = MWTruthValue::True;
    for (const Ref<BXObject>& q : *_qualifiers) {
        MWTruthValue t = static_cast<const MWQualifier*>(q.get())->truthValueForObject(object);
        if (t == MWTruthValue::False) return t;
        if (t == MWTruthValue::Unknown) result = t;
    }
    return result;
}

Ref<BXException> MWAndQualifier::validateKeysWithRootClassDescription(MWClassDescription* classDescription) const {
    return validateMembers(_qualifiers, classDescription);
}

bool MWAndQualifier::isEqual(const BXObject* other) const {
    auto q = BXCast<const MWAndQualifier>(other);
    return q && q->classObject() == classObject() && q->_qualifiers->isEqualToArray(_qualifiers);
}

size_t MWAndQualifier::hash() const { return hashQualifiers(_qualifiers, 0xa4d); }

void MWAndQualifier::appendDescription(std::string& out) const { appendMembers(out, _qualifiers, " and "); }

void MWAndQualifier::print(std::ostream& out, unsigned indent) const { printMembers(out, this, _qualifiers, indent); }

// ---- or

MWOrQualifier* MWOrQualifier::initWithQualifierArray(const BXArray* qualifiers) {
    _qualifiers = checkedQualifiers(qualifiers);
    return this;
}

Ref<MWOrQualifier> MWOrQualifier::qualifierWithQualifierArray(const BXArray* qualifiers) {
    auto qualifier = make<MWOrQualifier>();
    qualifier->initWithQualifierArray(qualifiers);
    return qualifier;
}

MWTruthValue MWOrQualifier::truthValueForObject(BXObject* object) const {
    MWTruthValue result = MWTruthValue::False;
    for (const Ref<BXObject>& q : *_qualifiers) {
        MWTruthValue t = static_cast<const MWQualifier*>(q.get())->truthValueForObject(object);
        if (t == MWTruthValue::True) return t;
        if (t == MWTruthValue::Unknown) result = t;
    }
    return result;
}

Ref<BXException> MWOrQualifier::validateKeysWithRootClassDescription(MWClassDescription* classDescription) const {
    return validateMembers(_qualifiers, classDescription);
}

bool MWOrQualifier::isEqual(const BXObject* other) const {
    auto q = BXCast<const MWOrQualifier>(other);
    return q && q->classObject() == classObject() && q->_qualifiers->isEqualToArray(_qualifiers);
}

size_t MWOrQualifier::hash() const { return hashQualifiers(_qualifiers, 0x0e); }

void MWOrQualifier::appendDescription(std::string& out) const { appendMembers(out, _qualifiers, " or "); }

void MWOrQualifier::print(std::ostream& out, unsigned indent) const { printMembers(out, this, _qualifiers, indent); }

// ---- not

MWNotQualifier* MWNotQualifier::initWithQualifier(MWQualifier* qualifier) {
    if (!qualifier)
        BXException::raise(BXInvalidArgumentException, "%s: a negation needs a qualifier", "initWithQualifier:");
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

size_t MWNotQualifier::hash() const { return (_qualifier ? _qualifier->hash() : 0) * 31 + 0x407; }

void MWNotQualifier::appendDescription(std::string& out) const {
    if (!_qualifier) return;
    out += "not (";
    _qualifier->appendDescription(out);
    out += ')';
}

void MWNotQualifier::print(std::ostream& out, unsigned indent) const {
    out << std::string(indent * 2, ' ') << className() << '\n';
    if (_qualifier) _qualifier->print(out, indent + 1);
}

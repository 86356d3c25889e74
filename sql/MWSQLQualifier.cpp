// MWSQLQualifier.cpp - a qualifier given as SQL-like text, and the values it compares with.
#include "sql/MWSQLQualifier.h"

#include "sql/MWSQLExpression.h"
#include "sql/internal/MWSQLQualifierValue.h"

#include "model/MWEntity.h"
#include "model/MWExpressionArray.h"
#include "plinth/BXException.h"

#include <ostream>

// Keeps a condition as an expression array parsed once against an entity, and renders it to SQL
// when a statement asks. initWithEntity hands the entity's parser a factory, through which values
// of the format become objects holding the value, its literal and its key path. Joining and
// negating wrap the present array in a new bracketed one instead of editing text. Rendering with
// an SQL expression sends the held values through that expression; rendering with null serves
// printing and error text.
BX_DEFINE_CLASS(MWSQLQualifier, MWQualifier)
BX_DEFINE_CLASS(internal::MWSQLQualifierValue, BXObject)

// --- The values of a format -------------------------------------------------------------------

internal::MWSQLQualifierValue::MWSQLQualifierValue(BXObject* value, BXString* literal, BXString* keyPath)
    : _value(value), _literal(literal), _keyPath(keyPath) {}

// initWithEntity passes this function to the entity's parser, so its parameters must stay in step
// with what _parseDescription expects.
Ref<BXObject> internal::MWSQLQualifierValue::elementForValue(BXObject* value, BXString* literal, BXString* keyPath) {
    return make<MWSQLQualifierValue>(value, literal, keyPath);
}

// With any other object, or the null that print passes, the stored literal stands in, so that text
// is for reading and not for a statement.
Ref<BXString> internal::MWSQLQualifierValue::valueForSQLExpression(BXObject* expression) const {
    if (auto sql = BXCast<MWSQLExpression>(expression)) return sql->sqlStringForValue(_value, _keyPath);
    return _literal;
}

Ref<BXString> internal::MWSQLQualifierValue::description() const { return _literal ? _literal : BXStr(""); }

// --- The qualifier ----------------------------------------------------------------------------

MWSQLQualifier::MWSQLQualifier() = default;
MWSQLQualifier::~MWSQLQualifier() = default;

void MWSQLQualifier::qualifierWithQualifierFormat(const BXString*, const BXArray*) {
    BXException::raise(BXGenericException,
                       "%@: may not be called to create objects of MWSQLQualifier and its subclasses. Use "
                       "+[MWSQLQualifier initWithEntity:qualifierFormat:] instead.",
                       BXStr("qualifierWithQualifierFormat:"));
}

// May be called again on a used qualifier: the entity and contents are replaced, but the distinct
// flag stays. The old contents go before parsing, so a format that raises leaves the qualifier
// empty with the new entity.
MWSQLQualifier* MWSQLQualifier::initWithEntity(MWEntity* entity, BXString* format, const BXArray* arguments) {
    _entity = Ref<MWEntity>(entity);
    _contents = nullptr;
    if (!format || format->isEmpty()) return this;
    if (!entity)
        BXException::raise(BXInvalidArgumentException, "qualifier format \"%@\" has no entity to be read against", format);
    Ref<BXObject> parsed = entity->_parseDescription(format, true, arguments, &internal::MWSQLQualifierValue::elementForValue);
    // A parse result of another class becomes null here and is reported as a parse error just
    // below.
    _contents = Ref<MWExpressionArray>(BXCast<MWExpressionArray>(parsed));
    if (!_contents)
        BXException::raise(BXParseErrorException, "%s: qualifierFormat is not in qualifier form: %@\n",
                           "initWithEntity:qualifierFormat:", format);
    return this;
}

void MWSQLQualifier::setUsesDistinct(bool flag) {
    _flags = flag ? _flags | usesDistinctFlag : _flags & ~usesDistinctFlag;
}

// The entity names are compared before the other side is tested for contents, so an empty
// qualifier of a differently named entity still raises.
void MWSQLQualifier::_joinWithQualifier(MWSQLQualifier* other, BXString* operatorText) {
    if (!other) return;
    if (!BXEqualObjects(_entity ? _entity->name() : nullptr, other->_entity ? other->_entity->name() : nullptr))
        BXException::raise(BXInvalidArgumentException, "%s: argument is rooted at a different entity\n",
                           "_joinWithQualifier:operator:");
    if (!other->_contents) return;
    // Joining works on a copy, so the two qualifiers do not end up holding the same array.
    Ref<BXObject> theirs = other->_contents->copy();
    // An empty receiver takes the other condition as it is, without operator or brackets.
    if (!_contents) {
        _contents = Ref<MWExpressionArray>(BXCast<MWExpressionArray>(theirs));
        return;
    }
    // The array puts its own space between elements and the operator text brings its own, hence
    // two spaces on either side: "(x = 1  AND  y = 2)".
    auto joined = make<MWExpressionArray>(BXStr("("), BXStr(" "), BXStr(")"));
    joined->addObject(_contents);
    joined->addObject(operatorText);
    joined->addObject(theirs);
    _contents = joined;
}

void MWSQLQualifier::conjoinWithQualifier(MWSQLQualifier* other) { _joinWithQualifier(other, BXStr(" AND ")); }

void MWSQLQualifier::disjoinWithQualifier(MWSQLQualifier* other) { _joinWithQualifier(other, BXStr(" OR ")); }

void MWSQLQualifier::negate() {
    if (!_contents) return;
    auto negated = make<MWExpressionArray>(BXStr("("), BXStr(" "), BXStr(")"));
    negated->addObject(BXStr(" NOT "));
    negated->addObject(_contents);
    _contents = negated;
}

Ref<BXString> MWSQLQualifier::sqlStringForSQLExpression(MWSQLExpression* expression) const {
    return _contents ? _contents->valueForSQLExpression(expression) : nullptr;
}

void MWSQLQualifier::encodeIntoPropertyList(BXMutableDictionary* plist) const {
    if (_entity && _entity->name()) plist->setObject(_entity->name()->copy(), "entity");
    if (_contents) plist->setObject(_contents->copy(), "contents");
}

MWTruthValue MWSQLQualifier::truthValueForObject(BXObject*) const {
    BXException::raise(BXInvalidArgumentException, "qualifier \"%@\" is SQL text and cannot be evaluated in memory",
                       _contents ? _contents->valueForSQLExpression(nullptr) : BXStr(""));
}

Ref<BXString> MWSQLQualifier::description() const {
    auto plist = BXMutableDictionary::dictionary();
    encodeIntoPropertyList(plist);
    return plist->description();
}

void MWSQLQualifier::appendDescription(std::string& out) const { out += description()->utf8(); }

void MWSQLQualifier::print(std::ostream& out, unsigned indent) const {
    Ref<BXString> text = _contents ? _contents->valueForSQLExpression(nullptr) : nullptr;
    out << std::string(indent, ' ') << "MWSQLQualifier " << (text ? text->utf8() : std::string("(empty)")) << '\n';
}

// The entity is shared rather than copied, so original and copy pass the name check when they are
// joined later.
Ref<BXObject> MWSQLQualifier::copy() const {
    auto copy = make<MWSQLQualifier>();
    copy->_entity = _entity;
    if (_contents) copy->_contents = Ref<MWExpressionArray>(BXCast<MWExpressionArray>(_contents->copy()));
    copy->_flags = _flags;
    return copy;
}

// MWFetchSpecification.cpp - fetch specifications: fields, copying and output.
#include "control/MWFetchSpecification.h"

#include "control/MWQualifier.h"
#include "control/MWSortOrdering.h"
#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

#include <iostream>

// Keeps the parameters of one fetch and guards them against later changes by the caller: the
// setters copy the entity name, the orderings and the hints, while the qualifier is kept by
// reference. That is what lets copy share these fields between specifications instead of
// duplicating them. Comparison, hashing and the two text forms read the same fields. The hints
// dictionary is never null, so the text forms use it without a check, whereas entity name,
// qualifier and orderings may be null.
BX_DEFINE_CLASS(MWFetchSpecification, BXObject)

MWFetchSpecification* MWFetchSpecification::initWithEntityName(BXString* entityName, MWQualifier* qualifier,
                                                                BXArray* sortOrderings, bool usesDistinct,
                                                                bool isDeep, BXDictionary* hints) {
    // Goes through the setters so that their copying and checking apply here too. A bad ordering
    // raises after the entity name and qualifier have already been replaced.
    setEntityName(entityName);
    setQualifier(qualifier);
    setSortOrderings(sortOrderings);
    setUsesDistinct(usesDistinct);
    setIsDeep(isDeep);
    setHints(hints);
    return this;
}

Ref<MWFetchSpecification> MWFetchSpecification::fetchSpecificationWithEntityName(BXString* entityName,
                                                                                 MWQualifier* qualifier,
                                                                                 BXArray* sortOrderings) {
    auto specification = make<MWFetchSpecification>();
    // Passes the same values as the field defaults: not distinct and deep. The null hints become
    // an empty dictionary in setHints.
    specification->initWithEntityName(entityName, qualifier, sortOrderings, false, true, nullptr);
    return specification;
}

Ref<MWFetchSpecification> MWFetchSpecification::fetchSpecificationWithEntityName(std::string_view entityName,
                                                                                 MWQualifier* qualifier,
                                                                                 BXArray* sortOrderings) {
    return fetchSpecificationWithEntityName(BXStr(entityName), qualifier, sortOrderings);
}

void MWFetchSpecification::setEntityName(BXString* entityName) {
    // A null name is kept as null; hash and print both allow for it.
    _entityName = entityName ? BXCast<BXString>(entityName->copy()) : nullptr;
}

void MWFetchSpecification::setQualifier(MWQualifier* qualifier) { _qualifier = qualifier; }

void MWFetchSpecification::setSortOrderings(BXArray* sortOrderings) {
    // The whole array is checked before the field is assigned, so an exception leaves the previous
    // orderings in place. Null stays null and is not turned into an empty array.
    if (sortOrderings)
        for (const Ref<BXObject>& o : *sortOrderings)
            if (!BXCast<MWSortOrdering>(o))
                BXException::raise(BXInvalidArgumentException, "the ordering array holds an object of class \"%s\"",
                                   o->className());
    _sortOrderings = sortOrderings ? BXCast<BXArray>(sortOrderings->copy()) : nullptr;
}

void MWFetchSpecification::setHints(BXDictionary* hints) {
    // The values are copied too: a hint is often a mutable array (key paths to prefetch), and the
    // caller changing it later must change neither this specification nor its copies.
    auto kept = make<BXMutableDictionary>();
    // With null hints the loop is skipped and the empty dictionary is stored, which keeps _hints
    // from being null.
    if (hints)
        for (const BXDictionary::Entry& entry : *hints) kept->setObject(entry.value->copy(), entry.key);
    // The mutable dictionary was only needed for building; its entries move into an immutable one
    // that copies can share.
    _hints = make<BXDictionary>(*kept);
}

// The fields are listed by hand here and in isEqual, so a new field has to be added to both, or
// copies lose it and unequal specifications compare as equal.
Ref<BXObject> MWFetchSpecification::copy() const {
    // Every field is immutable or a plain value, so a member-wise copy is independent.
    auto copy = make<MWFetchSpecification>();
    copy->_entityName = _entityName;
    copy->_qualifier = _qualifier;
    copy->_sortOrderings = _sortOrderings;
    copy->_hints = _hints;
    copy->_fetchLimit = _fetchLimit;
    copy->_usesDistinct = _usesDistinct;
    copy->_isDeep = _isDeep;
    copy->_locksObjects = _locksObjects;
    copy->_refreshesRefetchedObjects = _refreshesRefetchedObjects;
    copy->_promptsAfterFetchLimit = _promptsAfterFetchLimit;
    return copy;
}

bool MWFetchSpecification::isEqual(const BXObject* other) const {
    if (other == this) return true;
    // A failed cast leaves f null, and the comparison ends as unequal before a field is read.
    auto f = BXCast<const MWFetchSpecification>(other);
    return f && BXEqualObjects(f->_entityName, _entityName) && BXEqualObjects(f->_qualifier, _qualifier) &&
           BXEqualObjects(f->_sortOrderings, _sortOrderings) && BXEqualObjects(f->_hints, _hints) &&
           f->_fetchLimit == _fetchLimit && f->_usesDistinct == _usesDistinct && f->_isDeep == _isDeep &&
           f->_locksObjects == _locksObjects && f->_refreshesRefetchedObjects == _refreshesRefetchedObjects &&
           f->_promptsAfterFetchLimit == _promptsAfterFetchLimit;
}

// Mixes only entity name and qualifier, with 0 for a null one: hashes 2 and 5 give 2 * 31 + 5 =
// 67. Equal specifications still hash alike, and those that differ only in, say, their limit share
// a hash and are told apart by isEqual. Setting either field changes the hash, so do not do it
// while the object is a key in a hashed collection.
size_t MWFetchSpecification::hash() const {
    return (_entityName ? _entityName->hash() : 0) * 31 + (_qualifier ? _qualifier->hash() : 0);
}

Ref<BXString> MWFetchSpecification::description() const {
    auto text = BXMutableString::string();
    text->appendFormat("MWFetchSpecification(entity %@", _entityName);
    if (_qualifier) text->appendFormat(", qualifier \"%@\"", _qualifier);
    if (_sortOrderings && !_sortOrderings->isEmpty())
        text->appendFormat(", orderings %@", _sortOrderings->componentsJoinedByString(" "));
    // From here on an option appears only when it differs from its default. Entity Employee with
    // limit 10 and isDeep off reads "MWFetchSpecification(entity Employee, limit 10, not deep)".
    if (_fetchLimit) text->appendFormat(", limit %u", _fetchLimit);
    if (_usesDistinct) text->appendString(", distinct");
    if (!_isDeep) text->appendString(", not deep");
    if (_locksObjects) text->appendString(", locks");
    if (_refreshesRefetchedObjects) text->appendString(", refreshes");
    if (_promptsAfterFetchLimit) text->appendString(", prompts");
    // Only the names of the hints, to keep the text short; print writes the values too.
    if (!_hints->isEmpty()) text->appendFormat(", hints %@", _hints->allKeys()->componentsJoinedByString(" "));
    text->appendString(")");
    return BXCast<BXString>(text->copy());
}

void MWFetchSpecification::print(std::ostream& out, unsigned indent) const {
    // Two spaces per level, so indent 1 pads by two. The qualifier is printed one level deeper, in
    // line with the order, limit and hints lines.
    std::string pad(indent * 2, ' ');
    out << pad << "MWFetchSpecification " << (_entityName ? _entityName->view() : "(no entity)") << '\n';
    if (_qualifier) _qualifier->print(out, indent + 1);
    if (_sortOrderings)
        for (const Ref<BXObject>& o : *_sortOrderings) out << pad << "  order " << o->description()->view() << '\n';
    // Unlike description, this line always shows the limit, where 0 means none, and names deep
    // when it is on.
    out << pad << "  limit " << _fetchLimit << (_usesDistinct ? ", distinct" : "") << (_isDeep ? ", deep" : "")
        << (_locksObjects ? ", locks" : "") << (_refreshesRefetchedObjects ? ", refreshes" : "")
        << (_promptsAfterFetchLimit ? ", prompts" : "") << '\n';
    if (!_hints->isEmpty()) out << pad << "  hints " << _hints->description()->view() << '\n';
}

void MWFetchSpecification::dump() const { print(std::cerr); }

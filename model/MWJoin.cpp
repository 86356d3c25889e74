// MWJoin.cpp - one pair of source and destination attributes of a relationship.
#include "model/MWJoin.h"

#include "model/MWAttribute.h"

#include "plinth/BXFormat.h"
#include "plinth/BXString.h"

// Holds the two attributes by counted reference, set by the factory through the init method, and
// compares pairs in two ways. Reciprocity goes by attribute names alone, while equality also
// demands the same class and compares the attributes themselves.
BX_DEFINE_CLASS(MWJoin, BXObject)

MWJoin::~MWJoin() = default;

MWJoin* MWJoin::initWithSourceAttribute(MWAttribute* source, MWAttribute* destination) {
    _sourceAttribute = source;
    _destinationAttribute = destination;
    return this;
}

Ref<MWJoin> MWJoin::joinWithSourceAttribute(MWAttribute* source, MWAttribute* destination) {
    Ref<MWJoin> join = make<MWJoin>();
    join->initWithSourceAttribute(source, destination);
    return join;
}

bool MWJoin::isReciprocalToJoin(const MWJoin* other) const {
    if (!other || !_sourceAttribute || !_destinationAttribute || !other->_sourceAttribute ||
        !other->_destinationAttribute)
        return false;
    // Names are compared crosswise: a join from customerID to id is reciprocal to one from id to
    // customerID, but not to itself. The entities that own the attributes play no part.
    return BXEqualObjects(_sourceAttribute->name(), other->_destinationAttribute->name()) &&
           BXEqualObjects(_destinationAttribute->name(), other->_sourceAttribute->name());
}

bool MWJoin::isEqual(const BXObject* other) const {
    if (other == this) return true;
    auto join = BXCast<const MWJoin>(other);
    return join && join->classObject() == classObject() &&
           BXEqualObjects(_sourceAttribute.get(), join->_sourceAttribute.get()) &&
           BXEqualObjects(_destinationAttribute.get(), join->_destinationAttribute.get());
}

size_t MWJoin::hash() const {
    // The shift makes the order of the pair count; without it a join and its reverse would share
    // one hash.
    return std::hash<const void*>()(_sourceAttribute.get()) ^ (std::hash<const void*>()(_destinationAttribute.get()) << 1);
}

Ref<BXString> MWJoin::description() const {
    // Names, not the attributes: an attribute's description is its whole property list.
    std::string text = "{";
    // A join without an attribute leaves that part out, so an uninitialised one prints as "{}".
    if (_sourceAttribute) text += BXFormat("sourceAttribute = %@; ", _sourceAttribute->name());
    if (_destinationAttribute) text += BXFormat("destinationAttribute = %@; ", _destinationAttribute->name());
    return BXStr(text + "}");
}

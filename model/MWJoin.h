// MWJoin.h - one pair of source and destination attributes of a relationship.
//
// A relationship without a definition connects its entity to its destination through joins:
// each join says that a source attribute of the relationship's entity equals a destination
// attribute of the destination entity. A join never changes once initialised, so relationships
// share joins freely and copying a join answers the join itself.
#ifndef MODEL_MWJOIN_H
#define MODEL_MWJOIN_H

#include "access/MWAccessExport.h"
#include "plinth/BXObject.h"

class MWAttribute;

class MWACCESS_EXPORT MWJoin : public BXObject {
    BX_CLASS(MWJoin, BXObject)

    MWJoin() = default;
    ~MWJoin() override;

    MWJoin* initWithSourceAttribute(MWAttribute* source, MWAttribute* destination);
    static Ref<MWJoin> joinWithSourceAttribute(MWAttribute* source, MWAttribute* destination);

    MWAttribute* sourceAttribute() const { return _sourceAttribute.get(); }
    MWAttribute* destinationAttribute() const { return _destinationAttribute.get(); }

    // True when this join's source attribute has the name of the other's destination attribute
    // and its destination attribute the name of the other's source attribute.
    bool isReciprocalToJoin(const MWJoin* other) const;

    // Equal when of the same class with equal attributes.
    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    // One line, "{sourceAttribute = <name>; destinationAttribute = <name>; }".
    Ref<BXString> description() const override;

private:
    Ref<MWAttribute> _sourceAttribute;
    Ref<MWAttribute> _destinationAttribute;
};

#endif

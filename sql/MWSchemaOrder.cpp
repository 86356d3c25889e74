// MWSchemaOrder.cpp - entities ordered so that referenced tables come before referring ones.
#include "sql/internal/MWSchemaOrder.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWJoin.h"
#include "model/MWRelationship.h"

#include <unordered_set>

namespace {

// Orders entities by a depth-first walk over their relationships: ordered() starts at each input
// entity, and insert() visits the destinations that count before it appends the entity itself. An
// entity without an external name shares its table with no other.
bool sameTable(MWEntity* entity, MWEntity* other) {
    BXString* name = entity->externalName();
    return name && name->isEqual(other->externalName());
}

// Whether the relationship's joins reach every primary-key attribute of its destination.
bool endsAtDestinationKey(MWRelationship* relationship, MWEntity* destination) {
    Ref<BXArray> key = destination->primaryKeyAttributes();
    Ref<BXArray> joins = relationship->joins();
    if (!key || !joins) return false;
    for (MWAttribute* keyAttribute : BXEach<MWAttribute>(key)) {
        bool joined = false;
        // Keys are matched by identity, and a compound key needs them all: with a key of id and
        // region, a join to id alone gives false.
        for (MWJoin* join : BXEach<MWJoin>(joins)) joined = joined || join->destinationAttribute() == keyAttribute;
        if (!joined) return false;
    }
    return true;
}

class DependencyOrder {
public:
    explicit DependencyOrder(const BXArray* entities) : _entities(entities) {}

    Ref<BXArray> ordered() {
        for (MWEntity* entity : BXEach<MWEntity>(_entities)) insert(entity);
        return _ordered;
    }

private:
    // Appends the entity after what it refers to, unless it is placed or being placed already.
    void insert(MWEntity* entity) {
        // Marking the entity before following its relationships ends a cycle: if A and B refer to
        // each other, insert(B) finds A marked and appends B, then A follows.
        if (!_inProgress.insert(entity).second) return;
        for (MWRelationship* relationship : BXEach<MWRelationship>(entity->relationships())) {
            MWEntity* destination = relationship->destinationEntity();
            if (relationship->isFlattened() || relationship->isToMany() || !destination) continue;
            if (destination == entity || sameTable(entity, destination)) continue;
            // A destination outside the input is neither added nor walked through.
            if (!_entities->containsObjectIdenticalTo(destination)) continue;
            if (endsAtDestinationKey(relationship, destination)) insert(destination);
        }
        _ordered->addObject(entity);
    }

    const BXArray* _entities;
    Ref<BXMutableArray> _ordered = BXMutableArray::array();
    std::unordered_set<MWEntity*> _inProgress;
};

}  // namespace

Ref<BXArray> internal::MWEntitiesInDependencyOrder(const BXArray* entities) {
    if (!entities) return BXArray::array();
    return DependencyOrder(entities).ordered();
}

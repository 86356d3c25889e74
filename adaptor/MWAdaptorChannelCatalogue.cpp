// MWAdaptorChannelCatalogue.cpp - the relationships that a catalogue's foreign keys imply, added
// to a model read from the catalogue, the same for every adaptor.
#include "adaptor/MWAdaptorChannel.h"

#include "model/MWAttribute.h"
#include "model/MWDatabaseNameConversion.h"
#include "model/MWEntity.h"
#include "model/MWJoin.h"
#include "model/MWModel.h"
#include "model/MWRelationship.h"

namespace {

// Turns each foreign key of a catalogue into a pair of relationships: a to-one on the entity of
// the referencing table and a to-many on the entity of the referenced one, joined on the same
// attributes in opposite directions. Tables and columns are looked up by external name without
// regard to case, and the first match wins. A key is passed over silently when either table has no
// entity or when no column can be paired. Names come from the tables and are numbered when already
// taken, so they can depend on the order of the keys.
bool sameName(const BXString* a, std::string_view b) {
    return a && a->caseInsensitiveCompare(BXStr(b)) == BXOrderedSame;
}

MWEntity* entityForTable(MWModel* model, std::string_view table) {
    for (MWEntity* entity : BXEach<MWEntity>(model->entities()))
        if (sameName(entity->externalName(), table)) return entity;
    return nullptr;
}

MWAttribute* attributeForColumn(MWEntity* entity, std::string_view column) {
    for (MWAttribute* attribute : BXEach<MWAttribute>(entity->attributes()))
        if (sameName(attribute->columnName(), column)) return attribute;
    return nullptr;
}

// `base`, or base followed by the first number that makes it a name the entity does not have.
Ref<BXString> freeName(MWEntity* entity, const std::string& base) {
    std::string name = base;
    // The number goes after the base, not after the previous try: with "customer" and "customer2"
    // taken, the result is "customer3". Attributes and relationships are both checked, so the new
    // name clashes with neither kind.
    for (int n = 2; entity->attributeNamed(name) || entity->relationshipNamed(name); ++n) name = base + std::to_string(n);
    return BXStr(name);
}

void addRelationship(MWEntity* entity, const std::string& name, bool toMany,
                     const std::vector<std::pair<MWAttribute*, MWAttribute*>>& joins) {
    auto relationship = make<MWRelationship>();
    relationship->setName(freeName(entity, name));
    relationship->setEntity(entity);
    relationship->setToMany(toMany);
    relationship->setJoinSemantic(MWInnerJoin);
    for (const auto& [source, destination] : joins) relationship->addJoin(MWJoin::joinWithSourceAttribute(source, destination));
    entity->addRelationship(relationship);
}

std::string propertyName(std::string_view external) {
    return nameForExternalName(BXStr(external), BXStr("_"), false)->utf8();
}

}  // namespace

void MWAdaptorChannel::addRelationshipsForForeignKeys(MWModel* model, std::span<const MWCatalogueForeignKey> foreignKeys) {
    for (const MWCatalogueForeignKey& key : foreignKeys) {
        MWEntity* child = entityForTable(model, key.table);
        MWEntity* parent = entityForTable(model, key.referencedTable);
        if (!child || !parent) continue;
        Ref<BXArray> parentKey = parent->primaryKeyAttributes();
        std::vector<std::pair<MWAttribute*, MWAttribute*>> toOne, toMany;
        for (size_t i = 0; i < key.columns.size(); ++i) {
            const auto& [from, to] = key.columns[i];
            MWAttribute* source = attributeForColumn(child, from);
            // A key may leave the referenced column empty; the column then pairs by position with
            // the parent's primary key. Two such columns against a primary key (x, y) join to x
            // and y in that order, and a third would find no partner. The position i counts
            // skipped columns too, so a miss does not shift the later pairs.
            MWAttribute* destination = !to.empty() ? attributeForColumn(parent, to)
                                       : i < parentKey->count() ? static_cast<MWAttribute*>(parentKey->objectAtIndex(i))
                                                                : nullptr;
            if (!source || !destination) continue;
            toOne.emplace_back(source, destination);
            toMany.emplace_back(destination, source);
        }
        // Both lists grow together, so testing one covers both.
        if (toOne.empty()) continue;
        addRelationship(child, propertyName(key.referencedTable), false, toOne);
        // The "s" belongs to the base name, so a clash numbers the plural: "lines" becomes
        // "lines2". When a table references itself, child and parent are the same entity, and the
        // to-one added just before is already among the names checked here.
        addRelationship(parent, propertyName(key.table) + "s", true, toMany);
    }
}

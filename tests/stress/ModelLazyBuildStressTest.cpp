// ModelLazyBuildStressTest.cpp - several threads reading freshly opened models at once.
//
// Nothing of a model is built when it is opened: the first readers build its entities, their
// attribute, relationship and name lists, their snapshot layouts, the key maps of relationships
// and flattened attributes, and inverses, each starting with another entity so that they meet in
// the middle; later readers find them built and read them without the model lock. What every
// thread reads must be what one thread alone reads of the same files. Groups hold one fixture each, or two whose
// entities inherit across the models; Zoo alone misses the model of Animal's keepers, so that
// builds that fail meet builds that do not.
#include "../model/MWModelFixtures.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string namesOf(BXArray* objects) {
    std::string text = "(";
    if (objects)
        for (const auto& object : *objects) {
            BXObject* element = object.get();
            if (auto attribute = BXCast<MWAttribute>(element)) text += attribute->name()->utf8();
            else if (auto relationship = BXCast<MWRelationship>(element)) text += relationship->name()->utf8();
            else text += element->description()->utf8();
            text += ' ';
        }
    return text + ")";
}

// The text of the key map of a relationship or a flattened attribute, or why it cannot be built
// (a many-to-many path has none).
template <class Property>
std::string keyMapOf(Property* property) {
    try {
        BXDictionary* map = property->_sourceToDestinationKeyMap();
        return map ? " " + map->description()->utf8() : "";
    } catch (const BXException& e) {
        return " raised " + e.reason()->utf8();
    }
}

// What a reader sees of one entity, built as it goes.
std::string surveyEntity(MWEntity* entity) {
    std::string text = entity->name()->utf8();
    text += " parent " + std::string(entity->parentEntity() ? entity->parentEntity()->name()->utf8() : "-");
    text += " sub " + namesOf(entity->subEntities());
    text += " attributes " + namesOf(entity->attributes());
    text += " classProperties " + namesOf(entity->classProperties());
    text += " keys " + namesOf(entity->primaryKeyAttributeNames());
    text += " locking " + namesOf(entity->attributesUsedForLocking());
    text += " fetch " + namesOf(entity->_attributesToFetch());
    text += " snapshot " + namesOf(entity->dbSnapshotKeys());
    text += " toOne " + namesOf(entity->classPropertyToOneRelationshipNames());
    text += " toMany " + namesOf(entity->classPropertyToManyRelationshipNames());
    text += " rowLayout " + namesOf(entity->_adaptorDictionaryInitializer()->keyArray());
    text += " names " + namesOf(entity->classPropertyNames());
    text += " writable " + namesOf(entity->writableDBSnapshotKeys());
    text += " flattened " + namesOf(entity->flattenedAttributes());
    text += " rootLocking " + namesOf(entity->rootAttributesUsedForLocking());
    text += " toFault " + namesOf(entity->_relationshipsToFaultForRow(nullptr));
    text += " rowToSnapshot " + entity->_snapshotToAdaptorRowSubsetMapping()->description()->utf8();
    text += " save " + namesOf(entity->_attributesToSave());
    // The class of the values made from fetched bytes is found on first use, too.
    if (Ref<BXArray> attributes = entity->attributes())
        for (const auto& element : *attributes) {
            auto attribute = static_cast<MWAttribute*>(element.get());
            Ref<BXObject> value = attribute->newValueForBytes("7", 1);
            text += " " + (value ? value->className() : std::string("-"));
            if (entity->attributeNamed(attribute->name()) != attribute) text += " (lookup differs)";
            text += keyMapOf(attribute);
        }
    if (Ref<BXArray> relationships = entity->relationships())
        for (const auto& element : *relationships) {
            auto relationship = static_cast<MWRelationship*>(element.get());
            MWEntity* destination = relationship->destinationEntity();
            MWRelationship* inverse = relationship->inverseRelationship();
            text += " " + relationship->name()->utf8() + "->" + (destination ? destination->name()->utf8() : "-") + "/" +
                    (inverse ? inverse->name()->utf8() : "-");
            if (entity->relationshipNamed(relationship->name()) != relationship) text += " (lookup differs)";
            text += keyMapOf(relationship);
        }
    return text;
}

// Every entity of every model of the group, starting at the `start`th and wrapping around; the
// text lists them in name order whatever the start.
std::string surveyGroup(MWModelGroup* group, size_t start) {
    std::vector<std::string> parts;
    Ref<BXArray> models = group->models();
    std::vector<std::pair<MWModel*, Ref<BXString>>> names;
    for (const auto& model : *models) {
        Ref<BXArray> entityNames = static_cast<MWModel*>(model.get())->entityNames();
        for (const auto& name : *entityNames)
            names.emplace_back(static_cast<MWModel*>(model.get()), static_cast<BXString*>(name.get()));
    }
    parts.resize(names.size());
    for (size_t k = 0; k < names.size(); ++k) {
        size_t i = (start + k) % names.size();
        try {
            MWEntity* entity = names[i].first->entityNamed(names[i].second);
            parts[i] = entity ? surveyEntity(entity) : names[i].second->utf8() + " (not built)";
            if (group->entityNamed(names[i].second) != entity) parts[i] += " (group finds another)";
        } catch (const BXException& e) {
            parts[i] = names[i].second->utf8() + " raised " + e.reason()->utf8();
        }
    }
    std::string text;
    for (const std::string& part : parts) text += part + "\n";
    return text;
}

Ref<MWModelGroup> openGroup(const std::vector<const char*>& fixtures) {
    auto group = make<MWModelGroup>();
    for (const char* fixture : fixtures) group->addModel(readFixture(fixture));
    return group;
}

constexpr int readers = 6;

TEST(ModelLazyBuildStressTest, ThreadsBuildingOneModelAtOnceSeeWhatOneThreadSees) {
    const std::vector<std::vector<const char*>> groups = {
        {"Layout.mwmodeld"}, {"Company.mwmodeld"}, {"Org.mwmodeld"}, {"People.mwmodeld", "Staff.mwmodeld"},
        {"Aviary.mwmodeld"}, {"Zoo.mwmodeld"}};
    for (const auto& fixtures : groups) {
        std::string expected = surveyGroup(openGroup(fixtures), 0);
        Ref<MWModelGroup> shared = openGroup(fixtures);
        std::vector<std::string> seen(readers);
        std::latch start(readers);
        std::vector<std::thread> threads;
        for (int r = 0; r < readers; ++r)
            threads.emplace_back([&, r] {
                start.arrive_and_wait();
                seen[r] = surveyGroup(shared, static_cast<size_t>(r));
            });
        for (std::thread& thread : threads) thread.join();
        for (int r = 0; r < readers; ++r) EXPECT_EQ(seen[r], expected) << fixtures.front() << ", reader " << r;
    }
}

}  // namespace

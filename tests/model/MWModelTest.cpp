// MWModelTest.cpp - editing models, finding the entity of an object, and class descriptions.
#include "MWModelFixtures.h"

#include "plinth/BXPropertyList.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Customer and PreferredCustomer add no members. What matters is that one derives from the other,
// so an object of the subclass fits both classes and the lookups below have to pick the more
// specific one.
class Customer : public MWEnterpriseObject {
    BX_CLASS(Customer, MWEnterpriseObject)
};
BX_DEFINE_CLASS(Customer, MWEnterpriseObject)
class PreferredCustomer : public Customer {
    BX_CLASS(PreferredCustomer, Customer)
};
BX_DEFINE_CLASS(PreferredCustomer, Customer)

// A model directory of entities with the given class names, the second a child of the first.
std::string writeClassModel(const TemporaryDirectory& temp, const char* name, const char* parentClass, const char* childClass) {
    // Classes are registered before models name them, as a program's registration function does.
    Customer::staticClass();
    PreferredCustomer::staticClass();
    std::string path = temp / name;
    std::filesystem::create_directory(path);
    // The stream is a temporary, destroyed at the end of this statement. The index is therefore
    // flushed and closed before the path goes back to a caller that reads the model from it.
    std::ofstream(path + "/index.mwmodeld") << "{entities = ({name = Client; className = " << parentClass
                                            << "; }, {name = Preferred; className = " << childClass
                                            << "; parent = Client; }); }";
    return path;
}

TEST(MWModelTest, RenamingInAGroupKeepsTheModelFindable) {
    Ref<MWModelGroup> group = make<MWModelGroup>();
    Ref<MWModel> people = readFixture("People.mwmodeld");
    group->addModel(people);
    // No local reference holds Staff, so it stays in play through the group alone. Its name is the
    // one the refused rename below collides with.
    group->addModel(readFixture("Staff.mwmodeld"));
    people->setName(BXStr("Persons"));
    EXPECT_EQ(group->modelNamed("Persons"), people.get());
    EXPECT_EQ(group->modelNamed("People"), nullptr);
    EXPECT_EQ(people->modelGroup(), group.get());

    // A name the group holds already is refused before anything changes.
    EXPECT_EQ(raisedReason([&] { people->setName(BXStr("Staff")); }),
              "cannot rename model \"Persons\" to \"Staff\": its model group already holds a model of that name");
    // The refused rename must leave three things as they were: the model's own name, its entry in
    // the group, and the number of models.
    EXPECT_EQ(people->name()->utf8(), "Persons");
    EXPECT_EQ(group->modelNamed("Persons"), people.get());
    EXPECT_EQ(group->models()->count(), 2u);
    EXPECT_EQ(people->modelGroup(), group.get());

    // A model taken out of its group forgets it, so that it never reaches a group that is gone.
    group->removeModel(people);
    EXPECT_EQ(people->modelGroup(), nullptr);
    EXPECT_EQ(group->modelNamed("Persons"), nullptr);
}

TEST(MWModelTest, AddingEntitiesChecksTheirModelAndName) {
    Ref<MWModel> company = readFixture("Company.mwmodeld");
    Ref<MWModel> sales = readFixture("Sales.mwmodel");
    EXPECT_EQ(raisedReason([&] { company->addEntity(nullptr); }), "addEntity:: entity is nil !\n");
    // Order still belongs to Sales here and is refused for that reason. Further down the same call
    // succeeds, once removeEntity has cleared the entity's model.
    EXPECT_EQ(raisedReason([&] { company->addEntity(sales->entityNamed("Order")); }), "addEntity:: entity has a different model\n");
    // Registered but not built yet.
    Ref<MWEntity> second = make<MWEntity>();
    // Initialised without an owner, the entity has no model, so it passes the model check and
    // reaches the name check.
    second->initWithPropertyList(BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Location")}}), nullptr);
    EXPECT_EQ(raisedReason([&] { company->addEntity(second); }), "addEntity:: Cannot register two entities with the same name\n");

    MWEntity* order = sales->entityNamed("Order");
    // entityNamed gives a bare pointer. This reference keeps the entity alive between leaving
    // Sales and joining Company, when neither model holds it.
    Ref<MWEntity> keep(order);
    sales->removeEntity(order);
    EXPECT_EQ(order->model(), nullptr);
    EXPECT_EQ(sales->entityNamed("Order"), nullptr);
    company->addEntity(order);
    EXPECT_EQ(company->entityNamed("Order"), order);
    EXPECT_EQ(order->model(), company.get());
}

TEST(MWModelTest, AddingAndRemovingStoredProcedures) {
    Ref<MWModel> company = readFixture("Company.mwmodeld");
    // Fetched before the failing calls, so that the same object can be compared and removed at the
    // end of the test.
    MWStoredProcedure* next = company->storedProcedureNamed("NextEmployeeID");
    EXPECT_EQ(raisedReason([&] { company->addStoredProcedure(nullptr); }), "addStoredProcedure: storedProcedure is nil !\n");
    Ref<MWStoredProcedure> twin = make<MWStoredProcedure>();
    twin->initWithPropertyList(BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("NextEmployeeID")}}), nullptr);
    EXPECT_EQ(raisedReason([&] { company->addStoredProcedure(twin); }),
              "addStoredProcedure: Cannot register two stored procedures with the name \"NextEmployeeID\"");
    // Procedure names follow the rules of entity names, and may hold dots.
    Ref<MWStoredProcedure> other = make<MWStoredProcedure>();
    other->initWithPropertyList(BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Other")}}), nullptr);
    // Other has to belong to Company before its names are validated, because the last case expects
    // a clash with another procedure of that model.
    company->addStoredProcedure(other);
    struct Case {
        const char* name;
        const char* reason;
    };
    // A null reason marks a name that must be accepted.
    const Case cases[] = {
        {"v1.2", nullptr},
        {".hidden", nullptr},
        {"Other", nullptr},  // its own name
        {"$x", "invalid name \"$x\": illegal initial character"},
        {"a-b", "invalid name \"a-b\": stored procedure names must contain only alphanumeric characters"},
        {"NextEmployeeID", "name \"NextEmployeeID\" is already used by a different stored procedure"},
    };
    for (const auto& c : cases) {
        // validateName returns the exception instead of raising it, and null means the name is
        // valid. Both sides are turned into text, with "(valid)" standing for null, so one
        // comparison covers both outcomes.
        Ref<BXException> invalid = other->validateName(BXStr(c.name));
        EXPECT_EQ(invalid ? invalid->reason()->utf8() : "(valid)", c.reason ? c.reason : "(valid)") << c.name;
    }

    MWEntity* employee = company->entityNamed("Employee");
    // Checked before the removal, so that the null found afterwards shows that removing the
    // procedure cleared the entity's link to it.
    ASSERT_EQ(employee->storedProcedureForOperation(MWNextPrimaryKeyProcedureOperation), next);
    // The model gives up the procedure in the next step; this reference keeps it alive so that its
    // model can still be asked for.
    Ref<MWStoredProcedure> keep(next);
    company->removeStoredProcedure(next);
    EXPECT_EQ(employee->storedProcedureForOperation(MWNextPrimaryKeyProcedureOperation), nullptr);
    EXPECT_EQ(next->model(), nullptr);
    // Company held NextEmployeeID and the added Other, so removing the first leaves one name.
    EXPECT_EQ(company->storedProcedureNames()->count(), 1u);
}

TEST(MWModelTest, RemovingAnEntityWithItsReferences) {
    Ref<MWModel> company = readFixture("Company.mwmodeld");
    MWEntity* department = company->entityNamed("Department");
    MWEntity* employee = company->entityNamed("Employee");
    Ref<BXArray> references = company->referencesToProperty(department->attributeNamed("id"));
    ASSERT_TRUE(references);
    EXPECT_TRUE(references->containsObjectIdenticalTo(employee->relationshipNamed("toDepartment")));
    // A property that nothing refers to gives null, not an empty array, so callers must test the
    // result before using it.
    EXPECT_FALSE(company->referencesToProperty(employee->attributeNamed("salary")->entity()->attributeNamed("name")));

    // Nothing local keeps the department alive, so its pointer is not used after this call; the
    // checks go by name.
    company->removeEntityAndReferences(department);
    EXPECT_EQ(company->entityNamed("Department"), nullptr);
    EXPECT_EQ(employee->relationshipNamed("toDepartment"), nullptr);
    EXPECT_EQ(employee->relationshipNamed("toLocation"), nullptr);  // flattened through it
    EXPECT_EQ(employee->attributeNamed("departmentName"), nullptr);
    // The removal reaches just the properties that depend on Department; other relationships of
    // Employee stay.
    EXPECT_TRUE(employee->relationshipNamed("assignments"));
}

TEST(MWModelTest, FindsTheEntityOfAnObject) {
    // Declared before the model, so the directory object is destroyed after it.
    TemporaryDirectory temp;
    Ref<MWModel> model = readModel(writeClassModel(temp, "Clients.mwmodeld", "Customer", "PreferredCustomer"));
    // The objects are allocated but not initialised, which is enough because the lookup goes by
    // their class.
    Ref<BXObject> customer = Customer::staticClass()->alloc();
    Ref<BXObject> preferred = PreferredCustomer::staticClass()->alloc();
    EXPECT_EQ(model->entityForObject(customer), model->entityNamed("Client"));
    // A PreferredCustomer is also a Customer, yet the entity naming its exact class must win over
    // Client.
    EXPECT_EQ(model->entityForObject(preferred), model->entityNamed("Preferred"));
    EXPECT_EQ(model->entityForObject(BXStr("text")), nullptr);

    // Generic records name their entity themselves.
    Ref<MWModel> company = readFixture("Company.mwmodeld");
    MWEntity* employee = company->entityNamed("Employee");
    Ref<BXObject> record = employee->classDescriptionForInstances()->createInstanceWithEditingContext(nullptr, nullptr);
    EXPECT_EQ(company->entityForObject(record), employee);
    // The record names Employee, while this model holds just Client and Preferred, so the answer
    // is null.
    EXPECT_EQ(model->entityForObject(record), nullptr);
}

TEST(MWModelTest, ModelsAnswerWhenAClassDescriptionIsNeeded) {
    TemporaryDirectory temp;
    // The model joins no group in this test; being loaded and kept alive is what lets it answer
    // for its entities.
    Ref<MWModel> company = readFixture("Company.mwmodeld");
    Ref<MWClassDescription> byName = MWClassDescription::classDescriptionForEntityName("Employee");
    auto employee = BXCast<MWEntityClassDescription>(byName);
    ASSERT_TRUE(employee);
    EXPECT_EQ(employee->entity(), company->entityNamed("Employee"));
    EXPECT_FALSE(MWClassDescription::classDescriptionForEntityName("Nobody"));

    // The parent's model answers first through the superclass; the child's description, more
    // specific, takes its place.
    Ref<MWModel> clients = readModel(writeClassModel(temp, "Clients.mwmodeld", "Customer", "PreferredCustomer"));
    // The subclass is asked for first, before this test has requested any description for
    // Customer, so the parent's answer and its replacement both happen within this call.
    Ref<MWClassDescription> forClass = MWClassDescription::classDescriptionForClass(PreferredCustomer::staticClass());
    auto preferred = BXCast<MWEntityClassDescription>(forClass);
    ASSERT_TRUE(preferred);
    EXPECT_EQ(preferred->entity(), clients->entityNamed("Preferred"));
    Ref<MWClassDescription> parent = MWClassDescription::classDescriptionForClass(Customer::staticClass());
    EXPECT_EQ(BXCast<MWEntityClassDescription>(parent)->entity(), clients->entityNamed("Client"));
    // The cache is shared by the whole process. Clearing it keeps descriptions of this test's
    // entities from reaching later tests after the models are gone.
    MWClassDescription::invalidateClassDescriptionCache();
}

TEST(MWModelTest, AnInheritanceLinkDeclaredTwiceLinksOnce) {
    // The child names its parent, and the older "inheritance" dictionary lists it as well.
    Ref<BXObject> plist = BXPropertyListFromString(
        "{entities = ({name = Client; }, {name = Preferred; parent = Client; }); inheritance = {Client = (Preferred); }; }");
    Ref<MWModel> model = make<MWModel>();
    model->initWithPropertyList(BXCast<BXDictionary>(plist), nullptr);
    MWEntity* client = model->entityNamed("Client");
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->subEntities());
    // Both declarations name the same pair, so the second must be recognised as a duplicate;
    // simply appending each would give a count of 2.
    EXPECT_EQ(client->subEntities()->count(), 1u);
    EXPECT_EQ(model->entityNamed("Preferred")->parentEntity(), client);
}

TEST(MWModelTest, UnbindingTurnsEntitiesBackIntoPropertyLists) {
    Ref<MWModelGroup> group = make<MWModelGroup>();
    Ref<MWModel> people = readFixture("People.mwmodeld");
    Ref<MWModel> staff = readFixture("Staff.mwmodeld");
    group->addModel(people);
    group->addModel(staff);
    // The reference also serves the comparison further down: if the old entity were freed, the
    // rebuilt one could be given the same address and look unchanged.
    Ref<MWEntity> manager = group->entityNamed("Manager");
    // Called for its effect, not its result: reading the relationships resolves them, and with
    // them the references into People.
    manager->relationships();
    // Manager's parent and its assistant both lead to Person, so People is counted once.
    EXPECT_EQ(staff->externalModelsCurrentlyReferenced()->count(), 1u);
    staff->unbindFromExternalReferences();
    EXPECT_EQ(staff->_instantiatedEntities()->count(), 0u);
    EXPECT_EQ(staff->externalModelsCurrentlyReferenced()->count(), 0u);
    // Asking by name builds the entity afresh from the property list that unbinding left behind,
    // and its links to People must be found again.
    MWEntity* rebuilt = staff->entityNamed("Manager");
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, manager.get());
    EXPECT_EQ(rebuilt->parentEntity(), people->entityNamed("Person"));
    EXPECT_EQ(rebuilt->relationshipNamed("assistant")->destinationEntity(), people->entityNamed("Person"));
}

}  // namespace

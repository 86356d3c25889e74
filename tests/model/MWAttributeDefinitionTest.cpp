// MWAttributeDefinitionTest.cpp - derived and flattened properties: read, normalise, render, write.
#include "MWModelFixtures.h"

#include "plinth/BXPropertyList.h"
#include "plinth/BXWeak.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string text(const Ref<BXString>& string) { return string ? string->utf8() : "none"; }

// True when every attribute the definition mentions, at any depth, is a column attribute.
bool mentionsOnlyColumns(const BXArray* definition) {
    for (const auto& element : *definition) {
        if (auto attribute = BXCast<MWAttribute>(element.get()); attribute && attribute->isDerived()) return false;
        if (auto nested = BXCast<MWExpressionArray>(element.get()); nested && !mentionsOnlyColumns(nested)) return false;
    }
    return true;
}

struct AttributeCase {
    const char* name;
    const char* definition;
    bool flattened;
    const char* path;    // relationshipPath of a flattened attribute
    const char* target;  // "Entity.attribute" of a flattened attribute
};

// The Employee attributes of the fixture and what they normalise to.
const AttributeCase employeeAttributes[] = {
    {"fullName", "lastName || ', ' || firstName", false, "none", "none"},
    {"yearlySalary", "salary * 12", false, "none", "none"},
    // A derived attribute used in another keeps its meaning there.
    {"totalPay", "(salary * 12) + bonus", false, "none", "none"},
    // Parentheses only where a derived attribute of several pieces stands among others.
    {"annualPay", "salary * 12", false, "none", "none"},
    {"pay", "salary", false, "none", "none"},
    {"payAndBonus", "salary + bonus", false, "none", "none"},
    {"departmentName", "toDepartment.name", true, "toDepartment", "Department.name"},
    {"city", "toDepartment.toLocation.city", true, "toDepartment.toLocation", "Location.city"},
    {"regionName", "toDepartment.toLocation.toRegion.name", true, "toDepartment.toLocation.toRegion", "Region.name"},
    // Through a flattened relationship, and onto a flattened attribute: the whole path to the column.
    {"regionCode", "toDepartment.toLocation.toRegion.code", true, "toDepartment.toLocation.toRegion", "Region.code"},
    {"departmentCity", "toDepartment.toLocation.city", true, "toDepartment.toLocation", "Location.city"},
    // Onto a derived attribute: its expression, reached through the path.
    {"budgetShare", "toDepartment.budget / 12", false, "none", "none"},
    {"cityLabel", "'City: ' || upper(toDepartment.toLocation.city)", false, "none", "none"},
};

void expectEmployeeDefinitions(MWEntity* employee) {
    for (const auto& c : employeeAttributes) {
        SCOPED_TRACE(c.name);
        MWAttribute* attribute = employee->attributeNamed(c.name);
        ASSERT_TRUE(attribute);
        EXPECT_TRUE(attribute->isDerived());
        EXPECT_FALSE(attribute->columnName());
        EXPECT_EQ(text(attribute->definition()), c.definition);
        EXPECT_EQ(attribute->isFlattened(), c.flattened);
        EXPECT_EQ(attribute->isReadOnly(), !c.flattened);
        EXPECT_TRUE(mentionsOnlyColumns(attribute->_definitionArray()));
        EXPECT_EQ(text(attribute->relationshipPath()), c.path);
        MWAttribute* target = attribute->targetAttribute();
        EXPECT_EQ(target ? target->entity()->name()->utf8() + "." + target->name()->utf8() : "none", c.target);
    }
    struct RelationshipCase {
        const char* name;
        const char* definition;
        size_t hops;
        const char* destination;
    };
    const RelationshipCase relationships[] = {
        {"toLocation", "toDepartment.toLocation", 2, "Location"},
        {"toRegion", "toDepartment.toLocation.toRegion", 3, "Region"},
    };
    for (const auto& c : relationships) {
        SCOPED_TRACE(c.name);
        MWRelationship* relationship = employee->relationshipNamed(c.name);
        ASSERT_TRUE(relationship);
        EXPECT_TRUE(relationship->isFlattened());
        EXPECT_EQ(text(relationship->definition()), c.definition);
        EXPECT_EQ(relationship->componentRelationships()->count(), c.hops);
        EXPECT_EQ(relationship->destinationEntity()->name()->utf8(), c.destination);
        EXPECT_FALSE(relationship->isToMany());
    }
}

TEST(MWAttributeDefinitionTest, DefinitionsAreReadAndNormalisedDownToColumns) {
    Ref<MWModel> model = readFixture("Org.mwmodeld");
    expectEmployeeDefinitions(model->entityNamed("Employee"));
    MWAttribute* monthlyBudget = model->entityNamed("Department")->attributeNamed("monthlyBudget");
    EXPECT_EQ(text(monthlyBudget->definition()), "budget / 12");
}

// What the Org fixture answers about Employee's attribute that ends in Department's flattened
// locationCity, and about the rows that carry it.
std::string departmentCitySurvey(MWModel* model) {
    MWEntity* employee = model->entityNamed("Employee");
    MWAttribute* departmentCity = employee->attributeNamed("departmentCity");
    std::string survey = text(departmentCity->definition()) + " via " + text(departmentCity->relationshipPath());
    BXDictionary* keyMap = departmentCity->_sourceToDestinationKeyMap();
    survey += " keyMap " + (keyMap ? keyMap->description()->utf8() : "none");
    auto names = [](const BXArray* list) {
        std::string out;
        if (list)
            for (const auto& element : *list)
                out += " " + (BXCast<MWAttribute>(element.get()) ? static_cast<MWAttribute*>(element.get())->name()->utf8()
                                                                 : static_cast<BXString*>(element.get())->utf8());
        return out;
    };
    survey += " fetch" + names(employee->_attributesToFetch());
    survey += " save" + names(employee->_attributesToSave());
    survey += " snapshot" + names(employee->dbSnapshotKeys());
    return survey;
}

// Building one entity's lists builds parts of others inside it: Department's locationCity
// reads its path through Department's relationships, whose join builds Employee's attributes,
// departmentCity among them. Whichever is asked first, the answers are those of the natural
// order.
TEST(MWAttributeDefinitionTest, DefinitionsDoNotDependOnWhatIsAskedFirst) {
    Ref<MWModel> natural = readFixture("Org.mwmodeld");
    const std::string expected = departmentCitySurvey(natural);
    ASSERT_EQ(text(natural->entityNamed("Employee")->attributeNamed("departmentCity")->definition()),
              "toDepartment.toLocation.city");
    ASSERT_NE(expected.find("NeededByMWF0"), std::string::npos) << expected;
    struct Case {
        const char* first;
        std::function<void(MWModel*)> ask;
    };
    const Case cases[] = {
        {"Employee attributes", [](MWModel* m) { m->entityNamed("Employee")->attributes(); }},
        {"Employee relationships", [](MWModel* m) { m->entityNamed("Employee")->relationships(); }},
        {"Department attributes", [](MWModel* m) { m->entityNamed("Department")->attributes(); }},
        {"Department relationships", [](MWModel* m) { m->entityNamed("Department")->relationships(); }},
        {"Department primary key", [](MWModel* m) { m->entityNamed("Department")->primaryKeyAttributes(); }},
        {"Department snapshot keys", [](MWModel* m) { m->entityNamed("Department")->dbSnapshotKeys(); }},
        {"Location attributes", [](MWModel* m) { m->entityNamed("Location")->attributes(); }},
        {"Region attributes", [](MWModel* m) { m->entityNamed("Region")->attributes(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Ref<MWModel> model = readFixture("Org.mwmodeld");
        c.ask(model);
        EXPECT_EQ(departmentCitySurvey(model), expected);
        expectEmployeeDefinitions(model->entityNamed("Employee"));
        EXPECT_EQ(text(model->entityNamed("Department")->attributeNamed("locationCity")->definition()), "toLocation.city");
    }
}

// Definitions read from a file that lead back to themselves, through one another: every one of
// them keeps nothing, whichever entity is asked first.
TEST(MWAttributeDefinitionTest, DefinitionsReadInACycleAreRefusedWhateverIsAskedFirst) {
    for (const char* first : {"Left", "Right"}) {
        SCOPED_TRACE(first);
        Ref<MWModel> model = readFixture("DefinitionCycle.mwmodel");
        model->entityNamed(first)->attributes();
        struct Case {
            const char* entity;
            const char* attribute;
            const char* definition;
        };
        const Case cases[] = {
            {"Left", "x", "none"}, {"Left", "p", "none"}, {"Left", "q", "none"},
            {"Right", "y", "none"}, {"Right", "z", "toLeft.name"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.attribute);
            MWAttribute* attribute = model->entityNamed(c.entity)->attributeNamed(c.attribute);
            ASSERT_TRUE(attribute);
            EXPECT_EQ(text(attribute->definition()), c.definition);
            EXPECT_FALSE(attribute->columnName());
        }
    }
}

// An attribute defined by a relationship that joins on that same attribute refers to itself
// through the relationship's join; the model still frees it (found by the model fuzzer).
TEST(MWAttributeDefinitionTest, AttributeDefinedByARelationshipJoinedOnItIsFreedWithTheModel) {
    BXWeak<MWAttribute> attribute;
    BXWeak<MWRelationship> relationship;
    {
        Ref<MWModel> model = modelFromText(
            "{entities=({name=Department;attributes=({name=id},{name=departmentID;definition=\"toDepartment\"});"
            "relationships=({name=toDepartment;destination=Department;"
            "joins=({sourceAttribute=departmentID;destinationAttribute=id})})})}");
        model->loadAllModelObjects();
        MWEntity* department = model->entityNamed("Department");
        attribute = department->attributeNamed("departmentID");
        relationship = department->relationshipNamed("toDepartment");
        ASSERT_TRUE(attribute.load() && relationship.load());
    }
    EXPECT_FALSE(attribute.load());
    EXPECT_FALSE(relationship.load());
}

TEST(MWAttributeDefinitionTest, DefinitionsAreWrittenBackAndReadTheSame) {
    TemporaryDirectory temp;
    Ref<MWModel> model = readFixture("Org.mwmodeld");
    model->writeToFile(BXStr(temp / "Org.mwmodeld"));

    Ref<BXDictionary> written = BXDictionaryWithContentsOfFile(temp / "Org.mwmodeld/Employee.plist");
    ASSERT_TRUE(written);
    Ref<BXDictionary> toRegion;
    for (const auto& element : *written->arrayForKey("relationships"))
        if (static_cast<BXDictionary*>(element.get())->stringForKey("name")->isEqualToString("toRegion"))
            toRegion = static_cast<BXDictionary*>(element.get());
    ASSERT_TRUE(toRegion);
    EXPECT_EQ(text(Ref<BXString>(toRegion->stringForKey("definition"))), "toDepartment.toLocation.toRegion");
    EXPECT_FALSE(toRegion->objectForKey("destination"));

    Ref<MWModel> reread = readModel(temp / "Org.mwmodeld");
    expectEmployeeDefinitions(reread->entityNamed("Employee"));
}

// Each definition is set on a fresh copy of the fixture; none of them can be used, so the
// attribute keeps its column or its previous definition.
TEST(MWAttributeDefinitionTest, UnusableDefinitionsLeaveTheAttributeAsItWas) {
    struct Case {
        const char* attribute;
        const char* definition;
    };
    const Case cases[] = {
        {"salary", "salary + 1"},                       // its own name
        {"salary", "totalPay - bonus"},                 // through totalPay and yearlySalary
        {"yearlySalary", "yearlySalary * 2"},
        {"firstName", "toDepartment.employees.firstName"},  // itself at the end of a path
        {"salary", "toDepartment || salary"},  // an expression that begins with a relationship is no path
        {"bonus", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " = " + c.definition);
        Ref<MWModel> model = readFixture("Org.mwmodeld");
        MWAttribute* attribute = model->entityNamed("Employee")->attributeNamed(c.attribute);
        Ref<BXString> column(attribute->columnName());
        Ref<BXString> before = attribute->definition();
        attribute->setDefinition(BXStr(c.definition));
        EXPECT_EQ(text(attribute->columnName()), text(column));
        EXPECT_EQ(text(attribute->definition()), text(before));
        EXPECT_EQ(text(model->entityNamed("Employee")->attributeNamed("totalPay")->definition()), "(salary * 12) + bonus");
    }
}

TEST(MWAttributeDefinitionTest, AttributesThatBecomeDerivedLaterKeepTheMeaningOfTheirUsers) {
    Ref<MWModel> model = readFixture("Org.mwmodeld");
    MWEntity* employee = model->entityNamed("Employee");
    employee->attributeNamed("bonus")->setDefinition(BXStr("salary - 1"));
    EXPECT_EQ(text(employee->attributeNamed("totalPay")->definition()), "(salary * 12) + (salary - 1)");
    // A definition set now is normalised through the new one.
    MWAttribute* fullName = employee->attributeNamed("fullName");
    fullName->setDefinition(BXStr("bonus * 2"));
    EXPECT_EQ(text(fullName->definition()), "(salary - 1) * 2");
    EXPECT_TRUE(mentionsOnlyColumns(fullName->_definitionArray()));

    // A flattened attribute whose target becomes derived stands for the target's definition
    // reached through its path.
    model->entityNamed("Department")->attributeNamed("name")->setDefinition(BXStr("upper(locationCity)"));
    EXPECT_EQ(text(employee->attributeNamed("departmentName")->definition()), "(upper(toDepartment.toLocation.city))");
}

TEST(MWAttributeDefinitionTest, FlattenedRelationshipsThatLeadBackToThemselvesAreRefused) {
    for (const char* definition : {"toDepartment", "toLocation"}) {
        SCOPED_TRACE(definition);
        Ref<MWModel> model = readFixture("Org.mwmodeld");
        MWRelationship* toDepartment = model->entityNamed("Employee")->relationshipNamed("toDepartment");
        toDepartment->setDefinition(BXStr(definition));
        EXPECT_FALSE(toDepartment->isFlattened());
        EXPECT_EQ(toDepartment->destinationEntity()->name()->utf8(), "Department");
        EXPECT_EQ(text(toDepartment->definition()), "none");
    }
}

}  // namespace

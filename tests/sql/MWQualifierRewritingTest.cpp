// MWQualifierRewritingTest.cpp - qualifiers rewritten onto foreign keys and migrated along relationships.
#include "MWSQLFixtures.h"

#include "sql/MWQualifierRewriting.h"
#include "sql/MWSQLQualifier.h"

#include "control/MWCooperatingObjectStore.h"
#include "control/MWEditingContext.h"
#include "control/MWEnterpriseObject.h"
#include "control/MWNull.h"
#include "control/MWQualifier.h"
#include "plinth/BXNumber.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The store of the objects the qualifiers compare with: it answers an object's values from the
// row it was made from, as the database context answers them from its snapshots.
class RowStore : public MWCooperatingObjectStore {
    BX_CLASS(RowStore, MWCooperatingObjectStore)

public:
    Ref<BXDictionary> valuesForKeys(BXArray* keys, BXObject* object) override {
        auto row = BXCast<BXDictionary>(_rows->objectForKey(BXCast<MWEnterpriseObject>(object)->editingContext()->globalIDForObject(object)));
        auto values = make<BXMutableDictionary>();
        for (BXString* key : BXEach<BXString>(keys))
            if (BXObject* value = row->objectForKey(key)) values->setObject(value, key);
        return values;
    }
    void addRow(MWGlobalID* globalID, BXDictionary* row) { _rows->setObject(row, globalID); }

private:
    Ref<BXMutableDictionary> _rows = make<BXMutableDictionary>();
};

BX_DEFINE_CLASS(RowStore, MWCooperatingObjectStore)

struct RewritingFixture : Firm {
    Ref<RowStore> store = make<RowStore>();
    Ref<MWEditingContext> editingContext = Ref<MWEditingContext>(make<MWEditingContext>()->initWithParentObjectStore(store));

    // An object of the entity registered in the editing context, its store holding the row.
    Ref<BXObject> object(std::string_view entityName, BXDictionary* row) {
        MWEntity* e = entity(entityName);
        Ref<MWGlobalID> globalID = e->globalIDForRow(row);
        Ref<BXObject> made = e->classDescriptionForInstances()->createInstanceWithEditingContext(editingContext, globalID);
        editingContext->recordObject(made, globalID);
        store->addRow(globalID, row);
        return made;
    }
};

Ref<BXDictionary> row(std::initializer_list<std::pair<const char*, int>> values) {
    auto answer = make<BXMutableDictionary>();
    for (const auto& [key, value] : values) answer->setObject(BXNumber::numberWithInt(value), key);
    return answer;
}

std::string text(const MWQualifier* qualifier) { return qualifier ? qualifier->description()->utf8() : "(none)"; }

TEST(MWQualifierRewritingTest, RelationshipConditionsBecomeForeignKeyConditions) {
    RewritingFixture firm;
    Ref<BXObject> department = firm.object("Department", row({{"id", 7}, {"locationID", 4}}));
    Ref<BXObject> employee = firm.object("Employee", row({{"id", 3}, {"departmentID", 7}}));
    Ref<BXObject> location = firm.object("Location", row({{"id", 4}}));
    struct Case {
        const char* entity;
        const char* format;
        BXObject* argument;  // none: the format takes no argument
        const char* expected;
    } cases[] = {
        // The foreign key of the entity itself: no join is left.
        {"Employee", "department = %@", department, "departmentID = 7"},
        {"Employee", "department != %@", department, "departmentID != 7"},
        {"Employee", "department = nil", nullptr, "departmentID = nil"},
        // Through a relationship: the last hop becomes its foreign key, the rest stays.
        {"Assignment", "employee.department = %@", department, "employee.departmentID = 7"},
        // A to-many relationship: the destination's foreign key names the source's key.
        {"Department", "employees = %@", employee, "id = 7"},
        // A flattened relationship: its last hop's destination key, reached through the path.
        {"Employee", "location = %@", location, "location.id = 4"},
        // Two relationships compared: their foreign keys.
        {"Employee", "department = manager.department", nullptr, "departmentID = manager.departmentID"},
        {"Employee", "location = manager.location", nullptr, "department.locationID = manager.department.locationID"},
        // Compounds rewrite their members, from the last to the first.
        {"Employee", "salary > 10 and department = %@", department, "departmentID = 7 and salary > 10"},
        {"Employee", "lastName = 'x' or not (department = %@)", department, "not (departmentID = 7) or lastName = 'x'"},
    };
    for (const Case& c : cases) {
        Ref<MWQualifier> qualifier = c.argument ? MWQualifier::qualifierWithQualifierFormat(c.format, c.argument)
                                                : MWQualifier::qualifierWithQualifierFormat(c.format);
        EXPECT_EQ(text(schemaBasedQualifierWithRootEntity(qualifier, firm.entity(c.entity))), c.expected) << c.format;
    }
}

TEST(MWQualifierRewritingTest, QualifiersWithoutRelationshipConditionsAreAnsweredThemselves) {
    Firm firm;
    MWEntity* employee = firm.entity("Employee");
    for (const char* format : {"salary > 10", "department.name = 'Sales'", "salary > 10 and (lastName = 'x' or not (id = 3))",
                               "firstName = lastName"}) {
        Ref<MWQualifier> qualifier = MWQualifier::qualifierWithQualifierFormat(format);
        EXPECT_EQ(schemaBasedQualifierWithRootEntity(qualifier, employee).get(), qualifier.get()) << format;
    }
    Ref<MWSQLQualifier> sql = make<MWSQLQualifier>();
    sql->initWithEntity(employee, BXStr("salary > 10"));
    EXPECT_EQ(schemaBasedQualifierWithRootEntity(sql, employee).get(), sql.get());
    // Called by name, as the database channel and the Java bindings do.
    Ref<MWQualifier> byName = BXCast<MWQualifier>(
        sql->performSelector(BXSelectorFromString("schemaBasedQualifierWithRootEntity:"), {employee}));
    EXPECT_EQ(byName.get(), sql.get());
}

TEST(MWQualifierRewritingTest, SeveralJoinsGiveAllColumnsForEqualityAndAnyColumnForInequality) {
    RewritingFixture firm;
    MWEntity* assignment = firm.entity("Assignment");
    // A relationship of two joins: an assignment's twin has the same employee and project.
    Ref<MWRelationship> twin = make<MWRelationship>();
    twin->setName(BXStr("twin"));
    twin->setEntity(assignment);
    for (const char* key : {"employeeID", "projectID"})
        twin->addJoin(MWJoin::joinWithSourceAttribute(assignment->attributeNamed(key), assignment->attributeNamed(key)));
    assignment->addRelationship(twin);
    Ref<BXObject> other = firm.object("Assignment", row({{"employeeID", 3}, {"projectID", 9}}));

    auto rewritten = [&](const char* format) {
        return text(schemaBasedQualifierWithRootEntity(MWQualifier::qualifierWithQualifierFormat(format, other.get()), assignment));
    };
    EXPECT_EQ(rewritten("twin = %@"), "projectID = 9 and employeeID = 3");
    EXPECT_EQ(rewritten("twin != %@"), "projectID != 9 or employeeID != 3");
}

TEST(MWQualifierRewritingTest, ARelationshipComparedWithSomethingElseIsRefused) {
    RewritingFixture firm;
    MWEntity* employee = firm.entity("Employee");
    // A department that no editing context holds has no store to give its key.
    Ref<BXObject> loose = firm.entity("Department")->classDescriptionForInstances()->createInstanceWithEditingContext(
        nullptr, nullptr);
    // A department whose store lacks its key.
    Ref<BXObject> keyless = firm.object("Department", row({{"id", 8}}));
    firm.store->addRow(firm.editingContext->globalIDForObject(keyless), row({}));
    Ref<BXObject> number = BXNumber::numberWithInt(7);
    for (BXObject* value : {number.get(), loose.get(), keyless.get()}) {
        std::string failure = raised([&] {
            (void)schemaBasedQualifierWithRootEntity(MWQualifier::qualifierWithQualifierFormat("department = %@", value), employee);
        });
        EXPECT_TRUE(failure.starts_with("BXInvalidArgumentException: qualifier ")) << failure;
        EXPECT_NE(failure.find("\"Employee\""), std::string::npos) << failure;
    }
}

TEST(MWQualifierRewritingTest, MigrationRestatesAConditionForThePathsDestination) {
    Firm firm;
    struct Case {
        const char* entity;
        const char* path;
        const char* format;
        const char* expected;
    } cases[] = {
        // A key through the path loses the path.
        {"Employee", "department", "department.name = 'Sales'", "name = 'Sales'"},
        {"Employee", "department", "department.location.city = 'Oslo'", "location.city = 'Oslo'"},
        // Any other key is reached back through the inverse relationship.
        {"Employee", "department", "salary > 10", "employees.salary > 10"},
        {"Employee", "department", "manager.lastName = 'x'", "employees.manager.lastName = 'x'"},
        // Back along the inverse, the condition on its own foreign key shortens to the key.
        {"Assignment", "employee", "employeeID = 3", "id = 3"},
        // A flattened path is followed hop by hop.
        {"Employee", "location", "salary > 10", "departments.employees.salary > 10"},
        // Both keys of a comparison, and every member of a compound, last first.
        {"Employee", "department", "department.budget > salary", "budget > employees.salary"},
        {"Employee", "department", "salary > 10 and not (department.name = 'x')",
         "not (name = 'x') and employees.salary > 10"},
    };
    for (const Case& c : cases) {
        Ref<MWQualifier> migrated = qualifierMigratedFromEntity(MWQualifier::qualifierWithQualifierFormat(c.format),
                                                                firm.entity(c.entity), BXStr(c.path));
        EXPECT_EQ(text(migrated), c.expected) << c.format << " along " << c.path;
    }
}

TEST(MWQualifierRewritingTest, MigrationRefusesWhatItCannotRestate) {
    Firm firm;
    MWEntity* employee = firm.entity("Employee");
    Ref<MWQualifier> salary = MWQualifier::qualifierWithQualifierFormat("salary > 10");
    EXPECT_EQ(raised([&] { (void)qualifierMigratedFromEntity(salary, employee, BXStr("salary")); }),
              "BXInvalidArgumentException: cannot migrate a qualifier from entity \"Employee\": \"salary\" is no "
              "relationship path of it");
    Ref<MWSQLQualifier> sql = make<MWSQLQualifier>();
    sql->initWithEntity(employee, BXStr("salary > 10"));
    EXPECT_EQ(raised([&] { (void)qualifierMigratedFromEntity(sql, employee, BXStr("department")); }),
              "BXGenericException: qualifierMigratedFromEntity:relationshipPath:: may not be invoked with objects of "
              "clas MWSQLQualifier.");
}

}  // namespace

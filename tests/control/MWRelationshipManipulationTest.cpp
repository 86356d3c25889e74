// MWRelationshipManipulationTest.cpp - keeping both sides of a relationship in step.
#include "MWTestDescriptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A business class whose to-many "members" is kept by its own accessors, "addToMembers:" included.
class Team : public MWEnterpriseObject {
    BX_CLASS(Team, MWEnterpriseObject)
    Ref<BXArray> members() const { return _members; }
    void setMembers(BXArray* members) { _members = members; }
    // Counts its calls, so the test can tell that the relationship functions came through here and
    // did not write the array by way of "setMembers:".
    void addToMembers(BXObject* member) {
        ++added;
        // Makes a new array and leaves the old one as it was for whoever received it from
        // members().
        _members = _members->arrayByAddingObject(member);
    }
    // Starts as an empty array and not as null, because addToMembers() calls through it without a
    // test.
    Ref<BXArray> _members = BXArray::array();
    int added = 0;

    // Makes the accessors reachable by name, so it has to run before the relationship functions
    // are used on a Team. The flag keeps repeated calls from adding the methods again.
    static void registerAccessors() {
        static bool done = false;
        if (done) return;
        done = true;
        staticClass()->addMethod("members", BXMethod(&Team::members));
        staticClass()->addMethod("setMembers:", MWSetter(&Team::setMembers));
        staticClass()->addMethod("addToMembers:", BXMethod(&Team::addToMembers));
    }
};
BX_DEFINE_CLASS(Team, MWEnterpriseObject)

// Employees belong to a department; departments have employees and one manager (no inverse).
class MWRelationshipManipulationTest : public ::testing::Test {
protected:
    // The lists give attributes, to-one and to-many relationships, in that order. The map leads
    // from a relationship to its inverse on the other side, here from department to employees.
    Ref<MWTableDescription> employees = make<MWTableDescription>(
        "Employee", std::initializer_list<std::string_view>{"name"}, std::initializer_list<std::string_view>{"department"},
        std::initializer_list<std::string_view>{}, std::map<std::string, std::string>{{"department", "employees"}});
    // "manager" has no entry in the map, which is what makes it a relationship without an inverse.
    // The entry for "employees" mirrors the one above: each description names the inverse of its
    // own keys.
    Ref<MWTableDescription> departments = make<MWTableDescription>(
        "Department", std::initializer_list<std::string_view>{"name"}, std::initializer_list<std::string_view>{"manager"},
        std::initializer_list<std::string_view>{"employees"}, std::map<std::string, std::string>{{"employees", "department"}});

    // Related records hold each other; clearing their relationships lets them go.
    void TearDown() override {
        for (const Ref<MWGenericRecord>& r : made) clearProperties(r);
    }
    // Records made here are also kept in "made", so TearDown() can reach them. One created
    // straight from a description would be missed, and a cycle of references could outlive the
    // test.
    Ref<MWGenericRecord> department() { return made.emplace_back(departments->newRecord()); }
    Ref<MWGenericRecord> employee() { return made.emplace_back(employees->newRecord()); }
    std::vector<Ref<MWGenericRecord>> made;

    // A department that has had no employees may answer null for the key. That is turned into an
    // empty array, so the tests can ask for isEmpty() or count() in either case.
    Ref<BXArray> staff(BXObject* department) {
        Ref<BXObject> v = valueForKey(department, "employees");
        return v ? Ref<BXArray>(BXCast<BXArray>(v)) : BXArray::array();
    }
};

TEST_F(MWRelationshipManipulationTest, AddingFromEitherSideSetsTheInverse) {
    auto rd = department(), ada = employee(), bo = employee();
    EXPECT_TRUE(isToManyKey(rd, BXStr("employees")));
    EXPECT_FALSE(isToManyKey(ada, BXStr("department")));

    // Three calls, two starting from the to-many side and one from the to-one side. Both
    // directions must lead to the same state: the employee in the array and the department in the
    // employee.
    addObjectToBothSidesOfRelationshipWithKey(rd, ada, BXStr("employees"));
    addObjectToBothSidesOfRelationshipWithKey(bo, rd, BXStr("department"));
    addObjectToBothSidesOfRelationshipWithKey(rd, ada, BXStr("employees"));  // held once
    // The order is that of adding, and ada appears once although she was added twice.
    EXPECT_TRUE(BXEqualObjects(staff(rd), BXArray::arrayWithObjects({ada, bo})));
    EXPECT_EQ(valueForKey(ada, "department"), rd.get());
    EXPECT_EQ(valueForKey(bo, "department"), rd.get());

    // Removing from the to-one side takes ada out of the array as well, and bo stays.
    removeObjectFromBothSidesOfRelationshipWithKey(ada, rd, BXStr("department"));
    EXPECT_TRUE(BXEqualObjects(staff(rd), BXArray::arrayWithObjects({bo})));
    EXPECT_EQ(valueForKey(ada, "department"), nullptr);
}

TEST_F(MWRelationshipManipulationTest, MovingAnObjectTakesItOutOfItsOldPartner) {
    auto rd = department(), sales = department(), ada = employee();
    // Puts ada into a first department, so that each move below has an old partner to leave. If
    // that partner kept her, two departments would list her while she points at one.
    addObjectToBothSidesOfRelationshipWithKey(ada, rd, BXStr("department"));
    // Set from the to-one side: the old department loses her.
    addObjectToBothSidesOfRelationshipWithKey(ada, sales, BXStr("department"));
    EXPECT_TRUE(staff(rd)->isEmpty());
    EXPECT_TRUE(BXEqualObjects(staff(sales), BXArray::arrayWithObjects({ada})));
    // Added from the to-many side: the department she leaves loses her too.
    addObjectToBothSidesOfRelationshipWithKey(rd, ada, BXStr("employees"));
    EXPECT_TRUE(staff(sales)->isEmpty());
    EXPECT_TRUE(BXEqualObjects(staff(rd), BXArray::arrayWithObjects({ada})));
    EXPECT_EQ(valueForKey(ada, "department"), rd.get());
}

TEST_F(MWRelationshipManipulationTest, WithoutAnInverseOnlyOneSideChanges) {
    auto rd = department(), ada = employee(), bo = employee();
    addObjectToBothSidesOfRelationshipWithKey(rd, ada, BXStr("manager"));
    EXPECT_EQ(valueForKey(rd, "manager"), ada.get());
    // Being the manager does not make ada a member: nothing on her side changes without an
    // inverse.
    EXPECT_EQ(valueForKey(ada, "department"), nullptr);
    // Removing a to-one clears it only while it holds that very object.
    removeObjectFromPropertyWithKey(rd, bo, BXStr("manager"));
    EXPECT_EQ(valueForKey(rd, "manager"), ada.get());
    removeObjectFromPropertyWithKey(rd, ada, BXStr("manager"));
    EXPECT_EQ(valueForKey(rd, "manager"), nullptr);
    // The arrays written are new ones: an array handed out before is not changed behind its holder.
    addObjectToPropertyWithKey(rd, ada, BXStr("employees"));
    // Held across the next add. It must still count 1 while the department's current array counts
    // 2.
    Ref<BXArray> before = staff(rd);
    addObjectToPropertyWithKey(rd, bo, BXStr("employees"));
    EXPECT_EQ(before->count(), 1u);
    EXPECT_EQ(staff(rd)->count(), 2u);
}

TEST_F(MWRelationshipManipulationTest, BusinessClassesUseTheirOwnAdders) {
    Team::registerAccessors();
    auto teams = make<MWTableDescription>("Team", std::initializer_list<std::string_view>{},
                                          std::initializer_list<std::string_view>{},
                                          std::initializer_list<std::string_view>{"members"},
                                          std::map<std::string, std::string>{{"members", "department"}});
    // Ties the description to the C++ class, so that a Team object is known to have "members" and
    // its inverse "department".
    MWClassDescription::registerClassDescription(teams, Team::staticClass());
    // Not kept in "made", so TearDown() does not clear the team. It does clear ada, and dropping
    // her department breaks the cycle between the two.
    auto team = make<Team>();
    auto ada = employee();
    addObjectToBothSidesOfRelationshipWithKey(team, ada, BXStr("members"));
    // The description was needed for the call above. The checks on the team read its members
    // directly.
    MWClassDescription::invalidateClassDescriptionCache();
    // A count of one shows that the class's own adder was found by name and called once.
    EXPECT_EQ(team->added, 1);
    EXPECT_TRUE(BXEqualObjects(team->members(), BXArray::arrayWithObjects({ada})));
    EXPECT_EQ(valueForKey(ada, "department"), team.get());
}

TEST_F(MWRelationshipManipulationTest, ClearingPropertiesDropsRelationshipsAndKeepsAttributes) {
    auto rd = department(), ada = employee();
    takeValue(rd, BXStr("R&D").get(), "name");
    addObjectToBothSidesOfRelationshipWithKey(rd, ada, BXStr("employees"));
    // The department now refers to ada through two keys, and clearing has to drop both.
    addObjectToBothSidesOfRelationshipWithKey(rd, ada, BXStr("manager"));
    clearProperties(rd);
    // Read directly and not through staff(), which would turn the null into an empty array and
    // hide the difference.
    EXPECT_EQ(valueForKey(rd, "employees"), nullptr);
    EXPECT_EQ(valueForKey(rd, "manager"), nullptr);
    EXPECT_TRUE(BXEqualObjects(valueForKey(rd, "name"), BXStr("R&D")));
    Ref<BXObject> back = valueForKey(ada, "department");  // the other side is its own to clear
    EXPECT_EQ(back.get(), rd.get());
}

}  // namespace

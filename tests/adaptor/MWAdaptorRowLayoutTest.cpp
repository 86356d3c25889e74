// MWAdaptorRowLayoutTest.cpp - which attribute lists give rows of the entity's layout, and that no value is lost.
//
// Department's fetch list is "id locationID name", its adaptor-row layout the same names.
#include "../model/MWModelFixtures.h"

#include "adaptor/internal/MWAdaptorRowLayout.h"
#include "control/MWMutableKnownKeyDictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using internal::MWAdaptorRowLayout;
using internal::MWMutableKnownKeyDictionary;

// Builds rows through MWAdaptorRowLayout from different attribute lists and checks the class of
// the dictionary that comes back as well as its entries. Each test makes a layout from one list,
// then hands rowWithObjects a list of values matched to the attributes by position. The fixture
// reads the Company model anew for each test and takes most of its lists from Department.
class MWAdaptorRowLayoutTest : public ::testing::Test {
protected:
    // Must stay declared before department: members are initialised in declaration order, and
    // department is a plain pointer looked up through this model.
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    MWEntity* department = model->entityNamed("Department");

    Ref<BXArray> attributes(MWEntity* entity, std::initializer_list<const char*> names) {
        auto list = make<BXMutableArray>();
        for (const char* name : names) list->addObject(entity->anyAttributeNamed(name));
        return list;
    }
};

// "key=value ..." in the row's order.
std::string entries(const BXDictionary* row) {
    std::string out;
    for (const auto& entry : *row) {
        if (!out.empty()) out += ' ';
        out += entry.key->description()->utf8() + "=" + entry.value->description()->utf8();
    }
    return out;
}

TEST_F(MWAdaptorRowLayoutTest, RowsTakeTheEntityLayoutOnlyWhenEveryNameHasASlot) {
    // A column computed by a custom query, belonging to no entity.
    Ref<MWAttribute> custom = make<MWAttribute>();
    custom->setName(BXStr("headCount"));
    Ref<BXArray> withCustom = BXArray::arrayWithObjects({department->attributeNamed("id"), custom.get()});
    MWStoredProcedure* procedure = model->storedProcedureNamed("NextEmployeeID");
    struct Case {
        const char* what;
        Ref<BXArray> list;
        bool knownKey;
        const char* row;  // values are "v0", "v1", ... in list order
    };
    // Values are numbered by list position, but a known-key row prints in layout order: for
    // {"name", "id"}, name gets v0 and id gets v1, yet id comes first. With "id" listed twice the
    // later value wins, so the single entry is id=v1.
    const Case cases[] = {
        {"the fetch list itself", department->_attributesToFetch(), true, "id=v0 locationID=v1 name=v2"},
        {"the fetch list's names in order", attributes(department, {"id", "locationID", "name"}), true,
         "id=v0 locationID=v1 name=v2"},
        {"a subset in another order", attributes(department, {"name", "id"}), true, "id=v1 name=v0"},
        {"a column the layout lacks", withCustom, false, "id=v0 headCount=v1"},
        {"a name listed twice", attributes(department, {"id", "id"}), false, "id=v1"},
        {"stored-procedure arguments", procedure->arguments(), false, "id=v0"},
        {"an empty list", make<BXArray>(), false, ""},
        {"no list", nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layout = make<MWAdaptorRowLayout>(c.list);
        // Holds the strings alive, since values carries only plain pointers to them.
        std::vector<Ref<BXObject>> owned;
        std::vector<BXObject*> values;
        // The test of c.list lets the "no list" case through with no values, so it expects an
        // empty row rather than a null one.
        for (size_t i = 0; c.list && i < c.list->count(); ++i) {
            owned.push_back(BXStr("v" + std::to_string(i)));
            values.push_back(owned.back().get());
        }
        Ref<BXMutableDictionary> row = layout->rowWithObjects(values);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->classObject() == MWMutableKnownKeyDictionary::staticClass(), c.knownKey);
        EXPECT_EQ(entries(row), c.row);
    }
}

TEST_F(MWAdaptorRowLayoutTest, NoneValuesLeaveNoEntry) {
    // The first two lists give known-key rows and the procedure's arguments an ordinary one, so
    // both kinds are covered. The second list starts with name, which shows that a value goes to
    // its attribute's slot and not to the slot of the same position.
    for (Ref<BXArray> list : {Ref<BXArray>(department->_attributesToFetch()), attributes(department, {"name", "id", "locationID"}),
                              model->storedProcedureNamed("NextEmployeeID")->arguments()}) {
        auto layout = make<MWAdaptorRowLayout>(list);
        Ref<BXString> first = BXStr("first");
        std::vector<BXObject*> values(list->count(), nullptr);
        values[0] = first;
        Ref<BXMutableDictionary> row = layout->rowWithObjects(values);
        EXPECT_EQ(row->count(), 1u);
        // Compares pointers: the row must hold the very object it was given, not an equal one.
        EXPECT_EQ(row->objectForKey(static_cast<MWAttribute*>(list->firstObject())->name()), first.get());
    }
}

TEST_F(MWAdaptorRowLayoutTest, RefusesAValueCountThatDiffersFromTheAttributes) {
    auto layout = make<MWAdaptorRowLayout>(department->_attributesToFetch());
    Ref<BXNumber> number = BXNumber::numberWithInt(1);
    BXObject* one[] = {number};
    // One value against Department's three attributes; the message quotes both counts.
    EXPECT_EQ(raisedReason([&] { layout->rowWithObjects(one); }), "1 values given for a row of 3 attributes");
}

}  // namespace

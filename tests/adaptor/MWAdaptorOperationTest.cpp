// MWAdaptorOperationTest.cpp - what an adaptor operation describes and how operations sort.
#include "../model/MWModelFixtures.h"

#include "control/MWQualifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The test framework builds a new fixture object for each test, so every test reads its own model
// and changes to it do not carry over.
class MWAdaptorOperationTest : public ::testing::Test {
protected:
    // Held for the whole test because entityNamed hands out entities that belong to this model.
    Ref<MWModel> model = readFixture("Company.mwmodeld");

    // Takes a plain integer rather than a named operator, so that tests can pass values outside
    // the known set, such as -1 and 99.
    Ref<MWAdaptorOperation> operation(std::string_view entityName, int32_t adaptorOperator) {
        Ref<MWAdaptorOperation> op = make<MWAdaptorOperation>();
        op->initWithEntity(model->entityNamed(entityName));
        // Comes after initWithEntity, which leaves the operation as a lock.
        op->setAdaptorOperator(adaptorOperator);
        return op;
    }
};

TEST_F(MWAdaptorOperationTest, NewOperationIsALockOfItsEntityAndNothingElse) {
    // Built without the helper, since that would set the operator and hide the initial value
    // checked here.
    Ref<MWAdaptorOperation> op = make<MWAdaptorOperation>();
    op->initWithEntity(model->entityNamed("Employee"));
    EXPECT_EQ(op->adaptorOperator(), MWAdaptorLockOperator);
    EXPECT_EQ(op->entity(), model->entityNamed("Employee"));
    EXPECT_EQ(op->qualifier(), nullptr);
    EXPECT_EQ(op->changedValues(), nullptr);
    EXPECT_EQ(op->attributes(), nullptr);
    EXPECT_EQ(op->storedProcedure(), nullptr);
    EXPECT_EQ(op->exception(), nullptr);
    // Fields that are null are left out of the text altogether, so only the operator and the
    // entity appear.
    EXPECT_EQ(op->description()->utf8(), "{\n    _adaptorOperator = MWAdaptorLockOperator;\n    _entity = Employee;\n}");
}

TEST_F(MWAdaptorOperationTest, DescriptionNamesTheRowOperatorsOnly) {
    struct Case {
        int32_t adaptorOperator;
        const char* shown;
    };
    // The stored procedure operator is a real one, yet it is described like the unknown -1 and 99.
    // The extra quotes are part of the text, as the value holds blanks and angle brackets.
    const Case cases[] = {
        {MWAdaptorLockOperator, "MWAdaptorLockOperator"},
        {MWAdaptorInsertOperator, "MWAdaptorInsertOperator"},
        {MWAdaptorUpdateOperator, "MWAdaptorUpdateOperator"},
        {MWAdaptorDeleteOperator, "MWAdaptorDeleteOperator"},
        {MWAdaptorStoredProcedureOperator, "\"<unrecognized value>\""},
        {-1, "\"<unrecognized value>\""},
        {99, "\"<unrecognized value>\""},
    };
    for (const Case& c : cases) {
        Ref<MWAdaptorOperation> op = operation("Employee", c.adaptorOperator);
        EXPECT_EQ(op->description()->utf8(), std::string("{\n    _adaptorOperator = ") + c.shown + ";\n    _entity = Employee;\n}")
            << c.adaptorOperator;
    }
}

TEST_F(MWAdaptorOperationTest, DescriptionShowsQualifierValuesAndExceptionButNotAttributes) {
    Ref<MWAdaptorOperation> op = operation("Employee", MWAdaptorUpdateOperator);
    op->setQualifier(MWQualifier::qualifierWithQualifierFormat(BXStr("id = 7")));
    op->setChangedValues(BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Ada")}}));
    // Set only to show that it leaves no trace: the expected text below has no entry for
    // attributes.
    op->setAttributes(model->entityNamed("Employee")->primaryKeyAttributes());
    op->setException(BXException::exceptionWithName(MWGeneralAdaptorException, BXStr("row is gone")));
    // The nested dictionary is indented one level deeper, by eight blanks. Values containing
    // blanks are quoted, while Ada is not.
    EXPECT_EQ(op->description()->utf8(),
              "{\n"
              "    _adaptorOperator = MWAdaptorUpdateOperator;\n"
              "    _entity = Employee;\n"
              "    _qualifier = \"id = 7\";\n"
              "    _changedValues = {\n"
              "        name = Ada;\n"
              "    };\n"
              "    _exception = \"MWGeneralAdaptorException: row is gone\";\n"
              "}");
}

TEST_F(MWAdaptorOperationTest, SortsByTableThenLocksInsertsUpdatesDeletesAndProceduresLast) {
    // The input is mixed in both table and operator, so neither key is in order beforehand.
    std::vector<Ref<MWAdaptorOperation>> ops = {
        operation("Employee", MWAdaptorStoredProcedureOperator), operation("Employee", MWAdaptorDeleteOperator),
        operation("Department", MWAdaptorLockOperator),          operation("Employee", MWAdaptorInsertOperator),
        operation("Department", MWAdaptorUpdateOperator),        operation("Employee", MWAdaptorLockOperator),
        operation("Employee", MWAdaptorUpdateOperator),
    };
    // Only ascending counts as less. Equal operations must answer false both ways, as the sort
    // requires a strict ordering.
    std::stable_sort(ops.begin(), ops.end(), [](const Ref<MWAdaptorOperation>& a, const Ref<MWAdaptorOperation>& b) {
        return a->compareAdaptorOperation(b) == BXOrderedAscending;
    });
    std::string order;
    for (const auto& op : ops) order += op->entity()->name()->utf8() + ":" + std::to_string(op->adaptorOperator()) + " ";
    // The digits also pin the operator values: lock 0, insert 1, update 2, delete 3 and stored
    // procedure 4. Department comes first although its update, 2, is greater than Employee's lock,
    // 0.
    EXPECT_EQ(order, "Department:0 Department:2 Employee:0 Employee:1 Employee:2 Employee:3 Employee:4 ");
}

// As a 32-bit unsigned number -1 is 4294967295, which is above 4, the stored procedure operator. A
// signed comparison would give ascending instead.
TEST_F(MWAdaptorOperationTest, ComparesOperatorsAsUnsignedNumbers) {
    // A negative operator is a large unsigned number: it sorts after every real one.
    EXPECT_EQ(operation("Employee", -1)->compareAdaptorOperation(operation("Employee", MWAdaptorStoredProcedureOperator)),
              BXOrderedDescending);
    // The plain 1 is the insert operator, so two separate operations with equal entity name and
    // operator compare as the same.
    EXPECT_EQ(operation("Employee", MWAdaptorInsertOperator)->compareAdaptorOperation(operation("Employee", 1)),
              BXOrderedSame);
    // The entity name decides before the operator.
    EXPECT_EQ(operation("Department", MWAdaptorDeleteOperator)->compareAdaptorOperation(operation("Employee", 0)),
              BXOrderedAscending);
}

}  // namespace

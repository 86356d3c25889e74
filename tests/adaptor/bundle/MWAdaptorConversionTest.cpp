// MWAdaptorConversionTest.cpp - converting a model for the adaptor class it is to be used with.
//
// The recording adaptor's class operation gives each attribute the database type of its kind of
// value (INTEGER, TEXT, BLOB, TIMESTAMP); the abstract class gives none.
#include "adaptor/MWAdaptor.h"
#include "access/MWAccess.h"
#include "plinth/Plinth.h"

#include "../../model/MWModelFixtures.h"

#include <gtest/gtest.h>

namespace {

BXClass* recordingClass() {
    BXClass* cls = MWAdaptor::classForAdaptorNamed(BXStr("Recording"));
    EXPECT_TRUE(cls);
    return cls;
}

// Company with one more entity that has neither table nor column names.
Ref<MWModel> companyWithUnnamedEntity() {
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    Ref<MWEntity> entity = make<MWEntity>();
    Ref<BXObject> plist = BXPropertyListFromString(
        "{ name = PartTimer; attributes = ("
        "    {name = hireDate; valueClassName = BXCalendarDate; },"
        "    {name = hourlyRate; valueClassName = BXNumber; valueType = i; },"
        "    {name = yearlyRate; definition = \"hourlyRate * 2000\"; valueClassName = BXNumber; }"
        "); primaryKeyAttributes = (hireDate); }");
    entity->initWithPropertyList(BXCast<BXDictionary>(plist), model);
    model->addEntity(entity);
    return model;
}

std::string text(const BXString* s) { return s ? s->utf8() : "(none)"; }

TEST(MWAdaptorConversionTest, EntitiesWithoutNamesGetNamesAndEveryAttributeGetsAType) {
    BXClass* recording = recordingClass();
    ASSERT_TRUE(recording);
    Ref<MWModel> model = companyWithUnnamedEntity();
    ASSERT_GT(model->storedProcedures()->count(), 0u);
    MWAdaptor::assignExternalInfoForEntireModel(recording, model);

    MWEntity* partTimer = model->entityNamed("PartTimer");
    ASSERT_TRUE(partTimer);
    EXPECT_EQ(text(partTimer->externalName()), "PART_TIMER");
    struct Case {
        const char* attribute;
        const char* column;
        const char* type;
    };
    const Case cases[] = {
        {"hireDate", "HIRE_DATE", "TIMESTAMP"},
        {"hourlyRate", "HOURLY_RATE", "INTEGER"},
        {"yearlyRate", "(none)", "INTEGER"},  // derived: no column
    };
    for (const Case& c : cases) {
        MWAttribute* attribute = partTimer->attributeNamed(c.attribute);
        ASSERT_TRUE(attribute) << c.attribute;
        EXPECT_EQ(text(attribute->columnName()), c.column) << c.attribute;
        EXPECT_EQ(text(attribute->externalType()), c.type) << c.attribute;
    }

    // An entity that has its names keeps them and only gets the adaptor's types.
    MWEntity* employee = model->entityNamed("Employee");
    EXPECT_EQ(text(employee->externalName()), "EMPLOYEE");
    EXPECT_EQ(text(employee->attributeNamed("departmentID")->columnName()), "DEPARTMENT_ID");
    EXPECT_EQ(text(employee->attributeNamed("name")->externalType()), "TEXT");
    // Stored procedures belong to the database the model was made for.
    EXPECT_EQ(model->storedProcedures()->count(), 0u);
    EXPECT_EQ(employee->storedProcedureForOperation(MWNextPrimaryKeyProcedureOperation), nullptr);
}

TEST(MWAdaptorConversionTest, TheAbstractClassNamesButAssignsNoTypes) {
    Ref<MWModel> model = companyWithUnnamedEntity();
    MWAdaptor::assignExternalInfoForEntireModel(MWAdaptor::staticClass(), model);
    MWEntity* partTimer = model->entityNamed("PartTimer");
    EXPECT_EQ(text(partTimer->attributeNamed("hireDate")->columnName()), "HIRE_DATE");
    EXPECT_EQ(partTimer->attributeNamed("hireDate")->externalType(), nullptr);
    EXPECT_EQ(text(model->entityNamed("Employee")->attributeNamed("name")->externalType()), "varchar");
}

}  // namespace

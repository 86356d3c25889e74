// MWAttributeTest.cpp - attributes: property-list keys, kinds, editing rules, values and validation.
#include "MWModelFixtures.h"

#include "plinth/BXCalendarDate.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXTimeZone.h"
#include "plinth/BXPropertyList.h"

#include <gtest/gtest.h>

namespace {

// Builds an attribute in the two steps that reading needs: initWithPropertyList takes the
// dictionary and the owner, then awakeWithPropertyList gets the same dictionary again. Tests that
// inspect the result rely on both having run, in that order. With the default null owner the
// attribute belongs to no entity, so only tests that need no parent use it. The text must parse to
// a dictionary.
Ref<MWAttribute> attributeFromPlist(std::string_view text, BXObject* owner = nullptr) {
    Ref<MWAttribute> attribute = make<MWAttribute>();
    Ref<BXObject> parsed = BXPropertyListFromString(text);
    auto plist = BXCast<BXDictionary>(parsed);
    attribute->initWithPropertyList(plist, owner);
    attribute->awakeWithPropertyList(plist);
    return attribute;
}

// Validation methods hand back an exception object instead of raising it, and null means the value
// passed. Turning null into "(valid)" lets one string comparison cover both outcomes; setters that
// raise are checked with raisedReason instead.
std::string reasonOf(const Ref<BXException>& exception) { return exception ? exception->reason()->utf8() : "(valid)"; }

// A value class whose factories count what they were given.
class Money : public BXObject {
    BX_CLASS(Money, BXObject)
    std::string text;

    // Adds the factories to the class at run time, so it has to run before an attribute looks one
    // up by selector. The static flag makes repeated calls harmless by adding the methods once per
    // process.
    static void registerOperations() {
        static bool done = false;
        if (done) return;
        done = true;
        // Each factory leaves its own mark in text, so a result shows which one ran: this one
        // keeps the bytes bare, the string factory puts "text:" in front, and the bytes factory
        // adds "/" and the length. The arguments are cast without a check, so the caller must pass
        // the kind the selector promises.
        staticClass()->addClassMethod(BXSelectorFromString("moneyWithData:"), [](BXObject*, BXArguments a) -> Ref<BXObject> {
            auto money = make<Money>();
            money->text = std::string(static_cast<BXData*>(a[0])->view());
            return money;
        });
        staticClass()->addClassMethod(BXSelectorFromString("moneyWithString:"), [](BXObject*, BXArguments a) -> Ref<BXObject> {
            auto money = make<Money>();
            money->text = "text:" + static_cast<BXString*>(a[0])->utf8();
            return money;
        });
        // The bytes arrive wrapped in a BXData and the length as a BXNumber, not as a raw pointer
        // and integer. For the five bytes "12.50" the text becomes "12.50/5".
        staticClass()->addClassMethod(BXSelectorFromString("moneyWithBytes:length:"), [](BXObject*, BXArguments a) -> Ref<BXObject> {
            auto money = make<Money>();
            money->text = std::string(static_cast<BXData*>(a[0])->view()) + "/" + static_cast<BXNumber*>(a[1])->stringValue()->utf8();
            return money;
        });
    }
};
BX_DEFINE_CLASS(Money, BXObject)

TEST(MWAttributeTest, NewAttributesAndReadAttributesStartDifferently) {
    Ref<MWAttribute> made = make<MWAttribute>();
    EXPECT_TRUE(made->allowsNull());
    EXPECT_EQ(made->valueClassName()->utf8(), "BXString");
    // Keys left out of a property list do not fall back to the defaults of a new attribute: a
    // missing allowsNull reads as false and a missing valueClassName stays null.
    Ref<MWAttribute> read = attributeFromPlist("{name = code; columnName = CODE; }");
    EXPECT_FALSE(read->allowsNull());
    EXPECT_EQ(read->valueClassName(), nullptr);
    EXPECT_EQ(read->columnName()->utf8(), "CODE");
}

TEST(MWAttributeTest, WidthComesFromTheExternalTypeOnlyWhenNoneIsGiven) {
    struct Case {
        const char* plist;
        const char* type;
        unsigned width;
    };
    // Without a width key, the first number in the parentheses becomes the width and the
    // parentheses leave the type: "numeric(8,2)" gives "numeric" and 8. With an explicit width the
    // type text stays whole, so "char(10)" with width 5 keeps both. maximumLength wins over width,
    // 12 against 99, and with no source at all the width is 0.
    const Case cases[] = {
        {"{name = a; externalType = \"char(10)\"; }", "char", 10},
        {"{name = a; externalType = \"char(10)\"; width = 5; }", "char(10)", 5},
        {"{name = a; externalType = \"numeric(8,2)\"; }", "numeric", 8},
        {"{name = a; externalType = varchar; maximumLength = 12; width = 99; }", "varchar", 12},
        {"{name = a; externalType = varchar; }", "varchar", 0},
    };
    for (const auto& c : cases) {
        Ref<MWAttribute> attribute = attributeFromPlist(c.plist);
        EXPECT_EQ(attribute->externalType()->utf8(), c.type) << c.plist;
        EXPECT_EQ(attribute->width(), c.width) << c.plist;
    }
}

TEST(MWAttributeTest, OlderKeysAreReadAsFallbacks) {
    Ref<MWModel> model = readFixture("Legacy.mwmodeld");
    MWEntity* account = model->entityNamed("Account");
    MWAttribute* balance = account->attributeNamed("balance");
    EXPECT_EQ(balance->columnName()->utf8(), "BALANCE");
    // The two formats undo each other: a stored 1250 is read as 12.5, and 12.5 is written back as
    // 1250.
    EXPECT_EQ(balance->readFormat()->utf8(), "BALANCE / 100");
    EXPECT_EQ(balance->writeFormat()->utf8(), "%P * 100");
    MWAttribute* upperCode = account->attributeNamed("upperCode");
    EXPECT_EQ(upperCode->definition()->utf8(), "UPPER(code)");
    // The reference is found inside the function call, which shows that the definition is resolved
    // against the entity's properties and not merely kept as text.
    EXPECT_TRUE(upperCode->referencesProperty(account->attributeNamed("code")));
    MWAttribute* note = account->attributeNamed("note");
    EXPECT_EQ(note->width(), 200u);
    EXPECT_EQ(note->userInfo()->stringForKey("hint")->utf8(), "free");
    Ref<BXMutableDictionary> written = make<BXMutableDictionary>();
    note->encodeIntoPropertyList(written);
    // The whole text is compared, so key order, indentation and any additional key count. What was
    // read through older keys comes out under the current ones, with the width of 200 as a width
    // key.
    EXPECT_EQ(BXPropertyListText(written),
              "{\n    name = note;\n    columnName = NOTE;\n    externalType = varchar;\n"
              "    width = 200;\n    allowsNull = Y;\n    userInfo = {\n        hint = free;\n    };\n}");
}

TEST(MWAttributeTest, FactoryArgumentTypesReadAndWriteAsText) {
    struct Case {
        const char* text;
        MWFactoryMethodArgumentType type;
        const char* written;
    };
    // Known names survive a round trip unchanged. An unknown name is read as the BXData type and
    // written as that type's name, so the original text is not kept.
    const Case cases[] = {
        {"MWFactoryMethodArgumentIsBytes", MWFactoryMethodArgumentIsBytes, "MWFactoryMethodArgumentIsBytes"},
        {"MWFactoryMethodArgumentIsBXString", MWFactoryMethodArgumentIsBXString, "MWFactoryMethodArgumentIsBXString"},
        {"MWFactoryMethodArgumentIsBXData", MWFactoryMethodArgumentIsBXData, "MWFactoryMethodArgumentIsBXData"},
        {"Nonsense", MWFactoryMethodArgumentIsBXData, "MWFactoryMethodArgumentIsBXData"},
    };
    for (const auto& c : cases) {
        Ref<MWAttribute> attribute = attributeFromPlist(std::string("{name = a; valueFactoryMethodName = make:; "
                                                                    "factoryMethodArgumentType = ") + c.text + "; }");
        EXPECT_EQ(attribute->factoryMethodArgumentType(), c.type) << c.text;
        auto written = make<BXMutableDictionary>();
        attribute->encodeIntoPropertyList(written);
        EXPECT_EQ(written->stringForKey("factoryMethodArgumentType")->utf8(), c.written);
    }
}

TEST(MWAttributeTest, DerivedAndFlattenedAttributes) {
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    MWEntity* employee = model->entityNamed("Employee");
    MWAttribute* yearly = employee->attributeNamed("yearlySalary");
    ASSERT_TRUE(yearly->isDerived());
    EXPECT_FALSE(yearly->isFlattened());
    EXPECT_TRUE(yearly->isReadOnly());
    EXPECT_EQ(yearly->definition()->utf8(), "salary * 12");
    EXPECT_TRUE(yearly->referencesProperty(employee->attributeNamed("salary")));
    // A derived attribute that is not flattened holds a computed expression, here salary * 12,
    // with no single column to write to. Clearing read-only therefore raises instead of being
    // ignored.
    EXPECT_EQ(raisedReason([&] { yearly->setReadOnly(false); }), "Unable to remove read only on a derived not flattened attribute");

    MWAttribute* departmentName = employee->attributeNamed("departmentName");
    ASSERT_TRUE(departmentName->isFlattened());
    // A flattened attribute is a path to a real attribute of another entity, so unlike
    // yearlySalary it may be written. One relationship in the path, toDepartment, is a single hop.
    EXPECT_FALSE(departmentName->isReadOnly());
    EXPECT_FALSE(departmentName->isMultiHop());
    EXPECT_EQ(departmentName->relationshipPath()->utf8(), "toDepartment");
    EXPECT_EQ(departmentName->targetAttribute(), model->entityNamed("Department")->attributeNamed("name"));
    EXPECT_EQ(departmentName->firstRelationship(), employee->relationshipNamed("toDepartment"));
    EXPECT_EQ(departmentName->definition()->utf8(), "toDepartment.name");
    // Translates a source row into the target's key through the relationship's join: departmentID
    // = 3 in the Employee snapshot becomes id = 3 for Department. The snapshot needs to hold only
    // the join's source value.
    Ref<BXDictionary> key =
        departmentName->primaryKeyForTargetRowFromSourceDBSnapshot(BXDictionary::dictionaryWithPairs({{BXStr("departmentID"), BXNumber::numberWithInt(3)}}));
    EXPECT_TRUE(key->objectForKey("id")->isEqual(BXNumber::numberWithInt(3)));

    // A definition naming the attribute itself gives a column back its definition.
    MWAttribute* name = employee->attributeNamed("name");
    // Setting a path definition drops the column name and takes over settings of Department's
    // name. The width becomes 30, whereas validation of the same Employee attribute in its
    // original state allows 40 characters.
    name->setDefinition(BXStr("toDepartment.name"));
    EXPECT_TRUE(name->isFlattened());
    EXPECT_EQ(name->columnName(), nullptr);
    EXPECT_EQ(name->width(), 30u);  // settings of the target
}

TEST(MWAttributeTest, NamesAreCheckedAgainstTheirParent) {
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    MWEntity* employee = model->entityNamed("Employee");
    MWAttribute* salary = employee->attributeNamed("salary");
    // Attributes and relationships share one set of names within an entity. toDepartment is a
    // relationship, yet it blocks an attribute of that name, and the message says "attribute" all
    // the same.
    EXPECT_EQ(reasonOf(salary->validateName(BXStr("toDepartment"))), "Entity Employee already has an attribute named: toDepartment");
    // An attribute's own current name is no clash, so validating an unchanged name passes. A
    // leading digit is accepted too, while a space is not.
    EXPECT_EQ(reasonOf(salary->validateName(BXStr("salary"))), "(valid)");
    EXPECT_EQ(reasonOf(salary->validateName(BXStr("1st"))), "(valid)");
    EXPECT_EQ(reasonOf(salary->validateName(BXStr("a b"))), "invalid name \"a b\": attribute names must contain only alphanumeric characters");
    EXPECT_EQ(reasonOf(salary->validateName(nullptr)), "invalid name \"(null)\": attribute names cannot be nil or empty");
    MWStoredProcedure* procedure = model->storedProcedureNamed("NextEmployeeID");
    Ref<MWAttribute> argument = make<MWAttribute>();
    // The parent decides which names are taken and how the message is worded, so it must be set
    // before the name is validated.
    argument->setStoredProcedure(procedure);
    EXPECT_EQ(reasonOf(argument->validateName(BXStr("id"))), "Stored Procedure NextEmployeeID already has an argument named: id");
    // setParent accepts a general object and checks its class at run time, so a wrong kind of
    // parent raises here and is not caught by the compiler.
    EXPECT_EQ(raisedReason([&] { argument->setParent(BXStr("nobody")); }),
              "Invalid object of type BXString passed to setParent (expected MWEntity or MWStoredProcedure");

    // Renaming must also update the entity's lookup: the new name finds the same object and the
    // old name finds nothing.
    salary->setName(BXStr("pay"));
    EXPECT_EQ(employee->attributeNamed("pay"), salary);
    EXPECT_EQ(employee->attributeNamed("salary"), nullptr);
}

TEST(MWAttributeTest, PrimaryKeyAttributesCannotAllowNull) {
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    MWAttribute* id = model->entityNamed("Employee")->attributeNamed("id");
    EXPECT_EQ(raisedReason([&] { id->setAllowsNull(true); }),
              "Attribute \"id\" cannot allow NULL values because it is a component of the primary key.");
    // The refused call must leave the attribute as it was, not just raise.
    EXPECT_FALSE(id->allowsNull());
}

TEST(MWAttributeTest, ValidationConvertsAndChecksValues) {
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    MWEntity* employee = model->entityNamed("Employee");
    struct Case {
        const char* attribute;
        Ref<BXObject> value;
        const char* reason;       // none: valid
        Ref<BXObject> converted;  // the value afterwards, when valid
    };
    Ref<BXObject> twelve = BXNumber::numberWithInt(12);
    Ref<BXObject> fortyOne = BXStr(std::string(41, 'x'));
    // The first long salary has 40 significant digits, two more than fit, and is refused.
    // "15e-129" has only two, so there it is the exponent that cannot be held. Exactly 38 digits
    // with e-2 pass, and 1234.5 followed by 40 zeros needs just five digits, with the surrounding
    // spaces ignored. For names, 40 characters pass and 41 fail. A null reference and MWNull are
    // both treated as NULL.
    const Case cases[] = {
        {"departmentID", BXStr("12"), nullptr, twelve},
        {"departmentID", BXStr("twelve"), "Error encountered converting value of class BXString to type specified in attribute 'departmentID' of entity 'Employee'", nullptr},
        {"salary", BXStr("1234.50"), nullptr, BXDecimalNumber::decimalNumberWithString("1234.50")},
        // Decimals keep 38 digits: text needing more is refused rather than saved rounded, while
        // trailing zeros beyond them lose nothing.
        {"salary", BXStr("1234567890123456789012345678901234567.891"), "Error encountered converting value of class BXString to type specified in attribute 'salary' of entity 'Employee'", nullptr},
        {"salary", BXStr("15e-129"), "Error encountered converting value of class BXString to type specified in attribute 'salary' of entity 'Employee'", nullptr},
        {"salary", BXStr("12345678901234567890123456789012345678e-2"), nullptr, BXDecimalNumber::decimalNumberWithString("123456789012345678901234567890123456.78")},
        {"salary", BXStr(" 1234.5" + std::string(40, '0') + " "), nullptr, BXDecimalNumber::decimalNumberWithString("1234.5")},
        {"name", fortyOne, "Value for attribute 'name' exceeds maximum length of 40 characters", nullptr},
        {"name", BXStr(std::string(40, 'x')), nullptr, BXStr(std::string(40, 'x'))},
        {"name", nullptr, "The 'name' property is not allowed to be NULL", nullptr},
        {"name", MWNull::null(), "The 'name' property is not allowed to be NULL", nullptr},
        {"salary", nullptr, nullptr, nullptr},
        {"id", nullptr, nullptr, nullptr},  // a key may be generated on save
        {"departmentID", twelve, nullptr, twelve},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        // validateValue replaces its argument with the converted value, for example the text "12"
        // with the number 12, so it gets a local copy and the table stays constant.
        Ref<BXObject> value = c.value;
        Ref<BXException> invalid = employee->attributeNamed(c.attribute)->validateValue(value);
        EXPECT_EQ(reasonOf(invalid), c.reason ? c.reason : "(valid)");
        if (!c.reason) {
            // BXEqualObjects also accepts two null references, which the valid null rows for
            // salary and id depend on.
            EXPECT_TRUE(BXEqualObjects(value, c.converted)) << (value ? value->description()->utf8() : "none");
        }
    }
    // Numbers get no length test, whatever the width.
    Ref<MWAttribute> narrow = attributeFromPlist("{name = n; valueClassName = BXNumber; width = 1; }");
    // Six digits stand against a width of 1. The attribute has no entity either, so a passing
    // value can be validated without a parent.
    Ref<BXObject> big = BXNumber::numberWithInt(123456);
    EXPECT_FALSE(narrow->validateValue(big));
}

TEST(MWAttributeTest, ValuesFromBytes) {
    Money::registerOperations();
    // The array also holds a terminating zero byte, so the calls below pass a length of 5 to leave
    // it out.
    const char bytes[] = "12.50";
    struct Case {
        const char* plist;
        bool encodingForm;
        const char* result;  // class name and text, or none
    };
    const Case cases[] = {
        {"{name = a; valueClassName = BXData; }", false, "BXData"},
        {"{name = a; }", false, "BXData"},  // no value class: data
        {"{name = a; valueClassName = BXString; }", true, "BXString 12.50"},
        {"{name = a; valueClassName = Money; valueFactoryMethodName = moneyWithData:; }", false, "Money 12.50"},
        {"{name = a; valueClassName = Money; valueFactoryMethodName = moneyWithBytes:length:; "
         "factoryMethodArgumentType = MWFactoryMethodArgumentIsBytes; }", false, "Money 12.50/5"},
        {"{name = a; valueClassName = Money; valueFactoryMethodName = moneyWithString:; "
         "factoryMethodArgumentType = MWFactoryMethodArgumentIsBXString; }", true, "Money text:12.50"},
        // A factory of strings is for the encoding form, one of data for the plain form.
        {"{name = a; valueClassName = Money; valueFactoryMethodName = moneyWithString:; "
         "factoryMethodArgumentType = MWFactoryMethodArgumentIsBXString; }", false, nullptr},
        {"{name = a; valueClassName = Money; valueFactoryMethodName = moneyWithData:; }", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plist);
        Ref<MWAttribute> attribute = attributeFromPlist(c.plist);
        // The overload picks the path: the three-argument call takes an encoding and produces text
        // or uses a string factory, while the two-argument call works on plain data.
        Ref<BXObject> value = c.encodingForm ? attribute->newValueForBytes(bytes, 5, 0) : attribute->newValueForBytes(bytes, 5);
        if (!c.result) {
            // A factory of the wrong kind for the chosen form yields null and does not raise. The
            // loop then has to move on, since the code below calls className on the value.
            EXPECT_FALSE(value);
            continue;
        }
        ASSERT_TRUE(value);
        std::string shown = value->className();
        if (auto money = BXCast<Money>(value)) shown += " " + money->text;
        else if (auto string = BXCast<BXString>(value)) shown += " " + string->utf8();
        EXPECT_EQ(shown, c.result);
    }
    Ref<MWAttribute> latin = attributeFromPlist("{name = a; valueClassName = BXString; }");
    // In Latin-1 the single byte e9 is "é", so four bytes become four characters. The comparison
    // holds only if the given encoding is used for decoding.
    Ref<BXObject> decoded = latin->newValueForBytes("caf\xe9", 4, BXStringEncodingISOLatin1);
    EXPECT_TRUE(decoded->isEqual(BXStr("café")));
}

TEST(MWAttributeTest, DatesAreShownInTheServerTimeZone) {
    Ref<MWAttribute> attribute = attributeFromPlist("{name = hired; valueClassName = BXCalendarDate; serverTimeZone = America/New_York; }");
    ASSERT_TRUE(attribute->serverTimeZone());
    auto written = make<BXMutableDictionary>();
    attribute->encodeIntoPropertyList(written);
    EXPECT_EQ(written->stringForKey("serverTimeZone")->utf8(), "America/New_York");

    // Components read in GMT, shown in New York.
    Ref<BXObject> fromGMT = attribute->newDateForYear(2024, 1, 15, 12, 0, 0, 250, BXTimeZone::timeZoneWithName("GMT"));
    auto date = BXCast<BXCalendarDate>(fromGMT);
    ASSERT_TRUE(date);
    // Noon GMT in January is 07:00 in New York, five hours behind. The instant stays the same and
    // only the zone it is shown in changes; the milliseconds are kept.
    EXPECT_EQ(date->hourOfDay(), 7);
    EXPECT_EQ(date->milliseconds(), 250);
    EXPECT_EQ(date->timeZone(), attribute->serverTimeZone());
    // Without a zone the components are the server's.
    Ref<BXObject> local = attribute->newDateForYear(2024, 1, 15, 12, 0, 0, 0, nullptr);
    // With a null zone the 12 is already New York time, so no shift takes place.
    EXPECT_EQ(BXCast<BXCalendarDate>(local)->hourOfDay(), 12);
    EXPECT_TRUE(attribute->adaptorValueByConvertingAttributeValue(local));
}

TEST(MWAttributeTest, AdaptorValuesMustBeOfTheAdaptorValueType) {
    struct Case {
        const char* valueClass;
        MWAdaptorValueType type;
    };
    // Money is none of the known value classes and so falls back to bytes, the type also used for
    // BXData. BXDecimalNumber counts as a number.
    const Case cases[] = {{"BXString", MWAdaptorCharactersType}, {"BXNumber", MWAdaptorNumberType},
                          {"BXDecimalNumber", MWAdaptorNumberType}, {"BXCalendarDate", MWAdaptorDateType},
                          {"BXData", MWAdaptorBytesType}, {"Money", MWAdaptorBytesType}};
    for (const auto& c : cases)
        EXPECT_EQ(attributeFromPlist(std::string("{name = a; valueClassName = ") + c.valueClass + "; }")->adaptorValueType(), c.type);

    Ref<MWModel> model = readFixture("Company.mwmodeld");
    MWAttribute* id = model->entityNamed("Employee")->attributeNamed("id");
    EXPECT_TRUE(id->adaptorValueByConvertingAttributeValue(BXNumber::numberWithInt(1)));
    // Unlike validateValue, which turns the text "12" into a number, this call converts no text:
    // even "1" is refused for a numeric attribute, and the refusal is raised, not returned.
    std::string reason = raisedReason([&] { id->adaptorValueByConvertingAttributeValue(BXStr("1")); });
    // The message contains the object's address, which differs between runs, so the fixed parts
    // before and after it are searched for separately instead of comparing the whole text.
    EXPECT_NE(reason.find("adaptorValueByConvertingAttributeValue: -- MWAttribute 0x"), std::string::npos) << reason;
    EXPECT_NE(reason.find(": unable to convert value of class BXString for attribute  id in entity Employee to adaptor "
                          "type MWAdaptorNumberType"),
              std::string::npos)
        << reason;
}

}  // namespace

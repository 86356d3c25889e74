// MWNameRulesTest.cpp - the character rules of model names, name conversion, and file-name safety.
#include "access/MWAccess.h"

#include <gtest/gtest.h>

namespace {

// Feeds fixed tables of names to the name functions and compares the exact text that comes back.
// Entity names go through validateName, which hands back an exception object or none. Database and
// model names go through the two conversion functions, in both directions, and one conversion is
// repeated through a selector lookup. The rows don't depend on each other, and each check prints
// the input name when it fails.
struct NameCase {
    const char* name;
    // The whole reason is compared, including the quoted name, so a change of wording in the
    // library needs the same change here.
    const char* expectedReason;  // none: valid
};

// Entity names: which characters may start a name and which may follow.
TEST(MWNameRulesTest, EntityNamesFollowTheCharacterRules) {
    // " lead" expects the initial-character message although a space is also illegal later in a
    // name, so the first character is reported first.
    const NameCase cases[] = {
        {"Employee", nullptr},
        {"9Lives", nullptr},          // digits may start a name
        {"_hidden", nullptr},
        {"#temp", nullptr},
        {"@home", nullptr},
        {"price$", nullptr},          // "$" may follow
        {"Über", nullptr},            // letters beyond ASCII
        {"$price", "invalid name \"$price\": illegal initial character"},
        {".dot", "invalid name \".dot\": illegal initial character"},
        {" lead", "invalid name \" lead\": illegal initial character"},
        {"has space", "invalid name \"has space\": entity names must contain only alphanumeric characters"},
        {"a-b", "invalid name \"a-b\": entity names must contain only alphanumeric characters"},
        {"a.b", "invalid name \"a.b\": entity names must contain only alphanumeric characters"},
        {"a/b", "invalid name \"a/b\": entity names must contain only alphanumeric characters"},
        {"tab\there", "invalid name \"tab\there\": entity names must contain only alphanumeric characters"},
        {"nbsp\u00a0x", "invalid name \"nbsp\u00a0x\": entity names must contain only alphanumeric characters"},
        {"", "invalid name \"\": entity names cannot be nil or empty"},
    };
    Ref<MWEntity> entity = make<MWEntity>();
    for (const auto& c : cases) {
        Ref<BXException> invalid = entity->validateName(BXStr(c.name));
        if (!c.expectedReason) {
            EXPECT_FALSE(invalid) << c.name;
            // Without this, a valid name would go on to the ASSERT below, which demands an
            // exception.
            continue;
        }
        ASSERT_TRUE(invalid) << c.name;
        EXPECT_TRUE(invalid->hasName(MWValidationException));
        EXPECT_EQ(invalid->reason()->utf8(), c.expectedReason);
    }
}

TEST(MWNameRulesTest, DatabaseNamesBecomeModelNamesAndBack) {
    // In the first table initialCaps asks for a capital first letter; in the second the same field
    // asks for upper case throughout.
    struct Case {
        const char* name;
        bool initialCaps;
        const char* converted;
    };
    // "EMP_NAME" splits at "_" into "EMP" and "NAME", which become "emp" and "Name".
    const Case toModel[] = {
        {"EMP_NAME", false, "empName"},
        {"EMP_NAME", true, "EmpName"},
        {"empName", false, "empName"},      // mixed case without "_": unchanged
        {"EmpName", false, "EmpName"},
        {"_EMP__NAME_", false, "empName"},  // empty pieces are dropped
        {"Emp_name", true, "EmpName"},
        {"SALARY", false, "salary"},
        {"SALARY", true, "Salary"},
        {"", true, ""},
    };
    for (const auto& c : toModel)
        EXPECT_EQ(nameForExternalName(BXStr(c.name), BXStr("_"), c.initialCaps)->utf8(), c.converted) << c.name;
    // A word starts where a capital follows a small letter, so the "ID" of "EmpNameID" stays one
    // word.
    const Case toDatabase[] = {
        {"empName", true, "EMP_NAME"},
        {"empName", false, "emp_name"},
        {"EmpNameID", true, "EMP_NAME_ID"},
        {"salary", true, "SALARY"},
    };
    for (const auto& c : toDatabase)
        EXPECT_EQ(externalNameForInternalName(BXStr(c.name), BXStr("_"), c.initialCaps)->utf8(), c.converted) << c.name;
    // Both are class operations of strings for callers by name.
    Ref<BXObject> byName = (*BXString::staticClass()->classMethodForSelector(
        BXSelectorFromString("nameForExternalName:separatorString:initialCaps:")))(
        nullptr, std::initializer_list<BXObject*>{BXStr("A_B"), BXStr("_"), BXNumber::numberWithBool(true)});
    // The boxed true arrives as initialCaps: "A_B" gives "AB", where false would give "aB".
    EXPECT_TRUE(byName->isEqual(BXStr("AB")));
}

}  // namespace

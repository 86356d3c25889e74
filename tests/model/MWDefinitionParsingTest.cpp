// MWDefinitionParsingTest.cpp - splitting definitions and qualifier formats into elements.
#include "MWModelFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A compact picture of a parse result: @attribute, ^relationship, path:a.b.c, `text`, #number,
// NULL, and [ ... ] for a general expression.
std::string picture(const BXObject* element) {
    if (!element) return "none";
    if (auto attribute = BXCast<const MWAttribute>(element)) return "@" + attribute->name()->utf8();
    if (auto relationship = BXCast<const MWRelationship>(element)) return "^" + relationship->name()->utf8();
    if (auto array = BXCast<const MWExpressionArray>(element)) {
        if (array->_isPropertyPath()) return "path:" + array->valueForSQLExpression(nullptr)->utf8();
        std::string out = "[";
        for (const auto& piece : *array) out += (out.size() > 1 ? " " : "") + picture(piece.get());
        return out + "]";
    }
    if (auto number = BXCast<const BXNumber>(element)) return "#" + number->stringValue()->utf8();
    if (element == MWNull::null()) return "NULL";
    if (auto text = BXCast<const BXString>(element)) return "`" + text->utf8() + "`";
    return element->className();
}

struct Raised {
    std::string name;
    std::string reason;
};

std::optional<Raised> raisedBy(const std::function<void()>& body) {
    try {
        body();
    } catch (const BXException& e) {
        return Raised{e.name()->utf8(), e.reason()->utf8()};
    }
    return std::nullopt;
}

class MWDefinitionParsingTest : public ::testing::Test {
protected:
    void SetUp() override {
        model = readFixture("Org.mwmodeld");
        employee = model->entityNamed("Employee");
        ASSERT_TRUE(employee);
    }
    Ref<MWModel> model;
    MWEntity* employee = nullptr;
};

TEST_F(MWDefinitionParsingTest, DefinitionsSplitIntoTextAndTheirProperties) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // Digits start words too; a word that names nothing stays text.
        {"salary * 12", "[@salary ` * ` `12`]"},
        {"lastName || ', ' || firstName", "[@lastName ` || ', ' || ` @firstName]"},
        {"max(salary,bonus)", "[`max` `(` @salary `,` @bonus `)`]"},
        // One property alone is that property, not an array.
        {"salary", "@salary"},
        {"toDepartment", "^toDepartment"},
        {"toDepartment.name", "path:toDepartment.name"},
        {"toDepartment || lastName", "[^toDepartment ` || ` @lastName]"},
        // Flattened relationships contribute their components.
        {"toLocation.city", "path:toDepartment.toLocation.city"},
        {"toRegion", "path:toDepartment.toLocation.toRegion"},
        {"toDepartment.nosuch + 1.5", "[`toDepartment.nosuch` ` + ` `1.5`]"},
        // Quoted text is never read for names, whichever quote opened it.
        {"'salary'", "`'salary'`"},
        {"\"it's\" || salary", "[`\"it's\" || ` @salary]"},
        // A backslash takes the next character as it is (an escaped quote opens no literal);
        // a final one is dropped.
        {"\\'salary", "[`'` @salary]"},
        {"salary\\", "@salary"},
        // Outside formats "%" is an ordinary character.
        {"salary % 2", "[@salary ` % ` `2`]"},
        {"  ", "`  `"},
        {"", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<BXObject> parsed = employee->_parseDescription(BXStr(c.text));
        EXPECT_EQ(picture(parsed), c.expected);
    }
    // Without an SQL expression the pieces give the text back.
    EXPECT_EQ(MWValueForSQLExpression(employee->_parseDescription(BXStr("lastName || ', ' || firstName")), nullptr)->utf8(),
              "lastName || ', ' || firstName");
}

TEST_F(MWDefinitionParsingTest, FormatDirectivesTakeTheArgumentsInOrder) {
    MWAttribute* salary = employee->attributeNamed("salary");
    struct Case {
        const char* format;
        Ref<BXArray> arguments;
        const char* elements;
        const char* rendered;
    };
    const Case cases[] = {
        {"salary > %d", BXArray::arrayWithObjects({BXNumber::numberWithInt(5)}), "[@salary ` > ` #5]", "salary > 5"},
        {"salary > %f", BXArray::arrayWithObjects({BXNumber::numberWithDouble(2.5)}), "[@salary ` > ` #2.5]",
         "salary > 2.5"},
        // %A resolves a property name; %@ inserts a property (or number, or null) as it is.
        {"%A = %@", BXArray::arrayWithObjects({BXStr("toDepartment.name"), salary}),
         "[path:toDepartment.name ` = ` @salary]", "toDepartment.name = salary"},
        {"bonus = %@", BXArray::arrayWithObjects({MWNull::null()}), "[@bonus ` = ` NULL]", "bonus = NULL"},
        // Text from arguments stays text: inside a literal its quote is doubled, outside one it
        // becomes a literal of its own.
        {"lastName = '%@'", BXArray::arrayWithObjects({BXStr("O'Brien")}),
         "[@lastName ` = '` `O''Brien` `'`]", "lastName = 'O''Brien'"},
        {"lastName = \"%s\"", BXArray::arrayWithObjects({BXStr("say \"hi\" 'x'")}),
         "[@lastName ` = \"` `say \"\"hi\"\" 'x'` `\"`]", "lastName = \"say \"\"hi\"\" 'x'\""},
        {"lastName = %@", BXArray::arrayWithObjects({BXStr("x' or '1'='1")}),
         "[@lastName ` = ` `'x'' or ''1''=''1'`]", "lastName = 'x'' or ''1''=''1'"},
        // "%%" is one "%", also inside quotes; any other character after "%" stands for itself;
        // a final "%" is dropped.
        {"'%d%%'", BXArray::arrayWithObjects({BXNumber::numberWithInt(7)}), "[`'` #7 `%'`]", "'7%'"},
        {"salary %q 2%", BXArray::array(), "[@salary ` q ` `2`]", "salary q 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        Ref<BXObject> parsed = employee->_parseDescription(BXStr(c.format), true, c.arguments);
        EXPECT_EQ(picture(parsed), c.elements);
        EXPECT_EQ(MWValueForSQLExpression(parsed, nullptr)->utf8(), c.rendered);
    }
    // The object of %@ is the very argument.
    Ref<BXObject> parsed = employee->_parseDescription(BXStr("%@"), true, BXArray::arrayWithObjects({salary}));
    EXPECT_EQ(parsed.get(), salary);
}

TEST_F(MWDefinitionParsingTest, ReportsTextThatCannotBeRead) {
    struct Case {
        const char* text;
        bool isFormat;
        Ref<BXArray> arguments;
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"lastName = 'Smith", false, nullptr, "BXInternalInconsistencyException",
         "_parseDescription:isFormat:arguments:: unterminated string literal in qualifier description: lastName = 'Smith\n"},
        {"lastName = \"%@", true, BXArray::arrayWithObjects({BXStr("x")}), "BXInternalInconsistencyException",
         "_parseDescription:isFormat:arguments:: unterminated string literal in qualifier description: lastName = \"%@\n"},
        {"%A = 1", true, BXArray::arrayWithObjects({BXStr("toDepartment.nosuch")}), "BXParseErrorException",
         "_parseDescription:isFormat:arguments:: unknown property: toDepartment.nosuch\n"},
        {"salary > %d", true, BXArray::array(), "BXParseErrorException",
         "no argument left for directive \"%d\" in qualifier format "
         "\"salary > %d\""},
        {"salary > %d", true, BXArray::arrayWithObjects({BXStr("five")}), "BXParseErrorException",
         "argument 1 for directive \"%d\" in qualifier format \"salary > %d\" "
         "is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<Raised> raised = raisedBy([&] { employee->_parseDescription(BXStr(c.text), c.isFormat, c.arguments); });
        ASSERT_TRUE(raised);
        EXPECT_EQ(raised->name, c.name);
        EXPECT_EQ(raised->reason, c.reason);
    }
}

TEST_F(MWDefinitionParsingTest, PropertyAndRelationshipPaths) {
    struct Case {
        const char* name;
        const char* property;      // _parsePropertyName
        const char* relationship;  // _parseRelationshipPath
    };
    const Case cases[] = {
        {"salary", "@salary", "none"},
        {"toDepartment", "^toDepartment", "path:toDepartment"},
        {"toDepartment.toLocation.toRegion.name", "path:toDepartment.toLocation.toRegion.name", "none"},
        {"toRegion", "path:toDepartment.toLocation.toRegion", "path:toDepartment.toLocation.toRegion"},
        {"toLocation.toRegion", "path:toDepartment.toLocation.toRegion", "path:toDepartment.toLocation.toRegion"},
        // Only the last component may be an attribute.
        {"salary.name", "none", "none"},
        {"toDepartment.", "none", "none"},
        {"toDepartment.employees.toDepartment", "path:toDepartment.employees.toDepartment",
         "path:toDepartment.employees.toDepartment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picture(employee->_parsePropertyName(BXStr(c.name))), c.property);
        EXPECT_EQ(picture(employee->_parseRelationshipPath(BXStr(c.name))), c.relationship);
    }
}

}  // namespace

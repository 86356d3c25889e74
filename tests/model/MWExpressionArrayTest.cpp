// MWExpressionArrayTest.cpp - rendering expression arrays and their elements, references, copies.
#include "MWModelFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stands in for an SQL expression: marks what it is handed, so that a test sees which elements
// reach it and whether a property path reaches it whole.
class MarkingExpression : public BXObject {
    BX_CLASS(MarkingExpression, BXObject)
    Ref<BXString> sqlStringForAttribute(MWAttribute* attribute) {
        return BXString::stringWithFormat("t0.%@", attribute->columnName() ? attribute->columnName() : attribute->name());
    }
    Ref<BXString> sqlStringForAttributePath(MWExpressionArray* path) {
        return BXString::stringWithFormat("<%@>", path->valueForSQLExpression(nullptr));
    }
};
BX_DEFINE_CLASS(MarkingExpression, BXObject)

// Answers "stringValue", as values of other libraries do.
class Labelled : public BXObject {
    BX_CLASS(Labelled, BXObject)
    Ref<BXString> stringValue() { return BXStr("label"); }
};
BX_DEFINE_CLASS(Labelled, BXObject)

// Renders itself, as qualifiers given as SQL text do.
class SelfRendering : public BXObject {
    BX_CLASS(SelfRendering, BXObject)
    Ref<BXString> valueForSQLExpression(BXObject* expression) { return BXStr(expression ? "own, with expression" : "own"); }
};
BX_DEFINE_CLASS(SelfRendering, BXObject)

void registerTestOperations() {
    static bool done = false;
    if (done) return;
    done = true;
    MarkingExpression::staticClass()->addMethod("sqlStringForAttribute:", BXMethod(&MarkingExpression::sqlStringForAttribute));
    MarkingExpression::staticClass()->addMethod("sqlStringForAttributePath:",
                                                BXMethod(&MarkingExpression::sqlStringForAttributePath));
    Labelled::staticClass()->addMethod("stringValue", BXMethod(&Labelled::stringValue));
    SelfRendering::staticClass()->addMethod("valueForSQLExpression:", BXMethod(&SelfRendering::valueForSQLExpression));
}

std::string text(const Ref<BXString>& string) { return string ? string->utf8() : "none"; }

Ref<MWExpressionArray> expression(std::initializer_list<BXObject*> elements, const char* prefix = "", const char* infix = "",
                                  const char* suffix = "") {
    auto array = make<MWExpressionArray>(BXStr(prefix), BXStr(infix), BXStr(suffix));
    for (BXObject* element : elements) array->addObject(element);
    return array;
}

class MWExpressionArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestOperations();
        model = readFixture("Org.mwmodeld");
        employee = model->entityNamed("Employee");
    }
    MWAttribute* attribute(const char* name) { return employee->attributeNamed(name); }
    Ref<MWModel> model;
    MWEntity* employee = nullptr;
};

TEST_F(MWExpressionArrayTest, EveryKindOfElementRenders) {
    struct Case {
        Ref<BXObject> element;
        const char* plain;            // without an SQL expression
        const char* withExpression;
    };
    const Case cases[] = {
        {BXStr("a || b"), "a || b", "a || b"},
        {BXNumber::numberWithInt(-3), "-3", "-3"},
        {BXNumber::numberWithDouble(2.5), "2.5", "2.5"},
        {BXNumber::numberWithBool(true), "1", "1"},
        {make<BXNumber>(200ULL, 'C'), "200", "200"},
        {MWNull::null(), "NULL", "NULL"},
        {employee, "EMPLOYEE", "EMPLOYEE"},
        {employee->relationshipNamed("toDepartment"), "toDepartment", "toDepartment"},
        {attribute("salary"), "salary", "t0.SALARY"},
        // A derived attribute renders its definition, in parentheses when that has several
        // pieces; a flattened one its path.
        {attribute("yearlySalary"), "(salary * 12)", "t0.yearlySalary"},
        {attribute("city"), "toDepartment.toLocation.city", "t0.city"},
        {make<Labelled>(), "label", "label"},
        {make<SelfRendering>(), "own", "own, with expression"},
        {make<BXObject>(), "none", "none"},
    };
    Ref<MarkingExpression> sql = make<MarkingExpression>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(text(MWValueForSQLExpression(c.element, nullptr)), c.plain);
        EXPECT_EQ(text(MWValueForSQLExpression(c.element, sql)), c.withExpression);
        // The same by name, as other layers call it.
        Ref<BXObject> byName = c.element->performSelector(BXSelectorFromString("valueForSQLExpression:"), {sql.get()});
        EXPECT_EQ(text(Ref<BXString>(BXCast<BXString>(byName))), c.withExpression);
    }
}

TEST_F(MWExpressionArrayTest, ArraysJoinTheirNonEmptyPieces) {
    Ref<MarkingExpression> sql = make<MarkingExpression>();
    MWAttribute* salary = attribute("salary");
    Ref<BXObject> path = employee->_parsePropertyName(BXStr("toDepartment.toLocation.city"));

    EXPECT_EQ(text(expression({BXStr("a"), BXStr(""), BXStr("b")}, "(", " AND ", ")")->valueForSQLExpression(nullptr)),
              "(a AND b)");
    // Nothing to render gives none, not the prefix and suffix.
    EXPECT_EQ(text(expression({BXStr(""), make<BXObject>()}, "(", " AND ", ")")->valueForSQLExpression(nullptr)), "none");
    EXPECT_EQ(text(expression({}, "(", "", ")")->valueForSQLExpression(nullptr)), "none");

    // A general expression hands each attribute to the SQL expression, and a property path whole.
    Ref<MWExpressionArray> general = expression({salary, BXStr(" > "), path, BXStr(" or "), BXNumber::numberWithInt(1)});
    EXPECT_EQ(text(general->valueForSQLExpression(nullptr)), "salary > toDepartment.toLocation.city or 1");
    EXPECT_EQ(text(general->valueForSQLExpression(sql)), "t0.SALARY > <toDepartment.toLocation.city> or 1");
    // A path of relationships alone renders with its infix.
    EXPECT_EQ(text(MWValueForSQLExpression(employee->_parseRelationshipPath(BXStr("toRegion")), nullptr)),
              "toDepartment.toLocation.toRegion");
}

TEST_F(MWExpressionArrayTest, ReferencesAreFoundByIdentityAtAnyDepth) {
    MWAttribute* salary = attribute("salary");
    MWRelationship* toDepartment = employee->relationshipNamed("toDepartment");
    Ref<BXString> piece = BXStr(" * 12");
    Ref<MWExpressionArray> inner = expression({BXStr("("), salary, piece, BXStr(")")});
    Ref<MWExpressionArray> outer = expression({BXStr("1 + "), expression({inner})});
    EXPECT_TRUE(outer->referencesObject(salary));
    EXPECT_TRUE(outer->referencesObject(piece));
    EXPECT_TRUE(outer->referencesObject(inner));
    EXPECT_FALSE(outer->referencesObject(BXStr(" * 12")));  // equal, but another object
    EXPECT_FALSE(outer->referencesObject(toDepartment));

    // Attributes reach their references through their definitions, flattened relationships
    // through their components.
    EXPECT_TRUE(attribute("regionName")->referencesProperty(employee->relationshipNamed("toDepartment")));
    EXPECT_TRUE(employee->relationshipNamed("toRegion")->referencesProperty(toDepartment));
    EXPECT_FALSE(attribute("fullName")->referencesProperty(salary));
}

TEST_F(MWExpressionArrayTest, CopiesKeepTheFramingAndShareTheProperties) {
    MWAttribute* salary = attribute("salary");
    Ref<MWExpressionArray> nested = expression({salary, BXStr(" + 1")});
    Ref<BXMutableString> mutablePiece = make<BXMutableString>("x");
    Ref<MWExpressionArray> original = expression({nested, mutablePiece}, "(", " ", ")");
    Ref<BXObject> copied = original->copy();
    auto copy = BXCast<MWExpressionArray>(copied.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->prefix()->utf8(), "(");
    EXPECT_EQ(copy->infix()->utf8(), " ");
    EXPECT_EQ(copy->suffix()->utf8(), ")");
    auto copiedNested = BXCast<MWExpressionArray>(copy->objectAtIndex(0));
    ASSERT_TRUE(copiedNested);
    EXPECT_NE(copiedNested, nested.get());
    EXPECT_EQ(copiedNested->objectAtIndex(0), salary);
    // Values are copied: changing the original's piece leaves the copy as it was.
    mutablePiece->appendString("y");
    EXPECT_EQ(text(copy->valueForSQLExpression(nullptr)), "(salary + 1 x)");
    EXPECT_EQ(text(original->valueForSQLExpression(nullptr)), "(salary + 1 xy)");

    // A new array has empty framing; one made for a path has none but its infix.
    Ref<MWExpressionArray> plain = make<MWExpressionArray>();
    EXPECT_EQ(plain->prefix()->utf8(), "");
    Ref<MWExpressionArray> path = MWExpressionArray::propertyPath();
    EXPECT_FALSE(path->prefix());
    EXPECT_EQ(path->infix()->utf8(), ".");
}

}  // namespace

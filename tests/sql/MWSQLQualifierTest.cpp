// MWSQLQualifierTest.cpp - qualifiers given as SQL-like text: their SQL, their bindings, combining.
#include "MWSQLFixtures.h"

#include "sql/MWQualifierCompatibility.h"
#include "sql/MWSQLQualifier.h"

#include "control/MWFetchSpecification.h"
#include "control/MWNull.h"
#include "control/MWQualifier.h"
#include "plinth/BXNumber.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks conditions written as SQL-like text by comparing the exact SQL they turn into.
// SchemaModel loads one model and makes both halves of a check: a qualifier rooted at Employee and
// an expression for the same entity. Asking the qualifier for its SQL also gathers bind variables
// in the expression, so the SQL has to be asked for before bindingsText reads them. From there the
// tests go on to whole SELECT and DELETE statements, to joining and negating qualifiers in place,
// to misuse and calls by selector, and to the functions that build qualifiers from keys and rows.
struct SchemaModel {
    Ref<MWModel> model = MWModel::modelWithContentsOfFile(BXStr(sqlFixturePath("Schema.mwmodel")));
    // Has to stay below model: members are initialised in declaration order, and this one reads
    // model. It is a plain pointer, so use it only while the SchemaModel lives.
    MWEntity* employee = model->entityNamed("Employee");

    // The arguments may stay null when the format has no directive, as in "salary > 10".
    Ref<MWSQLQualifier> qualifier(const char* format, const BXArray* arguments = nullptr) {
        return Ref<MWSQLQualifier>(make<MWSQLQualifier>()->initWithEntity(employee, BXStr(format), arguments));
    }
    // A select expression of the class for Employee, as a fetch makes it.
    Ref<MWSQLExpression> expression(BXClass* expressionClass = nullptr) {
        // Every call makes a new expression, so bind variables gathered by one check cannot turn
        // up in the next.
        Ref<MWSQLExpression> expression = MWSQLExpression::expressionOfClass(expressionClass);
        expression->initWithEntity(employee);
        // With aliases on, a column comes out as t0.NAME, which the expected texts rely on. The
        // DELETE further down makes its own expression and writes plain NAME.
        expression->setUseAliases(true);
        return expression;
    }
};

// A null string becomes "(none)", so a missing result fails the comparison with readable text
// instead of being dereferenced.
std::string text(const BXString* string) { return string ? string->utf8() : "(none)"; }

TEST(MWSQLQualifierTest, ValuesAreBoundOrWrittenAsLiteralsNeverPasted) {
    struct Case {
        const char* format;
        // Taken in the order of the directives, one for each; "%%" takes none, being a percent
        // sign.
        Ref<BXArray> arguments;
        const char* literalSQL;  // the abstract class: safe literals
        const char* boundSQL;    // an expression class that binds
        const char* bound;  // the bind variables, "name=value, ..."
    };
    // Its quote would end a literal early if the text were pasted in. Written as a literal the
    // quote is doubled, giving 'x''; DROP TABLE t; --', while a bound value keeps the single
    // quote.
    const char* injection = "x'; DROP TABLE t; --";
    const Case cases[] = {
        {"name = %@", BXArray::arrayWithStrings({injection}), "t0.NAME = 'x''; DROP TABLE t; --'", "t0.NAME = ?",
         "name='x'; DROP TABLE t; --'"},
        {"name = %s", BXArray::arrayWithStrings({injection}), "t0.NAME = 'x''; DROP TABLE t; --'", "t0.NAME = ?",
         "name='x'; DROP TABLE t; --'"},
        // A literal that a directive writes into is one value, its own doubled quotes undone.
        {"name like '%@''s%%'", BXArray::arrayWithStrings({injection}), "t0.NAME like 'x''; DROP TABLE t; --''s%'",
         "t0.NAME like ?", "name='x'; DROP TABLE t; --'s%'"},
        // Each value is bound as the value of the property named before it, paths included.
        {"salary > %@ and department.name = %@",
         BXArray::arrayWithObjects({BXNumber::numberWithInt(5000), BXStr("Sales")}),
         "t0.SALARY > 5000 and t1.NAME = 'Sales'", "t0.SALARY > ? and t1.NAME = ?", "salary=5000, name='Sales'"},
        {"%@ = name", BXArray::arrayWithStrings({"Smith"}), "'Smith' = t0.NAME", "? = t0.NAME", "(none)='Smith'"},
        // Null is always a literal; "%d" numbers and "%A" names are the text's own.
        {"name = %@ or salary > %d", BXArray::arrayWithObjects({MWNull::null(), BXNumber::numberWithInt(7)}),
         "t0.NAME = NULL or t0.SALARY > 7", "t0.NAME = NULL or t0.SALARY > 7", ""},
        {"%A = 'it''s'", BXArray::arrayWithStrings({"name"}), "t0.NAME = 'it''s'", "t0.NAME = 'it''s'", ""},
    };
    SchemaModel schema;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Ref<MWSQLQualifier> qualifier = schema.qualifier(c.format, c.arguments);
        Ref<MWSQLExpression> literal = schema.expression();
        EXPECT_EQ(text(qualifier->sqlStringForSQLExpression(literal)), c.literalSQL);
        EXPECT_EQ(bindingsText(literal), "");
        // A second expression renders the same qualifier, which also shows that the first
        // rendering left the qualifier unchanged.
        Ref<MWSQLExpression> bound = schema.expression(MWBindingTestExpression::staticClass());
        EXPECT_EQ(text(qualifier->sqlStringForSQLExpression(bound)), c.boundSQL);
        EXPECT_EQ(bindingsText(bound), c.bound);
    }

    // As the condition of a fetch: the SELECT joins the path and binds both values.
    Ref<MWSQLQualifier> qualifier = schema.qualifier(
        "department.name = %@ and name != %s", BXArray::arrayWithStrings({"R&D", injection}));
    auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName("Employee", qualifier);
    // Only id is selected, so DEPARTMENT can enter the FROM list through the condition alone.
    Ref<MWSQLExpression> select = MWSQLExpression::selectStatementForAttributes(
        BXArray::arrayWithObjects({schema.employee->attributeNamed("id")}), false, fetch, schema.employee,
        MWBindingTestExpression::staticClass());
    EXPECT_EQ(text(select->statement()),
              "SELECT  t0.ID  FROM  EMPLOYEE t0, DEPARTMENT t1  WHERE  t1.NAME = ? and t0.NAME != ?  AND  "
              "t0.DEPT_ID = t1.ID");
    // Both variables are called "name", although the first belongs to Department and the second to
    // Employee: the name is the attribute's, without its path. Their order is what matches them to
    // the placeholders.
    EXPECT_EQ(bindingsText(select), "name='R&D', name='x'; DROP TABLE t; --'");

    // As the condition of a DELETE: bound on the entity's own columns, refused along a path.
    Ref<MWSQLExpression> deletion = MWSQLExpression::deleteStatementWithQualifier(
        schema.qualifier("name = %@", BXArray::arrayWithStrings({injection})), schema.employee,
        MWBindingTestExpression::staticClass());
    EXPECT_EQ(text(deletion->statement()), "DELETE FROM  EMPLOYEE  WHERE  NAME = ?");
    EXPECT_EQ(bindingsText(deletion), "name='x'; DROP TABLE t; --'");
    // Reuses the qualifier that the SELECT above could join. A DELETE names one table, so the same
    // path has to raise; only the telling part of the reason is searched for.
    EXPECT_NE(raised([&] { MWSQLExpression::deleteStatementWithQualifier(qualifier, schema.employee); })
                  .find("follows relationship path \"department\""),
              std::string::npos);
}

TEST(MWSQLQualifierTest, CombiningAndNegatingInPlace) {
    SchemaModel schema;
    Ref<MWSQLQualifier> qualifier = schema.qualifier("salary > 10");
    qualifier->conjoinWithQualifier(schema.qualifier("name = %@", BXArray::arrayWithStrings({"A"})));
    // A qualifier made from null text has no condition. Joining it with OR leaves the receiver as
    // it was, which is why the SQL below shows just the AND.
    qualifier->disjoinWithQualifier(make<MWSQLQualifier>()->initWithEntity(schema.employee, nullptr));
    Ref<MWSQLExpression> expression = schema.expression();
    EXPECT_EQ(text(qualifier->sqlStringForSQLExpression(expression)), "(t0.SALARY > 10  AND  t0.NAME = 'A')");
    qualifier->negate();
    EXPECT_EQ(text(qualifier->sqlStringForSQLExpression(expression)), "( NOT  (t0.SALARY > 10  AND  t0.NAME = 'A'))");

    // An empty qualifier takes the other's condition; a copy is apart from its original.
    Ref<MWSQLQualifier> empty = Ref<MWSQLQualifier>(make<MWSQLQualifier>()->initWithEntity(schema.employee, BXStr("")));
    EXPECT_TRUE(empty->isEmpty());
    // The copy is cast back to its class, and the assertion after it stops the test before a
    // failed cast is dereferenced.
    auto copy = Ref<MWSQLQualifier>(BXCast<MWSQLQualifier>(schema.qualifier("salary < 3")->copy()));
    ASSERT_TRUE(copy);
    empty->disjoinWithQualifier(copy);
    // Negated only after the other qualifier has taken its condition. That one still reads
    // t0.SALARY < 3 afterwards, so the two do not share what negate changes.
    copy->negate();
    EXPECT_EQ(text(empty->sqlStringForSQLExpression(expression)), "t0.SALARY < 3");
    EXPECT_EQ(text(copy->sqlStringForSQLExpression(expression)), "( NOT  t0.SALARY < 3)");

    // The text is valid for Department, so what is refused is the join of two different root
    // entities.
    auto department = Ref<MWSQLQualifier>(
        make<MWSQLQualifier>()->initWithEntity(schema.model->entityNamed("Department"), BXStr("name = 'x'")));
    EXPECT_EQ(raised([&] { qualifier->conjoinWithQualifier(department); }),
              "BXInvalidArgumentException: _joinWithQualifier:operator:: argument is rooted at a different entity\n");
}

TEST(MWSQLQualifierTest, MisuseAndTheOperationsCalledByName) {
    SchemaModel schema;
    EXPECT_EQ(raised([&] { MWSQLQualifier::qualifierWithQualifierFormat(BXStr("name = 'x'")); }),
              "BXGenericException: qualifierWithQualifierFormat:: may not be called to create objects of MWSQLQualifier "
              "and its subclasses. Use +[MWSQLQualifier initWithEntity:qualifierFormat:] instead.");
    // A lone value names no property and compares nothing. The message quotes the format as given,
    // with "%@" not filled in.
    EXPECT_EQ(raised([&] { schema.qualifier("%@", BXArray::arrayWithStrings({"x"})); }),
              "BXParseErrorException: initWithEntity:qualifierFormat:: qualifierFormat is not in qualifier form: %@\n");
    Ref<MWSQLQualifier> qualifier = schema.qualifier("name = %@", BXArray::arrayWithStrings({"O'Neil"}));
    EXPECT_EQ(raised([&] { qualifier->evaluateWithObject(schema.employee); }),
              "BXInvalidArgumentException: qualifier \"name = 'O''Neil'\" is SQL text and cannot be evaluated in memory");
    auto plist = BXMutableDictionary::dictionary();
    qualifier->encodeIntoPropertyList(plist);
    EXPECT_EQ(text(plist->stringForKey("entity")), "Employee");
    auto contents = BXCast<MWExpressionArray>(plist->objectForKey("contents"));
    ASSERT_TRUE(contents);
    // Compares pointers: the property list must hold an array of its own, not the one the
    // qualifier goes on using.
    EXPECT_NE(contents, qualifier->contents());
    // Without an expression the property keeps its model name, so the text has name where the
    // column would be NAME.
    EXPECT_EQ(text(contents->valueForSQLExpression(nullptr)), "name = 'O''Neil'");

    BXSelector usesDistinct = BXSelectorFromString("usesDistinct");
    qualifier->setUsesDistinct(true);
    auto flag = [&](MWQualifier* q) { return BXCast<BXNumber>(q->performSelector(usesDistinct))->boolValue(); };
    EXPECT_TRUE(flag(qualifier));
    // The leading :: is needed because the local selector variable hides the function of the same
    // name.
    EXPECT_TRUE(::usesDistinct(qualifier));
    // A qualifier of another class answers the selector too, with false, instead of raising.
    EXPECT_FALSE(flag(MWQualifier::qualifierWithQualifierFormat("name = 'x'")));
    Ref<BXObject> sql = qualifier->performSelector(BXSelectorFromString("sqlStringForSQLExpression:"), {schema.expression()});
    EXPECT_EQ(text(BXCast<BXString>(sql)), "t0.NAME = 'O''Neil'");
}

TEST(MWSQLQualifierTest, CompatibilityOperationsBuildKeyAndRelationshipQualifiers) {
    SchemaModel schema;
    Ref<BXDictionary> key = BXDictionary::dictionaryWithPairs({{BXStr("id"), BXNumber::numberWithInt(4)}});
    EXPECT_EQ(text(qualifierForEntity(schema.employee, key)->description()), "id = 4");
    Ref<BXDictionary> row = BXDictionary::dictionaryWithPairs({{BXStr("departmentID"), BXNumber::numberWithInt(2)}});
    // The row holds the source key departmentID = 2; the qualifier is for the destination, so the
    // join turns it into id = 2.
    MWRelationship* department = schema.employee->relationshipNamed("department");
    EXPECT_EQ(text(qualifierForRow(row, department)->description()), "id = 2");
    EXPECT_EQ(text(qualifierForObject(row, department)->description()), "id = 2");
    // By name, as class operations of MWQualifier.
    const BXInvoker* byName =
        MWQualifier::staticClass()->classMethodForSelector(BXSelectorFromString("qualifierForRow:relationship:"));
    ASSERT_TRUE(byName);
    // In the order of the selector's parts, row first and then relationship. The invoker gets
    // plain pointers, which the two variables above keep valid during the call.
    BXObject* arguments[] = {row, department};
    Ref<BXObject> answer = (*byName)(nullptr, arguments);
    ASSERT_TRUE(BXCast<MWQualifier>(answer));
    EXPECT_EQ(text(answer->description()), "id = 2");
}

}  // namespace

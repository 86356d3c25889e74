// MWSQLExpressionTest.cpp - statements for the Firm fixture: qualifiers in, SQL and bindings out.
#include "MWSQLFixtures.h"

#include "sql/MWQualifierSQLGeneration.h"

#include "control/MWFetchSpecification.h"
#include "control/MWQualifier.h"
#include "control/MWSortOrdering.h"
#include "plinth/BXData.h"

#include <gtest/gtest.h>

// Checks the SQL text and the bind variables generated for SELECTs of a single attribute against
// expected strings kept in two tables. A row of `selectCases` goes through `select()` and
// `selectId()` to become a statement, once for each of two expression classes and once more with
// bind variables switched off. A row of `joinCases` calls `selectId()` directly with a subclass
// that writes joins into the table list and numbers its placeholders. Statements are compared as
// whole strings, so doubled spaces, alias numbers and the order of conditions all count. A `Firm`
// is built for each statement, and its entities have to stay alive while that statement is
// generated.
BX_DEFINE_CLASS(MWBindingTestExpression, MWSQLExpression)

namespace {

// Without an argument the text is parsed alone, so a text containing "%@" must come with one. An
// argument stands in as a value and is not parsed as qualifier text: "lastName = %@" with
// "O'Brien" keeps its quote, which the literal statement then doubles to 'O''Brien'.
Ref<MWQualifier> qualifier(const char* text, const char* argument) {
    if (!argument) return MWQualifier::qualifierWithQualifierFormat(text);
    return MWQualifier::qualifierWithQualifierFormat(text, argument);
}

// The SELECT of the entity's "id" with the qualifier, made by the expression class.
Ref<MWSQLExpression> selectId(MWEntity* entity, MWQualifier* condition, BXClass* expressionClass = nullptr,
                              BXArray* orderings = nullptr) {
    // `condition` may be null, which leaves the fetch unrestricted. The entity is dereferenced
    // here at once, so callers must have checked it for null.
    auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName(entity->name(), condition, orderings);
    // Fetching only "id" keeps the select list at t0.ID, so that the rows differ just in their
    // tables, joins and conditions. An entity named in either table therefore needs an attribute
    // called "id".
    return MWSQLExpression::selectStatementForAttributes(BXArray::arrayWithObjects({entity->attributeNamed("id")}),
                                                         false, fetch, entity, expressionClass);
}

// One SELECT of "id": the qualifier (with one string argument for "%@" when given), the statement
// the abstract class writes (literals), and the statement and bind variables of an expression class
// that binds. A bound statement of "" is the literal one, with no bind variables; an expected text
// beginning "raises " is the start of the exception's "Name: reason".
struct SelectCase {
    // Name looked up in the `Firm` fixture; `select()` raises when it is not there.
    const char* entity;
    // Null means no condition at all, which is how the row with the custom query gets its text
    // used unchanged.
    const char* qualifier;
    const char* argument;
    // Serves two tests: the abstract class must give this text, and so must the binding class once
    // bind variables are off, except in the rows which that second test skips.
    const char* literal;
    const char* bound;
    const char* bindings;
};

const SelectCase selectCases[] = {
    // Operators and values.
    {"Employee", "lastName = 'Smith'", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME = 'Smith'",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME = ?", "lastName='Smith'"},
    {"Employee", "lastName = %@", "x'; DROP TABLE t; --",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME = 'x''; DROP TABLE t; --'",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME = ?", "lastName='x'; DROP TABLE t; --'"},
    {"Employee", "lastName != %@", "O'Brien",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME != 'O''Brien'",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME != ?", "lastName='O'Brien'"},
    {"Employee", "salary > 5000 and salary <= 1234.50 and salary >= -2", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  (t0.SALARY > 5000 AND t0.SALARY <= 1234.50 AND t0.SALARY >= -2)",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  (t0.SALARY > ? AND t0.SALARY <= ? AND t0.SALARY >= ?)",
     "salary=5000, salary=1234.50, salary=-2"},
    {"Employee", "managerID = nil or managerID != nil", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  (t0.MANAGER_ID is NULL OR t0.MANAGER_ID is not NULL)", "", ""},
    {"Employee", "email = 'Ann@Firm'", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  lower(t0.EMAIL) = 'Ann@Firm'",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  lower(t0.EMAIL) = ?", "email='Ann@Firm'"},
    {"Employee", "lastName doesContain: 'x'", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME = 'x'",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME = ?", "lastName='x'"},
    {"Employee", "lastName isEqualTo: 'x'", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME = 'x'",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME = ?", "lastName='x'"},
    {"Employee", "lastName hasPrefix: 'x'", nullptr,
     "raises BXInternalInconsistencyException: sqlStringForSelector:value::  Unknown operator.", "", ""},

    // Key comparisons.
    {"Employee", "firstName = lastName or firstName != lastName or salary > managerID", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  (t0.FIRST_NAME = t0.LAST_NAME OR t0.FIRST_NAME != t0.LAST_NAME OR "
     "t0.SALARY > t0.MANAGER_ID)", "", ""},
    // A like between two keys reads the right column as a shell pattern, which only an adaptor's
    // class can turn into LIKE syntax in SQL; the abstract class refuses rather than answer
    // differently from memory.
    {"Employee", "firstName like lastName", nullptr,
     "raises MWGeneralAdaptorException: sqlPatternForShellPatternColumn:: a like between two keys reads the right "
     "column as a shell pattern", "", ""},
    {"Employee", "firstName caseInsensitiveLike lastName", nullptr,
     "raises MWGeneralAdaptorException: sqlPatternForShellPatternColumn:: a like between two keys", "", ""},

    // Like patterns: "*" and "?" are wildcards, a backslash makes the next character plain, and a
    // literal "%", "_" or backslash is escaped.
    {"Employee", "lastName like 'Sm*th?'", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME like 'Sm%th_'",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME like ?", "lastName='Sm%th_'"},
    {"Employee", "lastName like %@", "100%_off*",
     R"(SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME like '100\%\_off%' ESCAPE '\')",
     R"(SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME like ? ESCAPE '\')", R"(lastName='100\%\_off%')"},
    {"Employee", "lastName like %@", R"(a\*b\?c)",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME like 'a*b?c'",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME like ?", "lastName='a*b?c'"},
    {"Employee", "lastName like %@", R"(C:\\dir*)",
     R"(SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME like 'C:\\dir%' ESCAPE '\')",
     R"(SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME like ? ESCAPE '\')", R"(lastName='C:\\dir%')"},
    {"Employee", "lastName like %@", "it's [x]*",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME like 'it''s [x]%'",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME like ?", "lastName='it's [x]%'"},
    {"Employee", "lastName caseInsensitiveLike %@", "sm_*",
     "raises MWGeneralAdaptorException: MWSQLExpression: unable to generate SQL for case insensitive LIKE query.",
     R"(SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  upper(t0.LAST_NAME) like ? ESCAPE '\')", R"(lastName='SM\_%')"},

    // And, or, not; members without SQL drop out.
    {"Employee", "lastName = 'a' or (salary > 1 and not (firstName = 'b'))", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  (t0.LAST_NAME = 'a' OR (t0.SALARY > 1 AND not (t0.FIRST_NAME = 'b')))",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  (t0.LAST_NAME = ? OR (t0.SALARY > ? AND not (t0.FIRST_NAME = ?)))",
     "lastName='a', salary=1, firstName='b'"},

    // Derived and flattened attributes.
    {"Employee", "yearlySalary > 60000", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.SALARY * 12 > 60000",
     "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.SALARY * 12 > ?", "yearlySalary=60000"},
    {"Employee", "department.yearlyBudget > 5", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0, DEPARTMENT t1  WHERE  t1.BUDGET * 12 > 5  AND  t0.DEPARTMENT_ID = t1.ID",
     "SELECT  t0.ID  FROM  EMPLOYEE t0, DEPARTMENT t1  WHERE  t1.BUDGET * 12 > ?  AND  t0.DEPARTMENT_ID = t1.ID",
     "yearlyBudget=5"},
    {"Employee", "departmentName = 'Sales'", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0, DEPARTMENT t1  WHERE  t1.NAME = 'Sales'  AND  t0.DEPARTMENT_ID = t1.ID",
     "SELECT  t0.ID  FROM  EMPLOYEE t0, DEPARTMENT t1  WHERE  t1.NAME = ?  AND  t0.DEPARTMENT_ID = t1.ID",
     "departmentName='Sales'"},
    {"Employee", "city = 'Paris'", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0, DEPARTMENT t1, hr.LOCATION t2  WHERE  t2.CITY = 'Paris'  AND  "
     "t0.DEPARTMENT_ID = t1.ID and t1.LOCATION_ID =* t2.ID",
     "SELECT  t0.ID  FROM  EMPLOYEE t0, DEPARTMENT t1, hr.LOCATION t2  WHERE  t2.CITY = ?  AND  "
     "t0.DEPARTMENT_ID = t1.ID and t1.LOCATION_ID =* t2.ID",
     "city='Paris'"},

    // Relationship paths: to-one, to-one of a to-one, a flattened relationship, to-many,
    // many-to-many through the join table, a self join (left outer), a full outer join.
    {"Employee", "department.name = 'Sales'", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0, DEPARTMENT t1  WHERE  t1.NAME = 'Sales'  AND  t0.DEPARTMENT_ID = t1.ID",
     "SELECT  t0.ID  FROM  EMPLOYEE t0, DEPARTMENT t1  WHERE  t1.NAME = ?  AND  t0.DEPARTMENT_ID = t1.ID",
     "name='Sales'"},
    {"Employee", "location.city = 'Paris' and department.budget > 10", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0, DEPARTMENT t1, hr.LOCATION t2  WHERE  (t2.CITY = 'Paris' AND t1.BUDGET > 10)"
     "  AND  t0.DEPARTMENT_ID = t1.ID and t1.LOCATION_ID =* t2.ID",
     "SELECT  t0.ID  FROM  EMPLOYEE t0, DEPARTMENT t1, hr.LOCATION t2  WHERE  (t2.CITY = ? AND t1.BUDGET > ?)"
     "  AND  t0.DEPARTMENT_ID = t1.ID and t1.LOCATION_ID =* t2.ID",
     "city='Paris', budget=10"},
    {"Employee", "assignments.role = 'lead'", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0, EMPLOYEE_PROJECT t1  WHERE  t1.ROLE = 'lead'  AND  t0.ID = t1.EMPLOYEE_ID",
     "SELECT  t0.ID  FROM  EMPLOYEE t0, EMPLOYEE_PROJECT t1  WHERE  t1.ROLE = ?  AND  t0.ID = t1.EMPLOYEE_ID",
     "role='lead'"},
    {"Employee", "projects.title like 'A*'", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0, EMPLOYEE_PROJECT t1, PROJECT t2  WHERE  t2.TITLE like 'A%'  AND  "
     "t0.ID = t1.EMPLOYEE_ID and t1.PROJECT_ID = t2.ID",
     "SELECT  t0.ID  FROM  EMPLOYEE t0, EMPLOYEE_PROJECT t1, PROJECT t2  WHERE  t2.TITLE like ?  AND  "
     "t0.ID = t1.EMPLOYEE_ID and t1.PROJECT_ID = t2.ID",
     "title='A%'"},
    {"Employee", "manager.lastName = lastName", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0, EMPLOYEE t1  WHERE  t1.LAST_NAME = t0.LAST_NAME  AND  t0.MANAGER_ID *= t1.ID",
     "", ""},
    {"Location", "departments.name = 'Sales'", nullptr,
     "SELECT  t0.ID  FROM  hr.LOCATION t0, DEPARTMENT t1  WHERE  t1.NAME = 'Sales'  AND  t0.ID *=* t1.LOCATION_ID",
     "SELECT  t0.ID  FROM  hr.LOCATION t0, DEPARTMENT t1  WHERE  t1.NAME = ?  AND  t0.ID *=* t1.LOCATION_ID",
     "name='Sales'"},
    {"Employee", "department.nothing = 1", nullptr,
     "raises BXInternalInconsistencyException: sqlStringForKeyValueQualifier:: attempt to generate SQL for "
     "MWKeyValueQualifier", "", ""},

    // A name that is no plain identifier is quoted; a sub-entity adds its restricting qualifier.
    {"Project", "startDate = nil", nullptr,
     R"(SELECT  t0.ID  FROM  PROJECT t0  WHERE  t0."START DATE" is NULL)", "", ""},
    {"Customer", "name = 'Acme'", nullptr,
     "SELECT  t0.ID  FROM  PERSON t0  WHERE  (t0.KIND = 'C' AND t0.NAME = 'Acme')",
     "SELECT  t0.ID  FROM  PERSON t0  WHERE  (t0.KIND = ? AND t0.NAME = ?)", "kind='C', name='Acme'"},

    // A custom query is the whole table; a condition needs generated SQL.
    {"Location", nullptr, nullptr, "SELECT ID, CITY FROM hr.LOCATION WHERE CITY IS NOT NULL", "", ""},
    {"Location", "city = 'Paris'", nullptr,
     "SELECT  t0.ID  FROM  hr.LOCATION t0  WHERE  t0.CITY = 'Paris'",
     "SELECT  t0.ID  FROM  hr.LOCATION t0  WHERE  t0.CITY = ?", "city='Paris'"},
};

// The SELECT of the case with the expression class; `expected` tells how much of a failure to keep.
// The SELECT of "id" that the case describes, made by the expression class.
Ref<MWSQLExpression> select(const SelectCase& c, BXClass* expressionClass) {
    // The fixture is local and is destroyed on return, so callers read the statement and bindings
    // from the returned expression after the model's owner has gone.
    Firm firm;
    MWEntity* entity = firm.entity(c.entity);
    // A misspelt entity name is raised with its own message, because `selectId()` would otherwise
    // dereference a null pointer.
    if (!entity) BXException::raise(BXInvalidArgumentException, "no entity \"%s\" in the fixture", c.entity);
    Ref<MWQualifier> condition = c.qualifier ? qualifier(c.qualifier, c.argument) : nullptr;
    return selectId(entity, condition, expressionClass);
}

// Hands over the building of the statement as a function, so that an exception raised on the way
// reaches `statementOutcome()` and can be compared as "raises ..." text. `bindings` is filled in
// for the caller, beside the returned text.
std::string outcome(const SelectCase& c, BXClass* expressionClass, const char* expected, std::string& bindings) {
    return statementOutcome([&] { return select(c, expressionClass); }, expected, bindings);
}

// The lambda receives the expression class, so the same row is built anew for each class and no
// statement is shared between the two.
TEST(MWSQLExpressionTest, SelectsOfTheTableGiveTheirSQLAndBindings) {
    for (const SelectCase& c : selectCases) {
        // Names the row in a failure message, since all rows fail at the same source line. The row
        // with a null qualifier needs a text of its own.
        SCOPED_TRACE(c.qualifier ? c.qualifier : "(no qualifier)");
        expectStatementOfBothClasses([&](BXClass* expressionClass) { return select(c, expressionClass); }, c.literal,
                                     c.bound, c.bindings);
    }
}

// Takes the binding class through the first table again, now expecting the literal column:
// "t0.SALARY > ?" has to come out as "t0.SALARY > 5000".
TEST(MWSQLExpressionTest, WithoutBindVariablesTheBindingClassWritesLiterals) {
    // The switch belongs to the class, not to one expression, so the guard is declared ahead of
    // the loop and covers every row.
    MWSQLSwitchGuard literals(MWSQLExpression::useBindVariables, MWSQLExpression::setUseBindVariables, false);
    for (const SelectCase& c : selectCases) {
        // The literal column records what the abstract class does, which is no measure for the
        // binding class where the two differ. For caseInsensitiveLike the abstract class raises
        // while the binding class writes upper(...), so such rows are passed over along with the
        // others that raise.
        if (std::string_view(c.literal).starts_with("raises ") || std::string_view(c.bound).find("upper(") != std::string_view::npos)
            continue;
        SCOPED_TRACE(c.qualifier ? c.qualifier : "(no qualifier)");
        std::string bindings;
        EXPECT_EQ(outcome(c, MWBindingTestExpression::staticClass(), c.literal, bindings), c.literal);
        // A value written into the text must not be bound as well; otherwise the statement would
        // carry a binding with no placeholder to match it.
        EXPECT_EQ(bindings, "");
    }
}

}  // namespace

// The binding class with joins written into the table list and numbered placeholders, as the
// concrete adaptors write them (an auxiliary qualifier in an ON is bound after the WHERE clause).
class MWJoinSyntaxTestExpression : public MWBindingTestExpression {
    BX_CLASS(MWJoinSyntaxTestExpression, MWBindingTestExpression)

    bool usesJoinSyntax() override { return true; }
    // Lets the superclass build the dictionary, then replaces only the placeholder in a mutable
    // copy, so the other entries stay as the superclass made them.
    Ref<BXDictionary> bindVariableDictionaryForAttribute(MWAttribute* attribute, BXObject* value) override {
        Ref<BXObject> binding = MWBindingTestExpression::bindVariableDictionaryForAttribute(attribute, value)->mutableCopy();
        // The number follows the order in which bindings are made, not their place in the text.
        // With the auxiliary qualifier on assignments, projectID in the WHERE clause is bound
        // first and takes ?1; role takes ?2, although the ON clause that holds it is written
        // earlier. Incrementing before use makes the first number 1.
        BXCast<BXMutableDictionary>(binding.get())
            ->setObject(BXString::stringWithFormat("?%d", ++_bound), MWBindVariablePlaceHolderKey->view());
        // The returned reference is made while `binding` still holds the dictionary, so the object
        // outlives this local.
        return Ref<BXDictionary>(BXCast<BXDictionary>(binding.get()));
    }

private:
    // Counts per expression object. Each statement is made by a new expression, so its numbering
    // starts again at ?1.
    int _bound = 0;
};

BX_DEFINE_CLASS(MWJoinSyntaxTestExpression, MWBindingTestExpression)

namespace {

// A SELECT of "id" with join syntax; `auxiliary` ("relationship: qualifier") is set on the
// entity's relationship first.
struct JoinCase {
    const char* entity;
    // Never null here, unlike in `SelectCase`: the test builds a `std::string` from it. It is
    // parsed without an argument, so it cannot contain "%@".
    const char* qualifier;
    // Null when the relationship is left as the fixture made it. The part after ": " is written
    // from the destination's side: role in "assignments: role = 'lead'" is a column of
    // EMPLOYEE_PROJECT, not of EMPLOYEE.
    const char* auxiliary;
    const char* statement;
    const char* bindings;
};

const JoinCase joinCases[] = {
    {"Employee", "department.name = 'Sales'", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0 INNER JOIN DEPARTMENT t1 ON t0.DEPARTMENT_ID = t1.ID  WHERE  t1.NAME = ?1",
     "name='Sales'"},
    {"Employee", "location.city = 'Paris' and department.budget > 10", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0 INNER JOIN DEPARTMENT t1 ON t0.DEPARTMENT_ID = t1.ID RIGHT OUTER JOIN "
     "hr.LOCATION t2 ON t1.LOCATION_ID = t2.ID  WHERE  (t2.CITY = ?1 AND t1.BUDGET > ?2)",
     "city='Paris', budget=10"},
    {"Employee", "projects.title like 'A*'", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0 INNER JOIN EMPLOYEE_PROJECT t1 ON t0.ID = t1.EMPLOYEE_ID INNER JOIN "
     "PROJECT t2 ON t1.PROJECT_ID = t2.ID  WHERE  t2.TITLE like ?1",
     "title='A%'"},
    {"Employee", "manager.lastName = lastName", nullptr,
     "SELECT  t0.ID  FROM  EMPLOYEE t0 LEFT OUTER JOIN EMPLOYEE t1 ON t0.MANAGER_ID = t1.ID  WHERE  "
     "t1.LAST_NAME = t0.LAST_NAME",
     ""},
    {"Location", "departments.name = 'Sales'", nullptr,
     "SELECT  t0.ID  FROM  hr.LOCATION t0 FULL OUTER JOIN DEPARTMENT t1 ON t0.ID = t1.LOCATION_ID  WHERE  t1.NAME = ?1",
     "name='Sales'"},
    // The auxiliary qualifier narrows the joined rows in the ON, bound where it stands in the text.
    {"Employee", "assignments.projectID = 3", "assignments: role = 'lead' or role = nil",
     "SELECT  t0.ID  FROM  EMPLOYEE t0 INNER JOIN EMPLOYEE_PROJECT t1 ON t0.ID = t1.EMPLOYEE_ID AND (t1.ROLE = ?2 "
     "OR t1.ROLE is NULL)  WHERE  t1.PROJECT_ID = ?1",
     "projectID=3, role='lead'"},
    // A destination that is one kind of an inheritance tree kept in one table narrows the join by
    // its restricting qualifier, so the rows of the other kinds are never joined.
    {"Department", "customers.name = 'Acme'", nullptr,
     "SELECT  t0.ID  FROM  DEPARTMENT t0 INNER JOIN PERSON t1 ON t0.ID = t1.DEPARTMENT_ID AND t1.KIND = ?2  WHERE  "
     "t1.NAME = ?1",
     "name='Acme', kind='C'"},
    // One that reaches a further path names a table joined after it: it stays in the WHERE clause.
    {"Employee", "department.name = 'Sales'", "department: location.city = 'Paris'",
     "SELECT  t0.ID  FROM  EMPLOYEE t0 INNER JOIN DEPARTMENT t1 ON t0.DEPARTMENT_ID = t1.ID RIGHT OUTER JOIN "
     "hr.LOCATION t2 ON t1.LOCATION_ID = t2.ID  WHERE  t1.NAME = ?1 and t2.CITY = ?2",
     "name='Sales', city='Paris'"},
    // Without a path there is nothing to join.
    {"Employee", "lastName = 'Li'", nullptr, "SELECT  t0.ID  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME = ?1",
     "lastName='Li'"},
};

TEST(MWSQLExpressionTest, JoinSyntaxPutsTheJoinsOfEverySemanticInTheTableList) {
    for (const JoinCase& c : joinCases) {
        SCOPED_TRACE(std::string(c.qualifier) + (c.auxiliary ? std::string(" with ") + c.auxiliary : ""));
        // Built anew for each row because the auxiliary qualifier below changes a relationship of
        // the model, which must not carry over into the next row's statement.
        Firm firm;
        MWEntity* entity = firm.entity(c.entity);
        // A failed ASSERT leaves the whole test function, so the rows after it are not run either.
        ASSERT_NE(entity, nullptr);
        if (c.auxiliary) {
            std::string_view auxiliary(c.auxiliary);
            // Splits at the first colon followed by a space. For "department: location.city =
            // 'Paris'" that is position 10, so the name is the first 10 characters and the
            // qualifier starts at 12, past both separator characters. The text must contain the
            // separator.
            size_t colon = auxiliary.find(": ");
            MWRelationship* relationship = entity->relationshipNamed(BXStr(auxiliary.substr(0, colon)));
            ASSERT_NE(relationship, nullptr);
            // Has to happen before `selectId()`, since the qualifier is taken from the
            // relationship while the statement is being generated.
            relationship->setAuxiliaryQualifier(
                MWQualifier::qualifierWithQualifierFormat(BXStr(auxiliary.substr(colon + 2)).get()));
        }
        std::string bindings;
        // This table holds one expected text per row, for the join class alone, so the outcome is
        // compared directly and not through the helper that checks two classes.
        EXPECT_EQ(statementOutcome(
                      [&] {
                          return selectId(entity, qualifier(c.qualifier, nullptr),
                                          MWJoinSyntaxTestExpression::staticClass());
                      },
                      c.statement, bindings),
                  c.statement);
        // Checked apart from the text, because a statement with the right placeholders could still
        // pair them with the wrong values, above all where ?2 stands before ?1.
        EXPECT_EQ(bindings, c.bindings);
    }
}

}  // namespace

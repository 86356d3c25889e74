// MWSQLStatementTest.cpp - INSERT, UPDATE, DELETE, select lists, orderings, locks and quoting,
// and the statements that are refused.
#include "MWSQLFixtures.h"

#include "control/MWFetchSpecification.h"
#include "control/MWNull.h"
#include "control/MWQualifier.h"
#include "control/MWSortOrdering.h"
#include "plinth/BXData.h"

#include <gtest/gtest.h>

#include <regex>

// An expression class that writes names in brackets, as another database would.
class MWBracketTestExpression : public MWSQLExpression {
    // Names the same class and superclass as BX_DEFINE_CLASS below; change the two together.
    BX_CLASS(MWBracketTestExpression, MWSQLExpression)

    Ref<BXString> sqlStringForSchemaObjectName(BXString* name) override {
        // This one override reaches table and column names in every clause, as the test of reused
        // names shows: LAST_NAME becomes t0.[LAST_NAME], with the alias left outside the brackets.
        return BXString::stringWithFormat("[%@]", name);
    }
};

BX_DEFINE_CLASS(MWBracketTestExpression, MWSQLExpression)

namespace {

Ref<BXArray> attributes(MWEntity* entity, std::initializer_list<const char*> names) {
    auto list = make<BXMutableArray>();
    // The order of the names is kept and becomes the order of the select list, so it matters to
    // the expected text.
    for (const char* name : names) list->addObject(entity->attributeNamed(name));
    return list;
}

Ref<BXArray> orderings(std::initializer_list<std::pair<const char*, const char*>> keysAndSelectors) {
    auto list = make<BXMutableArray>();
    // The selector is given as text, so a case can also name a comparison that is none of the
    // usual ones, such as "compareByBadge:".
    for (auto [key, selector] : keysAndSelectors)
        list->addObject(MWSortOrdering::sortOrderingWithKey(key, BXSelectorFromString(selector)));
    return list;
}

// Gives the ordinary parsed qualifiers, not the SQL text qualifiers of MWSQLQualifier, and takes
// no arguments: values stand in the text itself.
Ref<MWQualifier> where(const char* text) { return MWQualifier::qualifierWithQualifierFormat(text); }

// The entries are plain pointers, so an object made in the argument list lives only until the end
// of the full expression that calls this. The order of the entries matters, since INSERT and
// UPDATE list their columns in it.
Ref<BXDictionary> row(std::initializer_list<std::pair<const char*, BXObject*>> entries) {
    auto dictionary = make<BXMutableDictionary>();
    // A pair has the key first, while setObject wants the value first.
    for (auto [key, value] : entries) dictionary->setObject(value, key);
    return dictionary;
}

// A statement made for the fixture with the given expression class.
using MakeStatement = Ref<MWSQLExpression> (*)(const Firm&, BXClass*);

// The statement with the abstract class (literals) and with the binding class; a bound text of
// "" is the literal one, without bind variables; "raises ..." is the start of "Name: reason".
struct StatementCase {
    // Printed with a failure to tell which row of the table it came from.
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture; whatever they need
    // comes in as the model and the class.
    MakeStatement make;
    const char* literal;
    const char* bound;
    // Listed in the order of the placeholders in the bound text, which is the order in which the
    // values were written.
    const char* bindings;
};

// The table stores only text and function pointers. The model objects a case needs are made when
// its lambda runs, not while the program starts.
const StatementCase statementCases[] = {
    {"insert in the row's key order, through the write format",
     [](const Firm& firm, BXClass* cls) {
         // Four columns but three bindings, because NULL is written out even by the binding class.
         // The write format wraps the placeholder as lower(?), so the bound email is still
         // 'Ann@Firm' and the database does the lowering.
         return MWSQLExpression::insertStatementForRow(
             row({{"firstName", BXStr("Ann")}, {"email", BXStr("Ann@Firm")}, {"salary", BXNumber::numberWithInt(10)},
                  {"managerID", MWNull::null()}}),
             firm.entity("Employee"), cls);
     },
     "INSERT INTO  EMPLOYEE (FIRST_NAME, EMAIL, SALARY, MANAGER_ID)  VALUES  ('Ann', lower('Ann@Firm'), 10, NULL)",
     "INSERT INTO  EMPLOYEE (FIRST_NAME, EMAIL, SALARY, MANAGER_ID)  VALUES  (?, lower(?), ?, NULL)",
     "firstName='Ann', email='Ann@Firm', salary=10"},
    {"insert of data, which only a subclass can write",
     [](const Firm& firm, BXClass* cls) {
         // The two bytes show up in the binding as <0aff>. The same call has to raise with the
         // literal class and succeed with the binding one.
         uint8_t bytes[] = {0x0A, 0xFF};
         return MWSQLExpression::insertStatementForRow(row({{"photo", BXData::dataWithBytes(bytes, 2)}}),
                                                       firm.entity("Employee"), cls);
     },
     "raises BXInvalidArgumentException: data for attribute \"photo\" of entity \"Employee\" has no SQL literal",
     "INSERT INTO  EMPLOYEE (PHOTO)  VALUES  (?)", "photo=<0aff>"},
    {"update of the entity's own table",
     [](const Firm& firm, BXClass* cls) {
         // SET is written before WHERE, so its values are bound first. lastName is therefore bound
         // twice, as the new value 'Lee' and then as the old value 'Li' that the row must still
         // have.
         return MWSQLExpression::updateStatementForRow(row({{"lastName", BXStr("Lee")}, {"email", BXStr("L@F")}}),
                                                       where("id = 7 and lastName = 'Li'"), firm.entity("Employee"),
                                                       cls);
     },
     "UPDATE  EMPLOYEE  SET  LAST_NAME = 'Lee', EMAIL = lower('L@F')  WHERE  (ID = 7 AND LAST_NAME = 'Li')",
     "UPDATE  EMPLOYEE  SET  LAST_NAME = ?, EMAIL = lower(?)  WHERE  (ID = ? AND LAST_NAME = ?)",
     "lastName='Lee', email='L@F', id=7, lastName='Li'"},
    {"update naming a column that is no plain identifier",
     [](const Firm& firm, BXClass* cls) {
         // START DATE contains a space and is quoted although the quoting switch is off, while
         // PROJECT and ID stay bare. The NULL is not bound, which leaves id=1 alone.
         return MWSQLExpression::updateStatementForRow(row({{"startDate", MWNull::null()}}), where("id = 1"),
                                                       firm.entity("Project"), cls);
     },
     R"(UPDATE  PROJECT  SET  "START DATE" = NULL  WHERE  ID = 1)", R"(UPDATE  PROJECT  SET  "START DATE" = NULL  WHERE  ID = ?)",
     "id=1"},
    {"delete from an owner-qualified table",
     [](const Firm& firm, BXClass* cls) {
         // The owner's dot stays a separator, giving hr.LOCATION. A comparison with nil becomes
         // "is NULL" and binds nothing, so only the id has a placeholder.
         return MWSQLExpression::deleteStatementWithQualifier(where("id = 1 or city = nil"), firm.entity("Location"), cls);
     },
     "DELETE FROM  hr.LOCATION  WHERE  (ID = 1 OR CITY is NULL)", "DELETE FROM  hr.LOCATION  WHERE  (ID = ? OR CITY is NULL)",
     "id=1"},
    {"select list with read formats, derived and flattened attributes, and every kind of ordering",
     [](const Firm& firm, BXClass* cls) {
         // departmentName is flattened and brings in DEPARTMENT as t1, and the ordering by
         // department.name reuses that alias instead of joining the table again. yearlySalary is
         // written as its definition, t0.SALARY * 12.
         MWEntity* employee = firm.entity("Employee");
         // There is no qualifier, so the WHERE clause holds just the join. Case-insensitive
         // orderings wrap the column in upper(), and the unknown "compareByBadge:" leaves the
         // column in parentheses without a direction.
         auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName(
             "Employee", nullptr,
             orderings({{"lastName", "compareCaseInsensitiveAscending:"},
                        {"firstName", "compareCaseInsensitiveDescending:"},
                        {"salary", "compareDescending:"},
                        {"department.name", "compareAscending:"},
                        {"id", "compareByBadge:"}}));
         return MWSQLExpression::selectStatementForAttributes(
             attributes(employee, {"id", "email", "departmentName", "yearlySalary"}), false, fetch, employee, cls);
     },
     "SELECT  t0.ID, lower(t0.EMAIL), t1.NAME, t0.SALARY * 12  FROM  EMPLOYEE t0, DEPARTMENT t1  WHERE  "
     "t0.DEPARTMENT_ID = t1.ID  ORDER BY  upper(t0.LAST_NAME) asc, upper(t0.FIRST_NAME) desc, t0.SALARY desc, "
     "t1.NAME asc, (t0.ID)",
     "", ""},
    {"locking distinct select, and the restricting qualifier alone",
     [](const Firm& firm, BXClass* cls) {
         // Customer shares the table PERSON with other entities. The fetch has no condition, yet
         // KIND = 'C' is added from the entity's restricting qualifier, so that rows of the others
         // stay out; its value is bound like any other.
         MWEntity* customer = firm.entity("Customer");
         auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName("Customer");
         fetch->setUsesDistinct(true);
         // The true is the lock argument and puts HOLDLOCK after the table; DISTINCT comes from
         // the fetch specification instead.
         return MWSQLExpression::selectStatementForAttributes(attributes(customer, {"id", "name"}), true, fetch,
                                                              customer, cls);
     },
     "SELECT DISTINCT  t0.ID, t0.NAME  FROM  PERSON t0 HOLDLOCK  WHERE  t0.KIND = 'C'",
     "SELECT DISTINCT  t0.ID, t0.NAME  FROM  PERSON t0 HOLDLOCK  WHERE  t0.KIND = ?", "kind='C'"},
    {"a locking select of a custom-query entity is generated",
     [](const Firm& firm, BXClass* cls) {
         // Location has a custom query in the model. With the lock asked for, the statement is
         // built from the attributes and the table instead, and without any condition it has no
         // WHERE clause.
         MWEntity* location = firm.entity("Location");
         auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName("Location");
         return MWSQLExpression::selectStatementForAttributes(attributes(location, {"id", "city"}), true, fetch,
                                                              location, cls);
     },
     "SELECT  t0.ID, t0.CITY  FROM  hr.LOCATION t0 HOLDLOCK", "", ""},
    {"a joined relationship's auxiliary qualifier, rooted at the entity, follows the condition",
     [](const Firm& firm, BXClass* cls) {
         MWEntity* employee = firm.entity("Employee");
         // This edits the model, and the lambda runs twice on the same Firm, once for each class.
         // Setting an equal qualifier again leaves the second statement as expected.
         employee->relationshipNamed("assignments")->setAuxiliaryQualifier(where("role = 'lead' or role = nil"));
         // The condition comes first and the auxiliary qualifier after it, so projectID is bound
         // before role. Both use t1, the one alias for the assignments path.
         auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName("Employee", where("assignments.projectID = 3"));
         return MWSQLExpression::selectStatementForAttributes(attributes(employee, {"id"}), false, fetch, employee, cls);
     },
     "SELECT  t0.ID  FROM  EMPLOYEE t0, EMPLOYEE_PROJECT t1  WHERE  t1.PROJECT_ID = 3 and (t1.ROLE = 'lead' OR "
     "t1.ROLE is NULL)  AND  t0.ID = t1.EMPLOYEE_ID",
     "SELECT  t0.ID  FROM  EMPLOYEE t0, EMPLOYEE_PROJECT t1  WHERE  t1.PROJECT_ID = ? and (t1.ROLE = ? OR "
     "t1.ROLE is NULL)  AND  t0.ID = t1.EMPLOYEE_ID",
     "projectID=3, role='lead'"},
    {"flattened attributes along one path select from the path's table without aliases",
     [](const Firm& firm, BXClass* cls) {
         // Since everything selected lies along department, EMPLOYEE and the join fall away.
         // Selecting id as well, as an earlier case does, keeps both tables and their aliases.
         MWEntity* employee = firm.entity("Employee");
         auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName("Employee");
         return MWSQLExpression::selectStatementForAttributes(attributes(employee, {"departmentName"}), false, fetch,
                                                              employee, cls);
     },
     "SELECT  NAME  FROM  DEPARTMENT", "", ""},
};

TEST(MWSQLStatementTest, StatementsOfTheTableGiveTheirSQLAndBindings) {
    for (const StatementCase& c : statementCases) {
        SCOPED_TRACE(c.what);
        // A new model for each row, because a case may edit it, as the one with the auxiliary
        // qualifier does. The two classes share the model within a row.
        Firm firm;
        expectStatementOfBothClasses([&](BXClass* expressionClass) { return c.make(firm, expressionClass); },
                                     c.literal, c.bound, c.bindings);
    }
}

TEST(MWSQLStatementTest, QuotingNamesReachesEveryStatement) {
    // The switch is process-wide, so the guard has to put the old value back for the tests that
    // run later, even when this one ends early.
    MWSQLSwitchGuard quoting(MWSQLExpression::useQuotedExternalNames, MWSQLExpression::setUseQuotedExternalNames, true);
    Firm firm;
    MWEntity* employee = firm.entity("Employee");
    auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName("Employee", where("department.name = 'x'"));
    // Table and column names are quoted in the select list, FROM, condition and join, but the
    // aliases t0 and t1 are not.
    EXPECT_EQ(MWSQLExpression::selectStatementForAttributes(attributes(employee, {"id"}), false, fetch, employee)
                  ->statement()
                  ->utf8(),
              R"(SELECT  t0."ID"  FROM  "EMPLOYEE" t0, "DEPARTMENT" t1  WHERE  t1."NAME" = 'x'  AND  )"
              R"(t0."DEPARTMENT_ID" = t1."ID")");
    EXPECT_EQ(MWSQLExpression::insertStatementForRow(row({{"firstName", BXStr("Ann")}}), employee)->statement()->utf8(),
              R"(INSERT INTO  "EMPLOYEE" ("FIRST_NAME")  VALUES  ('Ann'))");
    EXPECT_EQ(MWSQLExpression::updateStatementForRow(row({{"firstName", BXStr("Ann")}}), where("id = 1"), employee)
                  ->statement()
                  ->utf8(),
              R"(UPDATE  "EMPLOYEE"  SET  "FIRST_NAME" = 'Ann'  WHERE  "ID" = 1)");
    // Each part of an owner-qualified name is quoted by itself. Quoted as a whole, "hr.LOCATION"
    // would be a single name containing a dot.
    EXPECT_EQ(MWSQLExpression::deleteStatementWithQualifier(where("id = 1"), firm.entity("Location"))->statement()->utf8(),
              R"(DELETE FROM  "hr"."LOCATION"  WHERE  "ID" = 1)");
    // Quoting a name needs no entity, so the expression is used without initWithEntity.
    auto expression = make<MWSQLExpression>();
    // A quote inside the name is doubled, so odd"name is written as "odd""name" and does not end
    // early.
    EXPECT_EQ(expression->sqlStringForSchemaObjectName(BXStr(R"(odd"name)"))->utf8(), R"("odd""name")");
    EXPECT_EQ(expression->externalNameQuoteCharacter()->utf8(), "\"");
    // Set directly, without a second guard: the first one still restores the value it found when
    // the test ends.
    MWSQLExpression::setUseQuotedExternalNames(false);
    // With the switch off, the parts are judged one by one: hr is a plain identifier and stays
    // bare, while odd"name needs its quotes.
    EXPECT_EQ(expression->sqlStringForSchemaObjectName(BXStr(R"(hr.odd"name)"))->utf8(), R"(hr."odd""name")");
    // A leading digit is enough to need quotes, so 2nd gets them; T_1, with its digit and
    // underscore further on, does not.
    EXPECT_EQ(expression->sqlStringForSchemaObjectName(BXStr("2nd.T_1"))->utf8(), R"("2nd".T_1)");
    EXPECT_EQ(expression->externalNameQuoteCharacter()->utf8(), "");
}

// The table, columns, column lists and ORDER BY items a SELECT reuses are those the expression
// class wrote for the entity as it is now: an edit, another class, the quoting switch or a changed
// attribute list each give the statement they would give the first time.
TEST(MWSQLStatementTest, ReusedNamesFollowEditsClassesQuotingAndTheAttributeList) {
    // Unlike the table tests, this one keeps a single model throughout, since it is about what
    // survives between statements on the same entity.
    Firm firm;
    MWEntity* employee = firm.entity("Employee");
    // The same array object goes into several calls, so names kept from an earlier statement may
    // be used again.
    Ref<BXArray> selected = attributes(employee, {"id", "lastName"});
    auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName("Employee", where("lastName = 'x'"),
                                                                        orderings({{"lastName", "compareAscending:"}}));
    // Captures by reference and builds a new statement on each call, so later edits to the entity
    // are seen without changing the fetch.
    auto select = [&](BXArray* list, BXClass* cls = nullptr) {
        return MWSQLExpression::selectStatementForAttributes(list, false, fetch, employee, cls)->statement()->utf8();
    };
    const std::string plain = "SELECT  t0.ID, t0.LAST_NAME  FROM  EMPLOYEE t0  WHERE  t0.LAST_NAME = 'x'  ORDER BY  "
                              "t0.LAST_NAME asc";
    EXPECT_EQ(select(selected), plain);
    // The repeat is deliberate: the first call writes the names, the second may reuse them, and
    // both must read the same.
    EXPECT_EQ(select(selected), plain);
    EXPECT_EQ(select(selected, MWBracketTestExpression::staticClass()),
              "SELECT  t0.[ID], t0.[LAST_NAME]  FROM  [EMPLOYEE] t0  WHERE  t0.[LAST_NAME] = 'x'  ORDER BY  "
              "t0.[LAST_NAME] asc");
    // Back to the default class after the bracket one: names written as [LAST_NAME] must not be
    // left behind for it.
    EXPECT_EQ(select(selected), plain);
    {
        // The block ends the guard's scope, so the edits below are checked with the switch back at
        // its earlier value.
        MWSQLSwitchGuard quoting(MWSQLExpression::useQuotedExternalNames, MWSQLExpression::setUseQuotedExternalNames, true);
        EXPECT_EQ(select(selected), R"(SELECT  t0."ID", t0."LAST_NAME"  FROM  "EMPLOYEE" t0  WHERE  t0."LAST_NAME" = 'x'  )"
                                    R"(ORDER BY  t0."LAST_NAME" asc)");
    }
    // Only the column is renamed. The attribute is still called lastName, so the fetch made
    // earlier still finds it and must now write SURNAME in its condition and its ordering.
    employee->attributeNamed("lastName")->setColumnName(BXStr("SURNAME"));
    employee->setExternalName(BXStr("STAFF"));
    EXPECT_EQ(select(selected), "SELECT  t0.ID, t0.SURNAME  FROM  STAFF t0  WHERE  t0.SURNAME = 'x'  ORDER BY  "
                                "t0.SURNAME asc");
    // A separate mutable list with the same attributes, so that the next step can change a list
    // that has already been used.
    auto changing = make<BXMutableArray>(selected->storage());
    EXPECT_EQ(select(changing), "SELECT  t0.ID, t0.SURNAME  FROM  STAFF t0  WHERE  t0.SURNAME = 'x'  ORDER BY  "
                                "t0.SURNAME asc");
    // The array object stays the same and only its contents shrink, so recognising the list by its
    // address would still give two columns. SURNAME remains in WHERE and ORDER BY, which come from
    // the fetch.
    changing->removeLastObject();
    EXPECT_EQ(select(changing), "SELECT  t0.ID  FROM  STAFF t0  WHERE  t0.SURNAME = 'x'  ORDER BY  t0.SURNAME asc");
}

// Statements that would reach rows their arguments do not describe are refused.
struct RefusedCase {
    const char* what;
    // Returns nothing, since the call is expected to raise. The Firm is const, but the entities it
    // hands out are not, so a case can still edit the model.
    void (*make)(const Firm&);
    const char* raises;  // the start of "Name: reason"
};

// The expected texts are beginnings, so a case can stop before a part that varies, such as the
// address after "MWSortOrdering 0x".
const RefusedCase refusedCases[] = {
    {"delete without qualifier",
     [](const Firm& firm) { MWSQLExpression::deleteStatementWithQualifier(nullptr, firm.entity("Employee")); },
     "BXInvalidArgumentException: deleteStatementWithQualifier:entity:: qualifier may not be nil\n"},
    {"delete whose qualifier gives no condition",
     [](const Firm& firm) {
         // The qualifier is not null but joins nothing, and its SQL is empty. A check for null
         // alone would let it through and delete every row.
         MWSQLExpression::deleteStatementWithQualifier(MWAndQualifier::qualifierWithQualifierArray(BXArray::array()),
                                                       firm.entity("Employee"));
     },
     "BXInvalidArgumentException: DELETE on entity \"Employee\": qualifier \"()\" gives no SQL condition, so the "
     "statement would reach every row of table \"EMPLOYEE\""},
    {"prepared delete without qualifier",
     [](const Firm& firm) { make<MWSQLExpression>()->initWithEntity(firm.entity("Employee"))->prepareDeleteExpressionForQualifier(nullptr); },
     "BXInvalidArgumentException: DELETE on entity \"Employee\" has no qualifier, so the statement would reach every "
     "row of table \"EMPLOYEE\""},
    {"update whose qualifier gives no condition",
     [](const Firm& firm) {
         // Negating an empty condition still gives no condition, so the nested form "not (())" has
         // to be caught as well.
         MWSQLExpression::updateStatementForRow(
             row({{"lastName", BXStr("x")}}),
             MWNotQualifier::qualifierWithQualifier(MWOrQualifier::qualifierWithQualifierArray(BXArray::array())),
             firm.entity("Employee"));
     },
     "BXInvalidArgumentException: UPDATE on entity \"Employee\": qualifier \"not (())\" gives no SQL condition"},
    {"update whose qualifier follows a relationship",
     [](const Firm& firm) {
         // An UPDATE names a single table, so department.name has nothing to stand for; the same
         // qualifier would be fine in a SELECT, which can join.
         MWSQLExpression::updateStatementForRow(row({{"lastName", BXStr("x")}}), where("department.name = 'Sales'"),
                                                firm.entity("Employee"));
     },
     "BXInvalidArgumentException: UPDATE on entity \"Employee\": qualifier \"department.name = 'Sales'\" follows "
     "relationship path \"department\", which the statement cannot join"},
    {"delete whose qualifier names a flattened attribute",
     [](const Firm& firm) {
         // The text shows no path, but city is flattened and its definition leads through
         // department. The valid id = 1 beside it does not save the statement.
         MWSQLExpression::deleteStatementWithQualifier(where("id = 1 and city = 'Paris'"), firm.entity("Employee"));
     },
     "BXInvalidArgumentException: DELETE on entity \"Employee\": qualifier \"id = 1 and city = 'Paris'\" follows "
     "relationship path \"department\""},
    {"insert of a key without attribute",
     [](const Firm& firm) { MWSQLExpression::insertStatementForRow(row({{"nope", BXStr("x")}}), firm.entity("Employee")); },
     "BXInternalInconsistencyException: prepareInsertExpressionWithRow:: row argument contains key 'nope' which does "
     "not have corresponding attribute on entity 'Employee'\n"},
    {"update of a derived attribute",
     [](const Firm& firm) {
         // yearlySalary is computed as SALARY * 12, so there is no column to assign to.
         MWSQLExpression::updateStatementForRow(row({{"yearlySalary", BXNumber::numberWithInt(1)}}), where("id = 1"),
                                                firm.entity("Employee"));
     },
     "BXInternalInconsistencyException: row key \"yearlySalary\" names a derived attribute of entity \"Employee\", "
     "which is no column of table \"EMPLOYEE\""},
    {"insert of a flattened attribute",
     [](const Firm& firm) {
         // The value lives in the NAME column of DEPARTMENT, which an INSERT into EMPLOYEE cannot
         // fill.
         MWSQLExpression::insertStatementForRow(row({{"departmentName", BXStr("x")}}), firm.entity("Employee"));
     },
     "BXInternalInconsistencyException: row key \"departmentName\" names a flattened attribute"},
    {"update of an empty row, checked before the entity",
     [](const Firm&) { MWSQLExpression::updateStatementForRow(BXDictionary::dictionary(), nullptr, nullptr); },
     "BXInvalidArgumentException: updateStatementForRow:qualifier:entity:: nothing to update\n"},
    {"update without entity",
     [](const Firm&) { MWSQLExpression::updateStatementForRow(row({{"a", BXStr("x")}}), nullptr, nullptr); },
     "BXInvalidArgumentException: updateStatementForRow:qualifier:entity:: entity may not be nil\n"},
    {"update without qualifier",
     [](const Firm& firm) {
         MWSQLExpression::updateStatementForRow(row({{"lastName", BXStr("x")}}), nullptr, firm.entity("Employee"));
     },
     "BXInvalidArgumentException: updateStatementForRow:qualifier:entity:: qualifier may not be nil\n"},
    {"insert without entity",
     [](const Firm&) { MWSQLExpression::insertStatementForRow(row({{"a", BXStr("x")}}), nullptr); },
     "BXInvalidArgumentException: insertStatementForRow:entity:: entity may not be nil\n"},
    {"select of nothing",
     [](const Firm& firm) {
         // Both the list and the fetch specification are missing here; the message shows that the
         // list is checked first.
         MWSQLExpression::selectStatementForAttributes(BXArray::array(), false, nullptr, firm.entity("Employee"));
     },
     "BXInvalidArgumentException: selectStatementForAttributes:lock:fetchSpecification:entity:: nothing to select\n"},
    {"select without fetch specification",
     [](const Firm& firm) {
         MWEntity* employee = firm.entity("Employee");
         // With something to select, the missing fetch specification is the next thing reported.
         MWSQLExpression::selectStatementForAttributes(attributes(employee, {"id"}), false, nullptr, employee);
     },
     "BXInvalidArgumentException: selectStatementForAttributes:lock:fetchSpecification:entity:: fetchSpecification "
     "is nil\n"},
    {"select without entity",
     [](const Firm& firm) {
         MWSQLExpression::selectStatementForAttributes(attributes(firm.entity("Employee"), {"id"}), false,
                                                       MWFetchSpecification::fetchSpecificationWithEntityName("x"),
                                                       nullptr);
     },
     "BXInvalidArgumentException: selectStatementForAttributes:lock:fetchSpecification:entity:: invalid (nil) "
     "entity\n"},
    {"ordering by a key that reaches no attribute",
     [](const Firm& firm) {
         MWEntity* employee = firm.entity("Employee");
         // The first step, department, exists and only the last one fails, so the whole path has
         // to be followed before the key is refused.
         auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName(
             "Employee", nullptr, orderings({{"department.nothing", "compareAscending:"}}));
         MWSQLExpression::selectStatementForAttributes(attributes(employee, {"id"}), false, fetch, employee);
     },
     "BXInternalInconsistencyException: addOrderByAttributeOrdering:: attempt to generate SQL for MWSortOrdering 0x"},
    {"an attribute without column name",
     [](const Firm& firm) {
         MWEntity* employee = firm.entity("Employee");
         auto ghost = make<MWAttribute>();
         ghost->setName(BXStr("ghost"));
         // Must come before the select below, where attributes() looks "ghost" up by name on the
         // entity. The attribute has a name but no column, which is the condition under test.
         employee->addAttribute(ghost);
         auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName("Employee");
         MWSQLExpression::selectStatementForAttributes(attributes(employee, {"ghost"}), false, fetch, employee);
     },
     "BXInternalInconsistencyException: sqlStringForAttribute:: attempt to generate SQL for attribute 'ghost' on "
     "entity 'Employee' with undefined column name. You must define a column name for this attribute before "
     "attempting a database operation."},
    {"an entity without table",
     [](const Firm& firm) {
         MWEntity* employee = firm.entity("Employee");
         // Takes the table name away from an otherwise valid entity, so the qualifier id = 1 is
         // not what raises.
         employee->setExternalName(nullptr);
         MWSQLExpression::deleteStatementWithQualifier(where("id = 1"), employee);
     },
     "BXInternalInconsistencyException: entity \"Employee\" has no external name, so a statement cannot name its "
     "table"},
    {"an expression of a class that is no expression class",
     [](const Firm&) { MWSQLExpression::expressionOfClass(BXString::staticClass()); },
     "BXInvalidArgumentException: class \"BXString\" is not an SQL expression class"},
};

TEST(MWSQLStatementTest, StatementsThatWouldReachTheWrongRowsAreRefused) {
    for (const RefusedCase& c : refusedCases) {
        SCOPED_TRACE(c.what);
        // Some cases add attributes or clear the table name, so each one gets a model of its own.
        Firm firm;
        // If the call raises nothing, the text is "(nothing raised)" and the comparison below
        // fails.
        std::string text = raised([&] { c.make(firm); });
        // Compares only as many characters as the expected beginning has; a shorter message is
        // taken whole and fails. The full text is printed on failure.
        EXPECT_EQ(text.substr(0, std::string_view(c.raises).size()), c.raises) << text;
    }
}

// The messages with an object's address are filled in everywhere: operation, class, address,
// object, key and entity.
TEST(MWSQLStatementTest, UnreachableKeysAreReportedWithEveryArgument) {
    struct {
        // Each case sets either this or orderingKey and leaves the other null, so the failure can
        // come from one clause only.
        const char* qualifier;
        const char* orderingKey;
        const char* message;  // a regular expression
    } cases[] = {
        {"department.nothing = 1", nullptr,
         "BXInternalInconsistencyException: sqlStringForKeyValueQualifier:: attempt to generate SQL for "
         "MWKeyValueQualifier 0x[0-9a-f]{16} 'department.nothing = 1' failed because attribute identified by key "
         "'department.nothing' was not reachable from from entity 'Employee'"},
        {nullptr, "rank",
         "BXInternalInconsistencyException: addOrderByAttributeOrdering:: attempt to generate SQL for MWSortOrdering "
         "0x[0-9a-f]{16} '\\(rank, compareAscending:\\)' failed because attribute identified by key 'rank' was not "
         "reachable from from entity 'Employee'"},
    };
    for (auto& c : cases) {
        Firm firm;
        MWEntity* employee = firm.entity("Employee");
        // Both choices use get() so that each branch is a plain pointer. The temporaries behind
        // them live until this whole statement ends, so they are valid during the call.
        auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName(
            "Employee", c.qualifier ? where(c.qualifier).get() : nullptr,
            c.orderingKey ? orderings({{c.orderingKey, "compareAscending:"}}).get() : nullptr);
        std::string message = raised(
            [&] { MWSQLExpression::selectStatementForAttributes(attributes(employee, {"id"}), false, fetch, employee); });
        // regex_match has to cover the complete message, not just a part of it, so a missing or
        // extra argument anywhere fails. The address is matched as exactly 16 hexadecimal digits.
        EXPECT_TRUE(std::regex_match(message, std::regex(c.message))) << message;
    }
}

TEST(MWSQLStatementTest, AliasesAreNumberedInOrderOfFirstUseAndReused) {
    Firm firm;
    auto expression = make<MWSQLExpression>();
    // Relationship paths are followed from this entity, so it has to be set before an alias is
    // asked for.
    expression->initWithEntity(firm.entity("Employee"));
    // Each step of a path gets an alias, in order: department takes t1 first, and
    // department.location is left with t2. The next line finds t1 already given.
    EXPECT_EQ(expression->_aliasForRelationshipPath(BXStr("department.location"))->utf8(), "t2");
    EXPECT_EQ(expression->_aliasForRelationshipPath(BXStr("department"))->utf8(), "t1");
    EXPECT_EQ(expression->_aliasForRelationshipPath(BXStr("location"))->utf8(), "t2") << "flattened to its definition";
    // projects is flattened over the join table: assignments takes t3 and assignments.project
    // takes t4, the alias answered here.
    EXPECT_EQ(expression->_aliasForRelationshipPath(BXStr("projects"))->utf8(), "t4");
    EXPECT_EQ(expression->_aliasForRelationshipPath(BXStr("assignments"))->utf8(), "t3");
    EXPECT_EQ(expression->_aliasForRelationshipPath(BXStr(""))->utf8(), "t0");

    // The keys are in alias order, t0 to t4. The flattened names location and projects are absent,
    // because aliases are kept under the paths they stand for.
    EXPECT_EQ(BXCast<BXDictionary>(expression->aliasesByRelationshipPath())->allKeys()->description()->utf8(),
              R"(("", department, department.location, assignments, assignments.project))");
}

}  // namespace

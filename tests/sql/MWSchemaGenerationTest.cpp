// MWSchemaGenerationTest.cpp - schema scripts: statement order, options, groups, column types, keys.
#include "MWSQLFixtures.h"

#include "sql/MWSchemaGenerationEntityExtras.h"

#include "plinth/BXNumber.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The schema fixture: a shared table, keys of every kind and foreign keys (tests/sql/fixtures).
struct SchemaModel {
    // Each SchemaModel makes its own load call, and the entities that entity() hands out are plain
    // pointers into this model, so they are used only while the fixture object is in scope.
    Ref<MWModel> model = MWModel::modelWithContentsOfFile(BXStr(sqlFixturePath("Schema.mwmodel")));
    // Asking for no particular class gives the abstract expression class, so the expected texts
    // below hold its generic SQL and no adaptor's dialect.
    Ref<MWSQLExpression> expression = MWSQLExpression::expressionOfClass(nullptr);

    MWEntity* entity(const char* name) { return model->entityNamed(name); }
    // Keeps the order in which the names are given. Tests use this to hand entities over against
    // their dependency order, such as Employee before Department, and then look for the sorted
    // result.
    Ref<BXArray> group(std::initializer_list<const char*> names) {
        auto group = BXMutableArray::array();
        for (const char* name : names) group->addObject(entity(name));
        return group;
    }
};

// Order is kept, so comparing the result with an expected vector checks the sequence of the
// statements as well as their texts. Each expression must hold a statement, since its text is read
// without a null test.
std::vector<std::string> statements(const BXArray* expressions) {
    std::vector<std::string> texts;
    for (MWSQLExpression* expression : BXEach<MWSQLExpression>(expressions)) texts.push_back(expression->statement()->utf8());
    return texts;
}

// Every statement of the fixture with the default options, in order: tables are created after
// the tables they refer to (Department before Employee before Assignment, against the model's
// order) and dropped in the reverse order; Employee and its sub-entity Manager share one table
// and one sequence; only number keys of one attribute get sequences; AuditEntry has no key.
const std::vector<std::string> defaultScript = {
    "drop sequence DEPARTMENT_SEQ",
    "drop sequence EMPLOYEE_SEQ",
    "drop sequence INVOICE_SEQ",
    "DROP TABLE INVOICE",
    "DROP TABLE BADGE",
    "DROP TABLE AUDIT_LOG",
    "DROP TABLE ASSIGNMENT",
    "DROP TABLE EMPLOYEE",
    "DROP TABLE DEPARTMENT",
    "CREATE TABLE DEPARTMENT (ID integer NOT NULL, NAME varchar(40) NOT NULL)",
    "CREATE TABLE EMPLOYEE (DEPT_ID integer , ID integer NOT NULL, NAME varchar(10) NOT NULL, SALARY numeric(12,2) , "
    "BONUS numeric(12,2) )",
    "CREATE TABLE ASSIGNMENT (EMP_ID integer NOT NULL, ROLE varchar(20) , YEAR integer NOT NULL)",
    "CREATE TABLE AUDIT_LOG (TEXT text )",
    "CREATE TABLE BADGE (CODE char(8) NOT NULL)",
    "CREATE TABLE INVOICE (NUMBER numeric(10,0) NOT NULL)",
    "create sequence DEPARTMENT_SEQ",
    "create sequence EMPLOYEE_SEQ",
    "create sequence INVOICE_SEQ",
    "ALTER TABLE DEPARTMENT ADD PRIMARY KEY (ID)",
    "ALTER TABLE EMPLOYEE ADD PRIMARY KEY (ID)",
    "ALTER TABLE ASSIGNMENT ADD PRIMARY KEY (EMP_ID, YEAR)",
    "ALTER TABLE BADGE ADD PRIMARY KEY (CODE)",
    "ALTER TABLE INVOICE ADD PRIMARY KEY (NUMBER)",
};

// Employee's department and homeDepartment join the same columns: one constraint, made for the
// last of them. Assignment's employee leads to an entity with sub-entities, which gets none.
const std::string foreignKey =
    "ALTER TABLE EMPLOYEE ADD CONSTRAINT EMPLOYEE_homeDepartment_FK FOREIGN KEY (DEPT_ID) REFERENCES DEPARTMENT (ID)";

// Runs all entities through both entry points, the list of expressions and the finished script,
// and holds them to the same expected statements. No foreign key appears in either, because that
// option is off unless asked for.
TEST(MWSchemaGenerationTest, DefaultScriptDropsCreatesAndConstrainsInDependencyOrder) {
    SchemaModel schema;
    Ref<BXArray> entities = schema.model->entities();
    EXPECT_EQ(statements(schema.expression->schemaCreationStatementsForEntities(entities, nullptr)), defaultScript);

    // A script is the list with a semicolon and an empty line after each statement, the last one
    // included, so the text ends in ";\n\n" too.
    std::string script;
    for (const std::string& statement : defaultScript) script += statement + ";\n\n";
    // An empty dictionary stands here where the call above passes null; both must mean the default
    // options.
    EXPECT_EQ(schema.expression->schemaCreationScriptForEntities(entities, BXDictionary::dictionary())->utf8(), script);
}

// Flattened and derived attributes such as Employee.departmentName get no column, and
// EMPLOYEE_PROJECT, whose key has two columns, gets a key constraint but no sequence. "START DATE"
// is quoted although quoting is not switched on, because it is not a plain identifier.
TEST(MWSchemaGenerationTest, FirmScriptWithTheDefaultOptions) {
    // The SQL fixture: the join table comes first among the model's entities and is created
    // after both tables it joins; the owner-qualified location table before the departments at
    // locations; Person and Customer share one table and one sequence.
    Firm firm;
    std::string script;
    // Tables are dropped in exactly the reverse of their creation order, while sequences are
    // dropped and created in the same order. A sequence is named after its table with the owner
    // kept in front: hr.LOCATION gives hr.LOCATION_SEQ.
    for (const char* statement : {
             "drop sequence hr.LOCATION_SEQ",
             "drop sequence DEPARTMENT_SEQ",
             "drop sequence EMPLOYEE_SEQ",
             "drop sequence PROJECT_SEQ",
             "drop sequence PERSON_SEQ",
             "DROP TABLE PERSON",
             "DROP TABLE EMPLOYEE_PROJECT",
             "DROP TABLE PROJECT",
             "DROP TABLE EMPLOYEE",
             "DROP TABLE DEPARTMENT",
             "DROP TABLE hr.LOCATION",
             "CREATE TABLE hr.LOCATION (CITY varchar(30) , ID integer NOT NULL)",
             "CREATE TABLE DEPARTMENT (BUDGET decimal(12,2) , ID integer NOT NULL, LOCATION_ID integer , NAME varchar(30) "
             "NOT NULL)",
             "CREATE TABLE EMPLOYEE (DEPARTMENT_ID integer , EMAIL varchar(80) , FIRST_NAME varchar(40) NOT NULL, HIRE_DATE "
             "timestamp , ID integer NOT NULL, LAST_NAME varchar(40) NOT NULL, MANAGER_ID integer , PHOTO blob , SALARY "
             "decimal(10,2) )",
             "CREATE TABLE PROJECT (ID integer NOT NULL, \"START DATE\" date , TITLE varchar(80) NOT NULL)",
             "CREATE TABLE EMPLOYEE_PROJECT (EMPLOYEE_ID integer NOT NULL, PROJECT_ID integer NOT NULL, ROLE varchar(20) )",
             "CREATE TABLE PERSON (CREDIT_LIMIT decimal(12,2) , DEPARTMENT_ID integer , ID integer NOT NULL, KIND char(1) NOT NULL, NAME "
             "varchar(60) NOT NULL)",
             "create sequence hr.LOCATION_SEQ",
             "create sequence DEPARTMENT_SEQ",
             "create sequence EMPLOYEE_SEQ",
             "create sequence PROJECT_SEQ",
             "create sequence PERSON_SEQ",
             "ALTER TABLE hr.LOCATION ADD PRIMARY KEY (ID)",
             "ALTER TABLE DEPARTMENT ADD PRIMARY KEY (ID)",
             "ALTER TABLE EMPLOYEE ADD PRIMARY KEY (ID)",
             "ALTER TABLE PROJECT ADD PRIMARY KEY (ID)",
             "ALTER TABLE EMPLOYEE_PROJECT ADD PRIMARY KEY (EMPLOYEE_ID, PROJECT_ID)",
             "ALTER TABLE PERSON ADD PRIMARY KEY (ID)",
         })
        script += std::string(statement) + ";\n\n";
    EXPECT_EQ(MWSQLExpression::expressionOfClass(nullptr)->schemaCreationScriptForEntities(firm.model->entities(), nullptr)->utf8(),
              script);
}

// Quoting reaches generated names as well as those from the model: sequences and the foreign key
// constraint are quoted as whole names, with their suffix inside the quotes.
TEST(MWSchemaGenerationTest, QuotedNamesWhenExternalNamesAreQuoted) {
    // The expression is made before the switch is turned on and still writes quoted names, so the
    // switch takes effect when statements are generated, not when the expression is created.
    SchemaModel schema;
    // Restores the process-wide switch also when an expectation fails.
    struct Quoting {
        Quoting() { MWSQLExpression::setUseQuotedExternalNames(true); }
        // Sets the switch to false whatever it was before, so this relies on quoting being off
        // when the test starts. MWSQLSwitchGuard, by contrast, puts back the value it found.
        ~Quoting() { MWSQLExpression::setUseQuotedExternalNames(false); }
    } quoting;
    // Employee is passed first, yet Department must be created first. Manager is left out of the
    // group, so the shared table has no BONUS column here, unlike in the default script: columns
    // come from the entities passed in, not from all that share the table.
    EXPECT_EQ(statements(schema.expression->schemaCreationStatementsForEntities(schema.group({"Employee", "Department"}),
                                                                               BXDictionary::dictionaryWithPairs(
                                                                                   {{BXStr("foreignKeyConstraints"),
                                                                                     BXStr("YES")}}))),
              (std::vector<std::string>{
                  "drop sequence \"DEPARTMENT_SEQ\"",
                  "drop sequence \"EMPLOYEE_SEQ\"",
                  "DROP TABLE \"EMPLOYEE\"",
                  "DROP TABLE \"DEPARTMENT\"",
                  "CREATE TABLE \"DEPARTMENT\" (\"ID\" integer NOT NULL, \"NAME\" varchar(40) NOT NULL)",
                  "CREATE TABLE \"EMPLOYEE\" (\"DEPT_ID\" integer , \"ID\" integer NOT NULL, \"NAME\" varchar(10) NOT NULL, "
                  "\"SALARY\" numeric(12,2) )",
                  "create sequence \"DEPARTMENT_SEQ\"",
                  "create sequence \"EMPLOYEE_SEQ\"",
                  "ALTER TABLE \"DEPARTMENT\" ADD PRIMARY KEY (\"ID\")",
                  "ALTER TABLE \"EMPLOYEE\" ADD PRIMARY KEY (\"ID\")",
                  "ALTER TABLE \"EMPLOYEE\" ADD CONSTRAINT \"EMPLOYEE_homeDepartment_FK\" FOREIGN KEY (\"DEPT_ID\") "
                  "REFERENCES \"DEPARTMENT\" (\"ID\")",
              }));
}

// Each option is changed alone while the others keep their defaults, so a statement that answers
// to the wrong option shows up as missing or left over.
TEST(MWSchemaGenerationTest, EachOptionTurnsItsStatementsOnOrOff) {
    // Which statements of a script belong to each option.
    auto kindOf = [](const std::string& statement) -> std::string {
        // The prefixes are matched with case: sequence statements are written in lower case and
        // table statements in upper case.
        if (statement.starts_with("drop sequence")) return "dropPrimaryKeySupport";
        if (statement.starts_with("DROP TABLE")) return "dropTables";
        if (statement.starts_with("CREATE TABLE")) return "createTables";
        if (statement.starts_with("create sequence")) return "createPrimaryKeySupport";
        // Both kinds of constraint begin with ALTER TABLE, so the primary keys are told apart by
        // the words inside. Whatever is left counts as a foreign key; no statement of the default
        // script gets that far.
        if (statement.find("ADD PRIMARY KEY") != std::string::npos) return "primaryKeyConstraints";
        return "foreignKeyConstraints";
    };
    struct Case {
        const char* key;
        Ref<BXObject> value;
    };
    // Values are read as booleans, whether numbers or text.
    const Case cases[] = {
        {"dropPrimaryKeySupport", BXNumber::numberWithBool(false)}, {"dropTables", BXStr("NO")},
        {"createTables", BXNumber::numberWithInt(0)},               {"createPrimaryKeySupport", BXStr("N")},
        {"primaryKeyConstraints", BXNumber::numberWithBool(false)}, {"foreignKeyConstraints", BXStr("YES")},
    };
    // One schema serves all six cases, so a run that changed the model or the expression would
    // show in the cases after it.
    SchemaModel schema;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Filtering keeps the remaining statements in their order. For dropTables, six of the 23
        // default statements go and 17 stay.
        std::vector<std::string> expected;
        for (const std::string& statement : defaultScript)
            if (kindOf(statement) != c.key) expected.push_back(statement);
        // This option is the one that adds instead of removing: the loop above has kept all 23
        // statements, and the constraint comes last as the 24th. The key is made a std::string so
        // that its text is compared, not its address.
        if (std::string(c.key) == "foreignKeyConstraints") expected.push_back(foreignKey);
        Ref<BXDictionary> options = BXDictionary::dictionaryWithPairs({{BXStr(c.key), c.value}});
        EXPECT_EQ(statements(schema.expression->schemaCreationStatementsForEntities(schema.model->entities(), options)),
                  expected);
    }
}

TEST(MWSchemaGenerationTest, GroupsFollowTablesAndInheritanceTrees) {
    SchemaModel schema;
    // Manager and Employee are kept apart by AuditEntry on purpose. They must still end up in one
    // group, which takes the place of its first member and keeps the given order inside.
    Ref<BXArray> entities = schema.group({"Manager", "AuditEntry", "Employee", "Badge"});
    auto names = [](const BXArray* groups) {
        std::vector<std::vector<std::string>> result;
        for (BXArray* group : BXEach<BXArray>(groups)) {
            // The entry is opened before the entities are read, so an empty group would appear as
            // an empty list and not vanish from the comparison.
            result.emplace_back();
            for (MWEntity* entity : BXEach<MWEntity>(group)) result.back().push_back(entity->name()->utf8());
        }
        return result;
    };
    using Groups = std::vector<std::vector<std::string>>;
    EXPECT_EQ(names(schema.expression->tableEntityGroupsForEntities(entities)),
              (Groups{{"Manager", "Employee"}, {"AuditEntry"}, {"Badge"}}));
    // Groups without a simple number key fall away whole: AuditEntry has no key and Badge has a
    // string, which leaves the one group that shares a sequence.
    EXPECT_EQ(names(schema.expression->primaryKeyEntityGroupsForEntities(entities)), (Groups{{"Manager", "Employee"}}));

    EXPECT_TRUE(hasRealAttributes(schema.entity("AuditEntry")));
    EXPECT_FALSE(hasSimplePrimaryKey(schema.entity("AuditEntry")));  // no key
    EXPECT_FALSE(hasSimplePrimaryKey(schema.entity("Assignment")));  // two attributes
    EXPECT_FALSE(hasSimplePrimaryKey(schema.entity("Badge")));       // a string
    EXPECT_TRUE(hasSimplePrimaryKey(schema.entity("Invoice")));      // a decimal, a kind of number
    // The same questions by name, for entity classes and tools.
    Ref<BXObject> answer = schema.entity("Employee")->performSelector(BXSelectorFromString("hasSimplePrimaryKey"));
    // Asserted, not just expected, because the next line uses the cast result. The boolean answer
    // comes back from the selector boxed as a number.
    ASSERT_TRUE(BXCast<BXNumber>(answer));
    EXPECT_TRUE(BXCast<BXNumber>(answer)->boolValue());
}

// Checks the missing key at three levels: the constraint method and the sequence grouping each
// answer an empty list, and the full script still drops and creates the table.
TEST(MWSchemaGenerationTest, AnEntityWithoutPrimaryKeyGetsNoConstraintOrSequence) {
    SchemaModel schema;
    Ref<BXArray> auditLog = schema.group({"AuditEntry"});
    EXPECT_TRUE(schema.expression->primaryKeyConstraintStatementsForEntityGroup(auditLog)->isEmpty());
    EXPECT_TRUE(schema.expression->primaryKeyEntityGroupsForEntities(auditLog)->isEmpty());
    EXPECT_EQ(statements(schema.expression->schemaCreationStatementsForEntities(auditLog, nullptr)),
              (std::vector<std::string>{"DROP TABLE AUDIT_LOG", "CREATE TABLE AUDIT_LOG (TEXT text )"}));
}

TEST(MWSchemaGenerationTest, ForeignKeysOnlyOnTheToOneSideWithinOneModel) {
    SchemaModel schema;
    MWEntity* employee = schema.entity("Employee");
    // Asked directly, the method makes a constraint for department under that relationship's own
    // name. Leaving out relationships that join the same columns, so that just homeDepartment gets
    // one, therefore happens when a whole schema is generated, not here.
    EXPECT_EQ(statements(schema.expression->foreignKeyConstraintStatementsForRelationship(
                  employee->relationshipNamed("department"))),
              (std::vector<std::string>{"ALTER TABLE EMPLOYEE ADD CONSTRAINT EMPLOYEE_department_FK FOREIGN KEY "
                                        "(DEPT_ID) REFERENCES DEPARTMENT (ID)"}));
    // The to-many side answers an empty list and raises nothing; the foreign key column is in the
    // EMPLOYEE table.
    EXPECT_TRUE(schema.expression
                    ->foreignKeyConstraintStatementsForRelationship(schema.entity("Department")->relationshipNamed("employees"))
                    ->isEmpty());

    // A destination in another model of the group: preparing a constraint for it is refused,
    // with a message that names the relationship.
    auto remoteModel = make<MWModel>();
    remoteModel->setName(BXStr("Remote"));
    remoteModel->_addEntityWithPropertyList(BXCast<BXDictionary>(
        BXStr("{name = Ledger; externalName = LEDGER; attributes = ({name = id; columnName = ID; "
              "externalType = integer; valueClassName = BXNumber; }); primaryKeyAttributes = (id); }")
            ->propertyList()));
    auto group = make<MWModelGroup>();
    // Both models join one group before the relationship is set up, because it gives its
    // destination only by the name Ledger, an entity that is not in Employee's own model.
    group->addModel(schema.model);
    group->addModel(remoteModel);
    Ref<BXObject> plist = BXStr("{name = ledger; destination = Ledger; joins = ({sourceAttribute = id; "
                                "destinationAttribute = id; }); }")
                              ->propertyList();
    auto ledger = make<MWRelationship>();
    ledger->initWithPropertyList(BXCast<BXDictionary>(plist), employee);
    ledger->awakeWithPropertyList(BXCast<BXDictionary>(plist));
    // Makes sure the destination was found, so that the failure expected below comes from the two
    // models and not from an unresolved name.
    ASSERT_TRUE(ledger->destinationEntity());
    EXPECT_EQ(raised([&] {
                  schema.expression->prepareConstraintStatementForRelationship(ledger, BXArray::arrayWithStrings({"ID"}),
                                                                               BXArray::arrayWithStrings({"ID"}));
              }),
              "BXInvalidArgumentException: *** prepareConstraintStatementForRelationship:sourceColumns:destinationColumns: unable to create a "
              "constraint for relationship \"ledger\" of entity \"Employee\" because the source and destination "
              "entities reside in different databases");
    // Undoes the two additions in reverse order, so neither model is still in the group when the
    // locals are destroyed.
    group->removeModel(remoteModel);
    group->removeModel(schema.model);
}

}  // namespace

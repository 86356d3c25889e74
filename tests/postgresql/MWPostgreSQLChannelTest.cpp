// MWPostgreSQLChannelTest.cpp - the PostgreSQL adaptor against the throwaway server: values
// without loss, transactions and savepoints, batches through the pipeline with their failure
// report, keys from sequences, the catalogue, orderings and statements.
#include "MWPostgreSQLFixture.h"

#include "adaptor/MWAdaptorOperation.h"
#include "plinth/Plinth.h"

#include <set>

namespace {

Ref<MWQualifier> whereKey(std::string_view key, long long value) {
    return MWKeyValueQualifier::qualifierWithKey(key, MWSelectorForQualifierOperator(MWQualifierOperatorKind::Equal),
                                                 BXNumber::numberWithLongLong(value));
}

Ref<BXMutableDictionary> employeeRow(long long id, std::string_view firstName) {
    auto row = make<BXMutableDictionary>();
    row->setObject(BXNumber::numberWithInt(static_cast<int>(id)), "id");
    row->setObject(BXStr(firstName), "firstName");
    row->setObject(BXStr("Lovelace"), "lastName");
    return row;
}

std::vector<Ref<BXMutableDictionary>> fetchAll(Session& on, MWEntity* entity, MWQualifier* qualifier = nullptr,
                                               BXArray* orderings = nullptr) {
    std::vector<Ref<BXMutableDictionary>> rows;
    for (BXMutableDictionary* row : BXEach<BXMutableDictionary>(on.channel->fetchRows(entity, qualifier, orderings)))
        rows.emplace_back(row);
    return rows;
}

Ref<MWAdaptorOperation> operation(MWEntity* entity, MWAdaptorOperator op, BXDictionary* values, MWQualifier* qualifier) {
    auto result = make<MWAdaptorOperation>();
    result->initWithEntity(entity);
    result->setAdaptorOperator(op);
    result->setChangedValues(values);
    result->setQualifier(qualifier);
    return result;
}

}  // namespace

// What goes in comes back equal: text beyond Latin-1, exact decimals, instants to the
// microsecond shown in the attribute's zone, every byte value, doubles, and NULL; each row is a
// known-key dictionary of the entity's layout.
TEST_F(PostgreSQLTest, ValuesRoundTripWithoutLoss) {
    auto on = session();
    createTables(*on);
    MWEntity* employee = entity("Employee");
    auto zone = BXTimeZone::timeZoneWithName("Europe/Berlin");
    employee->attributeNamed("hireDate")->setServerTimeZone(zone);
    auto hired = make<BXCalendarDate>();
    hired->initWithMicrosecondsSinceReferenceDate(757382400123456LL);
    hired->setTimeZone(zone);
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);

    Ref<BXMutableDictionary> full = employeeRow(1, "Zoë 🐘 “Ελένη”");
    full->setObject(BXDecimalNumber::decimalNumberWithString("12345678.91"), "salary");
    full->setObject(hired, "hireDate");
    full->setObject(BXData::dataWithBytes(bytes.data(), bytes.size()), "photo");
    full->setObject(BXNumber::numberWithDouble(0.1 + 0.2), "rating");
    Ref<BXMutableDictionary> sparse = employeeRow(2, "it's \"quoted\" \\ text");
    for (std::string_view key : {"salary", "hireDate", "photo", "rating", "departmentID"})
        sparse->setObject(MWNull::null(), key);
    on->channel->insertRow(full, employee);
    on->channel->insertRow(sparse, employee);

    auto rows = fetchAll(*on, employee, nullptr,
                         BXArray::arrayWithObject(MWSortOrdering::sortOrderingWithKey(
                             "id", BXSelectorFromString("compareAscending:"))));
    ASSERT_EQ(rows.size(), 2u);
    for (std::string_view key : {"firstName", "salary", "photo", "rating", "lastName"})
        EXPECT_TRUE(rows[0]->objectForKey(key)->isEqual(full->objectForKey(key))) << key;
    auto date = BXCast<BXCalendarDate>(rows[0]->objectForKey("hireDate"));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->microsecondsSinceReferenceDate(), hired->microsecondsSinceReferenceDate());
    EXPECT_TRUE(date->timeZone()->isEqual(zone.get()));
    EXPECT_TRUE(rows[1]->objectForKey("firstName")->isEqual(sparse->objectForKey("firstName")));
    for (std::string_view key : {"salary", "hireDate", "photo", "rating", "departmentID"})
        EXPECT_TRUE(MWIsNull(rows[1]->objectForKey(key))) << key;
    EXPECT_EQ(rows[0]->className(), "_MWMutableKnownKeyDictionary");
}

// The outermost transaction is real and inner ones are savepoints: rolling back the inner one
// keeps what the outer one did; rolling back the outer one leaves nothing.
TEST_F(PostgreSQLTest, TransactionsNestThroughSavepoints) {
    auto on = session();
    createTables(*on);
    MWEntity* employee = entity("Employee");
    ASSERT_TRUE(on->context->canNestTransactions());
    on->context->beginTransaction();
    on->channel->insertRow(employeeRow(1, "Ada"), employee);
    on->context->beginTransaction();
    on->channel->insertRow(employeeRow(2, "Blaise"), employee);
    EXPECT_EQ(on->context->transactionNestingLevel(), 2u);
    on->context->rollbackTransaction();
    on->context->commitTransaction();
    auto rows = fetchAll(*on, employee);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->objectForKey("firstName")->description()->utf8(), "Ada");

    on->context->beginTransaction();
    on->channel->insertRow(employeeRow(3, "Edsger"), employee);
    on->context->rollbackTransaction();
    EXPECT_EQ(fetchAll(*on, employee).size(), 1u);
    EXPECT_EQ(on->context->transactionNestingLevel(), 0u);
}

// Updates and deletes answer the rows they changed; the single-row forms raise an
// optimistic-locking failure when no row matched.
TEST_F(PostgreSQLTest, UpdatesAndDeletesCountRows) {
    auto on = session();
    createTables(*on);
    MWEntity* employee = entity("Employee");
    for (int id = 1; id <= 3; ++id) on->channel->insertRow(employeeRow(id, "Grace"), employee);
    auto values = make<BXMutableDictionary>();
    values->setObject(BXStr("Hopper"), "lastName");
    Ref<MWQualifier> graces = MWQualifier::qualifierWithQualifierFormat("firstName = 'Grace'");
    EXPECT_EQ(on->channel->updateValuesInRowsDescribedByQualifier(values, graces, employee), 3u);
    EXPECT_EQ(on->channel->deleteRowsDescribedByQualifier(whereKey("id", 2), employee), 1u);
    Raised missing = raisedBy([&] { on->channel->updateValuesInRowDescribedByQualifier(values, whereKey("id", 2), employee); });
    EXPECT_EQ(missing.info(MWAdaptorFailureKey->view()), MWAdaptorOptimisticLockingFailure->view());
    EXPECT_EQ(fetchAll(*on, employee, MWQualifier::qualifierWithQualifierFormat("lastName = 'Hopper'")).size(), 2u);
}

// A batch runs through the pipeline: all its rows arrive, and when one fails the report names
// that operation with the server's SQLSTATE; the operations after it are not performed.
TEST_F(PostgreSQLTest, BatchesReportTheOperationThatFailed) {
    auto on = session();
    createTables(*on);
    MWEntity* employee = entity("Employee");
    auto batch = BXMutableArray::array();
    for (int id = 1; id <= 200; ++id)
        batch->addObject(operation(employee, MWAdaptorInsertOperator, employeeRow(id, "Ken"), nullptr));
    auto values = make<BXMutableDictionary>();
    values->setObject(BXStr("Thompson"), "lastName");
    batch->addObject(operation(employee, MWAdaptorUpdateOperator, values, whereKey("id", 7)));
    batch->addObject(operation(employee, MWAdaptorDeleteOperator, nullptr, whereKey("id", 8)));
    on->channel->performAdaptorOperations(batch);
    on->context->commitTransaction();
    EXPECT_EQ(fetchAll(*on, employee).size(), 199u);
    EXPECT_EQ(fetchAll(*on, employee, MWQualifier::qualifierWithQualifierFormat("lastName = 'Thompson'")).size(), 1u);

    // A pipelined batch begun with no transaction open runs in one, which a rollback undoes.
    ASSERT_EQ(on->context->transactionNestingLevel(), 0u);
    on->channel->performAdaptorOperations(BXArray::arrayWithObjects(
        {operation(employee, MWAdaptorInsertOperator, employeeRow(500, "Ada"), nullptr).get(),
         operation(employee, MWAdaptorUpdateOperator, values, whereKey("id", 9)).get(),
         operation(employee, MWAdaptorDeleteOperator, nullptr, whereKey("id", 10)).get()}));
    EXPECT_EQ(on->context->transactionNestingLevel(), 1u);
    on->context->rollbackTransaction();
    EXPECT_EQ(fetchAll(*on, employee).size(), 199u);
    EXPECT_EQ(fetchAll(*on, employee, MWQualifier::qualifierWithQualifierFormat("lastName = 'Thompson'")).size(), 1u);

    // The same key twice, the second time in a later part of the pipeline: that insert fails,
    // and the one after it is never performed.
    auto failing = BXMutableArray::array();
    for (int id = 1000; id < 2200; ++id)
        failing->addObject(operation(employee, MWAdaptorInsertOperator, employeeRow(id == 2100 ? 1005 : id, "Alan"), nullptr));
    auto duplicate = static_cast<MWAdaptorOperation*>(failing->objectAtIndex(1100));
    Raised failure = raisedBy([&] { on->channel->performAdaptorOperations(failing); });
    EXPECT_EQ(failure.name, MWGeneralAdaptorException->view());
    EXPECT_EQ(failure.info("PostgreSQLSQLState"), "23505");
    EXPECT_NE(failure.reason.find("duplicate key"), std::string::npos) << failure.reason;
    ASSERT_TRUE(failure.userInfo);
    EXPECT_EQ(failure.userInfo->objectForKey(MWFailedAdaptorOperationKey->view()), duplicate);
    EXPECT_FALSE(static_cast<MWAdaptorOperation*>(failing->objectAtIndex(1099))->exception());
    EXPECT_TRUE(duplicate->exception());
    EXPECT_FALSE(static_cast<MWAdaptorOperation*>(failing->objectAtIndex(1101))->exception());
    on->context->rollbackTransaction();

    // An update that matches no row fails as an optimistic-locking failure inside a batch too.
    Ref<MWAdaptorOperation> stale = operation(employee, MWAdaptorUpdateOperator, values, whereKey("id", 8));
    Raised lockFailure = raisedBy([&] {
        on->channel->performAdaptorOperations(BXArray::arrayWithObjects(
            {operation(employee, MWAdaptorInsertOperator, employeeRow(600, "Ada"), nullptr).get(), stale.get()}));
    });
    EXPECT_EQ(lockFailure.info(MWAdaptorFailureKey->view()), MWAdaptorOptimisticLockingFailure->view());
    EXPECT_EQ(lockFailure.userInfo->objectForKey(MWFailedAdaptorOperationKey->view()), stale.get());
    on->context->rollbackTransaction();
}

// Keys come from the root entity's sequence, in blocks: never twice, also across connections.
TEST_F(PostgreSQLTest, KeysComeFromSequencesInBlocks) {
    auto one = session();
    auto two = session();
    createTables(*one);
    std::set<long long> keys;
    for (int i = 0; i < 40; ++i)
        for (Session* on : {one.get(), two.get()}) {
            Ref<BXDictionary> key = on->channel->primaryKeyForNewRowWithEntity(entity("Employee"));
            ASSERT_TRUE(key);
            keys.insert(BXCast<BXNumber>(key->objectForKey("id"))->longLongValue());
        }
    EXPECT_EQ(keys.size(), 80u);
    EXPECT_GE(*keys.begin(), 1);

    // Blocks grow to 1,024 keys and no further: the sequence never runs more than that ahead.
    auto three = session();
    long long previous = 0;
    for (int i = 0; i < 2100; ++i) {
        long long key = BXCast<BXNumber>(three->channel->primaryKeyForNewRowWithEntity(entity("Employee"))->objectForKey("id"))
                            ->longLongValue();
        EXPECT_GT(key, previous);
        previous = key;
        if (i % 100 != 99) continue;
        auto sequence = admin->rows("SELECT last_value FROM " + schema + ".employee_seq");
        long long last = BXCast<BXNumber>(sequence[0]->objectForKey("last_value"))->longLongValue();
        EXPECT_LT(last - key, 1024) << "after " << i + 1 << " keys";
    }
}

// The catalogue describes the tables schema generation made: columns, types, widths,
// precisions, nullability and the primary key.
TEST_F(PostgreSQLTest, CatalogueDescribesTheTables) {
    auto on = session();
    createTables(*on);
    Ref<BXArray> names = on->channel->describeTableNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(names->description()->utf8(), BXArray::arrayWithStrings({"department", "employee"})->description()->utf8());
    Ref<MWModel> described = on->channel->describeModelWithTableNames(BXArray::arrayWithStrings({"employee"}));
    ASSERT_TRUE(described);
    MWEntity* employee = described->entityNamed("Employee");
    ASSERT_TRUE(employee);
    MWAttribute* salary = employee->attributeNamed("salary");
    ASSERT_TRUE(salary);
    EXPECT_EQ(salary->valueClassName()->utf8(), "BXDecimalNumber");
    EXPECT_EQ(salary->precision(), 10u);
    EXPECT_EQ(salary->scale(), 2);
    MWAttribute* firstName = employee->attributeNamed("firstName");
    ASSERT_TRUE(firstName);
    EXPECT_EQ(firstName->width(), 30u);
    EXPECT_FALSE(firstName->allowsNull());
    EXPECT_EQ(employee->attributeNamed("hireDate")->externalType()->utf8(), "timestamptz");
    Ref<BXArray> key = employee->primaryKeyAttributes();
    ASSERT_TRUE(key);
    ASSERT_EQ(key->count(), 1u);
    EXPECT_EQ(static_cast<MWAttribute*>(key->objectAtIndex(0))->columnName()->utf8(), "emp_id");
    EXPECT_TRUE(raisedBy([&] { on->channel->describeModelWithTableNames(BXArray::arrayWithStrings({"nothing"})); })
                    .reason.find("\"nothing\"") != std::string::npos);
}

// Ascending orderings put NULL first and descending ones last, as in memory, also ignoring case;
// a case-insensitive match compares upper-cased text.
TEST_F(PostgreSQLTest, OrderingsSortNullsAsInMemory) {
    auto on = session();
    MWEntity* employee = entity("Employee");
    employee->attributeNamed("lastName")->setAllowsNull(true);
    createTables(*on);
    const char* salaries[] = {"300.00", nullptr, "100.50"};
    const char* lastNames[] = {"b", "A", nullptr};
    for (int id = 1; id <= 3; ++id) {
        Ref<BXMutableDictionary> row = employeeRow(id, id == 2 ? "ada" : "Alan");
        row->setObject(salaries[id - 1] ? Ref<BXObject>(BXDecimalNumber::decimalNumberWithString(salaries[id - 1]))
                                        : Ref<BXObject>(MWNull::null()),
                       "salary");
        row->setObject(lastNames[id - 1] ? Ref<BXObject>(BXStr(lastNames[id - 1])) : Ref<BXObject>(MWNull::null()),
                       "lastName");
        on->channel->insertRow(row, employee);
    }
    struct Case {
        const char* key;
        const char* selector;
        std::vector<long long> ids;
    } cases[] = {{"salary", "compareAscending:", {2, 3, 1}},
                 {"salary", "compareDescending:", {1, 3, 2}},
                 {"lastName", "compareCaseInsensitiveAscending:", {3, 2, 1}},
                 {"lastName", "compareCaseInsensitiveDescending:", {1, 2, 3}}};
    for (const Case& c : cases) {
        Ref<BXArray> orderings =
            BXArray::arrayWithObject(MWSortOrdering::sortOrderingWithKey(c.key, BXSelectorFromString(c.selector)));
        auto rows = fetchAll(*on, employee, nullptr, orderings);
        std::vector<long long> ids;
        for (auto& row : rows) ids.push_back(BXCast<BXNumber>(row->objectForKey("id"))->longLongValue());
        EXPECT_EQ(ids, c.ids) << c.key << " " << c.selector;
    }
    Ref<MWQualifier> like = MWQualifier::qualifierWithQualifierFormat("firstName caseInsensitiveLike 'A*'");
    EXPECT_EQ(fetchAll(*on, employee, like).size(), 3u);
}

// The statements PostgreSQL needs: numbered parameters, FOR UPDATE at the end of a locking
// select, NULLS FIRST, and schema statements that tolerate what is missing.
TEST_F(PostgreSQLTest, ExpressionClassWritesPostgreSQL) {
    auto on = session();
    BXClass* expressionClass = on->adaptor->expressionClass();
    ASSERT_EQ(expressionClass->name(), "MWPostgreSQLExpression");
    MWEntity* employee = entity("Employee");
    Ref<MWSQLExpression> select = MWSQLExpression::selectStatementForAttributes(
        employee->attributesToFetch(), true,
        MWFetchSpecification::fetchSpecificationWithEntityName(
            "Employee", whereKey("id", 4),
            BXArray::arrayWithObject(MWSortOrdering::sortOrderingWithKey("lastName", BXSelectorFromString("compareAscending:")))),
        employee, expressionClass);
    std::string text = select->statement()->utf8();
    EXPECT_NE(text.find("t0.EMP_ID = $1"), std::string::npos) << text;
    EXPECT_NE(text.find("t0.LAST_NAME asc NULLS FIRST  FOR UPDATE"), std::string::npos) << text;
    Ref<BXString> script = MWSQLExpression::expressionOfClass(expressionClass)
                               ->schemaCreationScriptForEntities(model->entities(), nullptr);
    for (std::string_view expected : {"DROP TABLE IF EXISTS EMPLOYEE CASCADE", "DROP SEQUENCE IF EXISTS EMPLOYEE_SEQ",
                                      "CREATE SEQUENCE EMPLOYEE_SEQ", "SALARY numeric(10,2)", "PHOTO bytea",
                                      "ALTER TABLE EMPLOYEE ADD PRIMARY KEY (EMP_ID)"})
        EXPECT_NE(script->view().find(expected), std::string_view::npos) << expected << " in\n" << script->utf8();
    // Run twice: the drops tolerate a schema that is there or not.
    createTables(*on);
    createTables(*on);
}

// A statement the server refuses raises with its message, its detail and SQLSTATE.
TEST_F(PostgreSQLTest, ServerErrorsCarryMessageAndSQLState) {
    auto on = session();
    Raised failure = raisedBy([&] { on->run("SELEKT 1"); });
    EXPECT_EQ(failure.name, MWGeneralAdaptorException->view());
    EXPECT_EQ(failure.info("PostgreSQLSQLState"), "42601");
    EXPECT_NE(failure.reason.find("syntax error"), std::string::npos) << failure.reason;
    EXPECT_NE(failure.reason.find("SQLSTATE 42601"), std::string::npos) << failure.reason;
    EXPECT_EQ(failure.info("PostgreSQLStatement"), "SELEKT 1");
    Raised detailed =
        raisedBy([&] { on->run("DO $$ BEGIN RAISE EXCEPTION 'refused' USING DETAIL = 'the reason why'; END $$"); });
    EXPECT_NE(detailed.reason.find("refused (the reason why)"), std::string::npos) << detailed.reason;
}

// Each raw query's rows are keyed and read by its own columns, even when the query before had as
// many columns.
TEST_F(PostgreSQLTest, RawQueriesDescribeTheirOwnResults) {
    auto on = session();
    ASSERT_EQ(on->rows("SELECT 1 AS number").size(), 1u);
    auto rows = on->rows("SELECT 'text' AS word");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->objectForKey("word")->description()->utf8(), "text");
    EXPECT_FALSE(rows[0]->objectForKey("number"));
}

// PostgreSQL text cannot hold a NUL: an insert, an update and a qualifier with such text are
// refused, naming the attribute, and the rows stay as they were.
TEST_F(PostgreSQLTest, TextWithANulIsRefusedOnEveryWritePath) {
    auto on = session();
    createTables(*on);
    MWEntity* employee = entity("Employee");
    on->channel->insertRow(employeeRow(1, "a"), employee);
    const std::string withNul("a\0b", 3);
    auto values = make<BXMutableDictionary>();
    values->setObject(BXStr(withNul), "firstName");
    Ref<MWQualifier> nulName = MWKeyValueQualifier::qualifierWithKey(
        "firstName", MWSelectorForQualifierOperator(MWQualifierOperatorKind::Equal), BXStr(withNul));
    struct Case {
        const char* path;
        std::function<void()> write;
    } cases[] = {
        {"insert", [&] { on->channel->insertRow(employeeRow(2, withNul), employee); }},
        {"update", [&] { on->channel->updateValuesInRowsDescribedByQualifier(values, whereKey("id", 1), employee); }},
        {"qualifier", [&] { fetchAll(*on, employee, nulName); }},
    };
    for (const Case& c : cases) {
        Raised refused = raisedBy(c.write);
        EXPECT_NE(refused.reason.find("NUL"), std::string::npos) << c.path << ": " << refused.reason;
        EXPECT_NE(refused.reason.find("attribute \"firstName\" of entity \"Employee\""), std::string::npos)
            << c.path << ": " << refused.reason;
    }
    auto rows = fetchAll(*on, employee);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->objectForKey("firstName")->description()->utf8(), "a");
}

// Type names in upper case, as models often write them, keep their width, precision and scale,
// so a decimal comes back with the scale of its column.
TEST_F(PostgreSQLTest, UpperCaseTypesKeepWidthPrecisionAndScale) {
    auto on = session();
    MWEntity* employee = entity("Employee");
    MWAttribute* firstName = employee->attributeNamed("firstName");
    firstName->setExternalType(BXStr("VARCHAR"));
    firstName->setWidth(60);
    MWAttribute* salary = employee->attributeNamed("salary");
    salary->setExternalType(BXStr("NUMERIC"));
    salary->setPrecision(12);
    salary->setScale(3);
    createTables(*on);
    Ref<BXMutableDictionary> row = employeeRow(1, "Ada");
    row->setObject(BXDecimalNumber::decimalNumberWithString("1.5"), "salary");
    on->channel->insertRow(row, employee);
    auto rows = fetchAll(*on, employee);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->objectForKey("salary")->description()->utf8(), "1.500");
    Ref<MWModel> described = on->channel->describeModelWithTableNames(BXArray::arrayWithStrings({"employee"}));
    MWEntity* table = described->entityNamed("Employee");
    EXPECT_EQ(table->attributeNamed("firstName")->width(), 60u);
    EXPECT_EQ(table->attributeNamed("salary")->precision(), 12u);
    EXPECT_EQ(table->attributeNamed("salary")->scale(), 3);
}

// An instant survives both date column kinds in any server time zone: timestamptz keeps the
// instant, timestamp the wall clock of the attribute's zone, read back in that zone. Dates before
// 1970 and 2001 with fractions of a second come back to the microsecond, and a qualifier finds
// them bound and as literals.
TEST_F(PostgreSQLTest, DatesSurviveEveryColumnKindAndZone) {
    MWEntity* employee = entity("Employee");
    MWAttribute* hireDate = employee->attributeNamed("hireDate");
    Ref<BXTimeZone> utc = BXTimeZone::timeZoneForSecondsFromGMT(0);
    const char* instants[] = {"1969-07-20 20:17:40.123456", "1999-12-31 23:59:59.5", "2024-07-01 12:00:00.000001"};
    bool bindVariables = MWSQLExpression::useBindVariables();
    for (const char* columnType : {"timestamptz", "timestamp"})
        for (const char* zoneName : {"America/New_York", "Asia/Kolkata"}) {
            std::string label = std::string(columnType) + " in " + zoneName;
            hireDate->setExternalType(BXStr(columnType));
            hireDate->setServerTimeZone(BXTimeZone::timeZoneWithName(zoneName));
            auto on = session();  // a connection of its own: its prepared selects know the old table
            createTables(*on);
            for (int id = 0; id < 3; ++id) {
                Ref<BXMutableDictionary> row = employeeRow(id, "Ada");
                row->setObject(BXDate::dateWithTimestampString(instants[id], utc), "hireDate");
                on->channel->insertRow(row, employee);
            }
            for (int id = 0; id < 3; ++id) {
                Ref<BXDate> instant = BXDate::dateWithTimestampString(instants[id], utc);
                auto rows = fetchAll(*on, employee, whereKey("id", id));
                ASSERT_EQ(rows.size(), 1u) << label;
                auto date = BXCast<BXDate>(rows[0]->objectForKey("hireDate"));
                ASSERT_TRUE(date) << label;
                EXPECT_EQ(date->microsecondsSinceReferenceDate(), instant->microsecondsSinceReferenceDate())
                    << label << ": " << instants[id];
                Ref<MWQualifier> equal = MWKeyValueQualifier::qualifierWithKey(
                    "hireDate", MWSelectorForQualifierOperator(MWQualifierOperatorKind::Equal), instant);
                for (bool bound : {true, false}) {
                    MWSQLExpression::setUseBindVariables(bound);
                    EXPECT_EQ(fetchAll(*on, employee, equal).size(), 1u)
                        << label << ": " << instants[id] << (bound ? " bound" : " as a literal");
                }
                MWSQLExpression::setUseBindVariables(bindVariables);
            }
        }
}

// A number in a qualifier compares by value whatever the column's type: a fraction or a value
// beyond the column's range against an integer column matches what it should, as in memory. A
// number written into an integer column that cannot hold it is refused, not rounded.
TEST_F(PostgreSQLTest, NumbersInQualifiersCompareByValue) {
    auto on = session();
    createTables(*on);
    MWEntity* employee = entity("Employee");
    for (int id = 1; id <= 3; ++id) {
        Ref<BXMutableDictionary> row = employeeRow(id, "Ada");
        row->setObject(BXDecimalNumber::decimalNumberWithString(std::to_string(id * 100) + ".50"), "salary");
        row->setObject(BXNumber::numberWithDouble(id * 0.5), "rating");
        on->channel->insertRow(row, employee);
    }
    auto compare = [](std::string_view key, MWQualifierOperatorKind kind, Ref<BXObject> value) {
        return MWKeyValueQualifier::qualifierWithKey(key, MWSelectorForQualifierOperator(kind), value);
    };
    using K = MWQualifierOperatorKind;
    struct Case {
        const char* label;
        Ref<MWQualifier> qualifier;
        size_t rows;
    } cases[] = {
        {"id = 1.5", compare("id", K::Equal, BXNumber::numberWithDouble(1.5)), 0},
        {"id < 2.5", compare("id", K::LessThan, BXNumber::numberWithDouble(2.5)), 2},
        {"id = 2.0", compare("id", K::Equal, BXNumber::numberWithDouble(2.0)), 1},
        {"id > decimal 1.5", compare("id", K::GreaterThan, BXDecimalNumber::decimalNumberWithString("1.5")), 2},
        {"id < 2^40", compare("id", K::LessThan, BXNumber::numberWithLongLong(1LL << 40)), 3},
        {"id = 2^64 - 1", compare("id", K::Equal, BXNumber::numberWithUnsignedLongLong(~0ULL)), 0},
        {"salary > 200", compare("salary", K::GreaterThan, BXNumber::numberWithInt(200)), 2},
        {"rating = decimal 1.5", compare("rating", K::Equal, BXDecimalNumber::decimalNumberWithString("1.5")), 1},
    };
    for (const Case& c : cases) {
        size_t found = 0;
        Raised raised = raisedBy([&] { found = fetchAll(*on, employee, c.qualifier).size(); });
        EXPECT_EQ(raised.reason, "") << c.label;
        EXPECT_EQ(found, c.rows) << c.label;
    }
    Ref<BXMutableDictionary> fraction = employeeRow(4, "Ada");
    fraction->setObject(BXNumber::numberWithDouble(4.5), "id");
    EXPECT_EQ(raisedBy([&] { on->channel->insertRow(fraction, employee); }).info("PostgreSQLSQLState"), "22P02");
}

// MWPostgreSQLServerTest.cpp - what only a server shows: two connections and a row lock, a
// serialization failure, a stored function with a return value and an output argument, a lost
// connection, and passwords that never show.
#include "MWPostgreSQLFixture.h"

#include "plinth/Plinth.h"

namespace {

Ref<MWFetchSpecification> departmentWithKey(long long id) {
    return MWFetchSpecification::fetchSpecificationWithEntityName(
        "Department", MWKeyValueQualifier::qualifierWithKey("id", MWSelectorForQualifierOperator(MWQualifierOperatorKind::Equal),
                                                            BXNumber::numberWithLongLong(id)));
}

void insertDepartment(Session& on, MWEntity* department, int id) {
    auto row = make<BXMutableDictionary>();
    row->setObject(BXNumber::numberWithInt(id), "id");
    row->setObject(BXStr("Research"), "name");
    on.channel->insertRow(row, department);
}

// Selects the row with a lock and fetches it through.
void lockRow(Session& on, MWEntity* department, long long id) {
    on.channel->selectAttributes(department->attributesToFetch(), departmentWithKey(id), true, department);
    while (on.channel->fetchRowWithZone()) {
    }
}

}  // namespace

using PostgreSQLServerTest = PostgreSQLTest;

// A row locked by one connection blocks another's lock until the first commits: the second,
// with a lock timeout instead of waiting, fails with the server's lock_not_available.
TEST_F(PostgreSQLServerTest, RowLockBlocksOtherConnectionUntilCommit) {
    auto first = session();
    auto second = session();
    createTables(*first);
    MWEntity* department = entity("Department");
    insertDepartment(*first, department, 1);

    first->context->beginTransaction();
    lockRow(*first, department, 1);
    second->context->beginTransaction();
    second->run("SET LOCAL lock_timeout = '20ms'");
    Raised blocked = raisedBy([&] { lockRow(*second, department, 1); });
    EXPECT_EQ(blocked.info("PostgreSQLSQLState"), "55P03") << blocked.reason;
    second->context->rollbackTransaction();

    first->context->commitTransaction();
    second->context->beginTransaction();
    second->run("SET LOCAL lock_timeout = '20ms'");
    EXPECT_EQ(raisedBy([&] { lockRow(*second, department, 1); }).name, "");
    second->context->commitTransaction();
}

// Two repeatable-read transactions change the same row: the later one is told it is a
// serialization failure, and may retry.
TEST_F(PostgreSQLServerTest, SerializationFailureSaysSo) {
    auto first = session();
    auto second = session();
    createTables(*first);
    MWEntity* department = entity("Department");
    insertDepartment(*first, department, 1);
    auto values = make<BXMutableDictionary>();
    values->setObject(BXStr("Sales"), "name");
    Ref<MWQualifier> key = departmentWithKey(1)->qualifier();

    first->context->beginTransaction();
    first->run("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    lockRow(*first, department, 2);  // takes the snapshot
    second->channel->updateValuesInRowDescribedByQualifier(values, key, department);
    Raised failure = raisedBy([&] { first->channel->updateValuesInRowDescribedByQualifier(values, key, department); });
    EXPECT_EQ(failure.info("PostgreSQLSQLState"), "40001");
    EXPECT_EQ(failure.reason.rfind("serialization failure: ", 0), 0u) << failure.reason;
    first->context->rollbackTransaction();
}

// A function with an input argument, an in-out argument and a result column that no argument
// names: the output argument and the return value come back by name.
TEST_F(PostgreSQLServerTest, StoredFunctionAnswersReturnAndOutputValues) {
    auto on = session();
    on->run("CREATE FUNCTION raise_salary(salary numeric, INOUT bonus numeric, OUT raised numeric) "
            "LANGUAGE sql AS 'SELECT bonus * 2, salary + bonus'");
    Ref<BXArray> names = on->channel->describeStoredProcedureNames();
    ASSERT_TRUE(names);
    EXPECT_TRUE(names->containsObject(BXStr("raise_salary")));
    on->channel->addStoredProceduresNamed(names, model);
    MWStoredProcedure* procedure = model->storedProcedureNamed(BXStr("raiseSalary"));
    ASSERT_TRUE(procedure);
    // The model says what the function's unnamed result is: the return value.
    MWAttribute* raised = nullptr;
    for (MWAttribute* argument : BXEach<MWAttribute>(procedure->arguments()))
        if (argument->name()->view() == "raised") raised = argument;
    ASSERT_TRUE(raised);
    raised->setName(BXStr("returnValue"));
    raised->setColumnName(BXStr("returnValue"));
    raised->setParameterDirection(0);

    auto values = make<BXMutableDictionary>();
    values->setObject(BXDecimalNumber::decimalNumberWithString("1000.25"), "salary");
    values->setObject(BXDecimalNumber::decimalNumberWithString("10.5"), "bonus");
    on->channel->executeStoredProcedure(procedure, values);
    Ref<BXDictionary> returned = on->channel->returnValuesForLastStoredProcedureInvocation();
    ASSERT_TRUE(returned);
    EXPECT_EQ(returned->objectForKey("bonus")->description()->utf8(), "21.0");
    EXPECT_EQ(returned->objectForKey("returnValue")->description()->utf8(), "1010.75");
}

// When the server ends the connection, the channel is closed; opening it connects again.
TEST_F(PostgreSQLServerTest, LostConnectionClosesChannelAndReconnects) {
    auto on = session();
    auto rows = on->rows("SELECT pg_backend_pid() AS pid");
    ASSERT_EQ(rows.size(), 1u);
    std::string pid = rows[0]->objectForKey("pid")->description()->utf8();
    on->context->beginTransaction();
    admin->run("SELECT pg_terminate_backend(" + pid + ")");
    Raised lost = raisedBy([&] { on->run("SELECT 1"); });
    EXPECT_EQ(lost.name, MWGeneralAdaptorException->view());
    EXPECT_NE(lost.reason.find("lost"), std::string::npos) << lost.reason;
    EXPECT_FALSE(on->channel->isOpen());
    EXPECT_EQ(on->context->transactionNestingLevel(), 0u);
    on->channel->openChannel();
    EXPECT_TRUE(on->channel->isOpen());
    EXPECT_EQ(on->rows("SELECT 2 AS two").size(), 1u);
}

// A password given in the dictionary or the connection string logs in, and shows nowhere: not in
// the adaptor's description, a failure's reason or user info, nor the debug log, also when the
// connection string is one libpq cannot read.
TEST_F(PostgreSQLServerTest, PasswordsNeverShow) {
    std::string role = schema + "_login";
    std::string password = "pw-" + schema + "-secret";
    admin->run("DROP ROLE IF EXISTS " + role);
    admin->run("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'");
    std::vector<std::string> log;
    BXLogHandler previous = BXSetLogHandler([&](std::string_view line) { log.emplace_back(line); });
    bool previousDebug = MWAdaptorContext::debugEnabledDefault();
    MWAdaptorContext::setDebugEnabledDefault(true);

    auto withKey = serverDictionary();
    withKey->setObject(BXStr(role), "userName");
    withKey->setObject(BXStr(password), "password");
    auto inString = serverDictionary();
    inString->removeObjectForKey("userName");
    inString->setObject(BXStr("user=" + role + " password=" + password), "connectionString");
    std::vector<std::string> shown;
    for (BXDictionary* dictionary : {static_cast<BXDictionary*>(withKey), static_cast<BXDictionary*>(inString)}) {
        Ref<MWAdaptor> adaptor = adaptorFor(dictionary);
        Session on(adaptor);
        EXPECT_EQ(on.rows("SELECT current_user AS who")[0]->objectForKey("who")->description()->utf8(), role);
        shown.push_back(adaptor->description()->utf8());
    }
    auto wrong = serverDictionary();
    wrong->setObject(BXStr(role), "userName");
    wrong->setObject(BXStr(password + "-wrong"), "password");
    Raised refused = raisedBy([&] { adaptorFor(wrong)->assertConnectionDictionaryIsValid(); });
    EXPECT_NE(refused.reason.find("password authentication failed"), std::string::npos) << refused.reason;
    shown.push_back(refused.reason);
    shown.push_back(refused.userInfo ? refused.userInfo->description()->utf8() : "");
    // libpq quotes a connection string it cannot read, or the piece at fault.
    std::vector<std::string> malformed;
    for (std::string_view rest : {"@[::1/postgres", "@[::1]x/postgres", "%zz@localhost/postgres"})
        malformed.push_back("postgresql://" + role + ":" + password + std::string(rest));
    for (const std::string& uri : malformed) {
        auto unreadable = serverDictionary();
        unreadable->setObject(BXStr(uri), "connectionString");
        Raised failure = raisedBy([&] { adaptorFor(unreadable)->assertConnectionDictionaryIsValid(); });
        EXPECT_NE(failure.reason.find("connection string"), std::string::npos) << failure.reason;
        EXPECT_EQ(failure.reason.find(uri), std::string::npos) << failure.reason;
        shown.push_back(failure.reason);
        shown.push_back(failure.userInfo ? failure.userInfo->description()->utf8() : "");
    }

    MWAdaptorContext::setDebugEnabledDefault(previousDebug);
    BXSetLogHandler(previous);
    shown.insert(shown.end(), log.begin(), log.end());
    EXPECT_FALSE(log.empty());
    for (const std::string& text : shown) EXPECT_EQ(text.find(password), std::string::npos) << text;
    admin->run("DROP ROLE IF EXISTS " + role);
}

// The server decides how a transaction ends: a COMMIT it answers with a rollback (a statement in
// the transaction failed and the caller went on) raises and reports the rollback, and so does a
// COMMIT that fails (a deferred constraint here, as a serialization failure would); either way
// the nesting level is back at 0 and the next transaction works.
TEST_F(PostgreSQLServerTest, CommitFollowsWhatTheServerDid) {
    auto on = session();
    createTables(*on);
    MWEntity* department = entity("Department");
    on->run("CREATE TABLE badge (code integer UNIQUE DEFERRABLE INITIALLY DEFERRED)");
    int rollbacks = 0;
    Ref<BXObject> observer = BXNotificationCenter::defaultCenter()->addObserverForName(
        BXStr(MWAdaptorContextRollbackTransactionNotification->view()), on->context, [&](BXNotification*) { ++rollbacks; });

    struct Case {
        const char* name;
        std::function<void()> failInside;
        std::string reasonPart;
    } cases[] = {
        {"a failed statement caught",
         [&] { EXPECT_NE(raisedBy([&] { insertDepartment(*on, department, 1); }).name, ""); },
         "rolled back, not committed"},
        {"a deferred constraint", [&] { on->run("INSERT INTO badge VALUES (7), (7)"); }, "SQLSTATE 23505"},
    };
    for (const Case& c : cases) {
        rollbacks = 0;
        on->context->beginTransaction();
        insertDepartment(*on, department, 1);
        c.failInside();
        Raised commit = raisedBy([&] { on->context->commitTransaction(); });
        EXPECT_NE(commit.reason.find(c.reasonPart), std::string::npos) << c.name << ": " << commit.reason;
        EXPECT_EQ(on->context->transactionNestingLevel(), 0u) << c.name;
        EXPECT_EQ(rollbacks, 1) << c.name;
        EXPECT_EQ(on->rows("SELECT * FROM department").size(), 0u) << c.name;
    }
    on->context->beginTransaction();
    insertDepartment(*on, department, 2);
    on->context->commitTransaction();
    EXPECT_EQ(on->rows("SELECT * FROM department").size(), 1u);
    BXNotificationCenter::defaultCenter()->removeObserver(observer);
}

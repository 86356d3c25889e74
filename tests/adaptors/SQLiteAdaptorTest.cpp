// SQLiteAdaptorTest.cpp - the SQLite adaptor: the behaviour suite on a fresh database file, and
// what is SQLite's own: the bundle, the connection dictionary, files that are no database, a
// busy database, decimals beyond what a column keeps exactly.
#include "AdaptorSuite.h"

#include "adaptor/MWAdaptorException.h"
#include "plinth/BXScopeExit.h"
#include "sql/MWSQLExpression.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>

namespace {

Ref<BXDictionary> sqliteDatabase(const std::string& directory) {
    return BXDictionary::dictionaryWithPairs({{BXStr("databasePath"), BXStr(directory + "/staff.db")}});
}

// The `true` says that a date comes back in the zone it was written in, which the suite's date
// expectations depend on. dropDatabase is left out because the database is a file in the test's
// directory and goes when that is removed.
INSTANTIATE_TEST_SUITE_P(SQLite, AdaptorSuite, ::testing::Values(AdaptorUnderTest{"SQLite", sqliteDatabase, true}),
                         [](const auto&) { return std::string("SQLite"); });

using Settings = std::vector<std::pair<std::string_view, Ref<BXObject>>>;

// Faulty settings must pass through here without raising: the fault test calls this outside
// raisedBy and expects the complaint from assertConnectionDictionaryIsValid. When no adaptor is
// found by name the result is null, with no settings applied.
Ref<MWAdaptor> sqliteAdaptor(const Settings& settings) {
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithName(BXStr("SQLite"));
    auto dictionary = make<BXMutableDictionary>();
    for (const auto& [key, value] : settings) dictionary->setObject(value, key);
    if (adaptor) adaptor->setConnectionDictionary(dictionary);
    return adaptor;
}

// Each call makes a context of its own and so a separate connection, which the busy and journal
// mode tests need. The context is not returned; a test that needs it asks the channel for
// adaptorContext(). Some callers pass a temporary adaptor, so the channel has to work after the
// caller has let go of its reference.
Ref<MWAdaptorChannel> openChannel(MWAdaptor* adaptor) {
    Ref<MWAdaptorChannel> channel = adaptor->createAdaptorContext()->createAdaptorChannel();
    channel->openChannel();
    return channel;
}

TEST(SQLiteAdaptorTest, IsTheBundleOfTheAdaptorNameSQLite) {
    EXPECT_EQ(MWAdaptor::classNameForAdaptorNamed(BXStr("SQLite"))->utf8(), "MWSQLiteAdaptor");
    Ref<BXArray> available = MWAdaptor::availableAdaptorNames();
    EXPECT_TRUE(available->containsObject(BXStr("SQLite"))) << available->description()->utf8();
    Ref<BXDictionary> info = MWAdaptor::infoDictionaryForAdaptorNamed(BXStr("SQLite"));
    // ASSERT rather than EXPECT, since the next statement dereferences the dictionary.
    ASSERT_TRUE(info);
    // The version is held as a string in the info dictionary, hence the cast to BXString before
    // intValue() reads the number.
    EXPECT_EQ(BXCast<BXString>(info->objectForKey(std::string_view("MWAdaptorMajorVersion")))->intValue(), 2);
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithName(BXStr("SQLite"));
    ASSERT_TRUE(adaptor);
    EXPECT_EQ(std::string(adaptor->expressionClass()->name()), "MWSQLiteExpression");
}

// Only the dictionary is checked here; no channel is opened, so the path need not lead to a
// database.
TEST(SQLiteAdaptorTest, ConnectionDictionaryFaultsAreNamed) {
    struct Case {
        Settings settings;
        // A part of the expected text: some cases pin nearly the whole message, others just the
        // key that must be named.
        const char* fault;
    };
    Ref<BXString> path = BXStr("/tmp/x.db");
    const Case cases[] = {
        {{}, "\"databasePath\" of the connection dictionary of adaptor \"SQLite\" is missing"},
        {{{"databasePath", BXStr("")}}, "\"databasePath\""},
        {{{"databasePath", path}, {"readOnly", BXStr("maybe")}}, "\"readOnly\" of the connection dictionary of adaptor \"SQLite\" is maybe, not YES or NO"},
        {{{"databasePath", path}, {"busyTimeout", BXStr("-5")}}, "\"busyTimeout\""},
        {{{"databasePath", path}, {"busyTimeout", BXStr("soon")}}, "not a number of milliseconds"},
        {{{"databasePath", path}, {"journalMode", BXStr("FAST")}}, "\"journalMode\" of the connection dictionary of adaptor \"SQLite\" is FAST"},
    };
    for (const Case& c : cases) {
        Ref<MWAdaptor> adaptor = sqliteAdaptor(c.settings);
        ASSERT_TRUE(adaptor);
        std::string text = raisedBy([&] { adaptor->assertConnectionDictionaryIsValid(); });
        EXPECT_NE(text.find(c.fault), std::string::npos) << text;
    }
    // The accepted forms differ from the refused ones on purpose: busyTimeout is a number object
    // here and a string above, and the journal mode is in lower case.
    Ref<MWAdaptor> valid = sqliteAdaptor({{"databasePath", path}, {"readOnly", BXStr("YES")},
                                          {"busyTimeout", BXNumber::numberWithInt(10)}, {"journalMode", BXStr("wal")}});
    EXPECT_EQ(raisedBy([&] { valid->assertConnectionDictionaryIsValid(); }), "(nothing raised)");
}

TEST(SQLiteAdaptorTest, ARelativeDatabasePathIsTakenFromTheModelsDirectory) {
    TemporaryDirectory directory;
    // The model is loaded from a copy so that its directory is the temporary one. Loaded from the
    // fixtures, the relative path would lead into the source tree.
    std::filesystem::copy_file(adaptorFixturePath("Staff.mwmodel"), directory / "Staff.mwmodel");
    Ref<MWModel> model = MWModel::modelWithContentsOfFile(BXStr(directory / "Staff.mwmodel"));
    model->setConnectionDictionary(BXDictionary::dictionaryWithPairs({{BXStr("databasePath"), BXStr("data/staff.db")}}));
    // The subdirectory must exist before the channel opens: SQLite creates a missing database file
    // but not the directories above it.
    std::filesystem::create_directory(directory / "data");
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithModel(model);
    Ref<MWAdaptorChannel> channel = openChannel(adaptor);
    EXPECT_TRUE(std::filesystem::exists(directory / "data/staff.db"));
    channel->closeChannel();
}

TEST(SQLiteAdaptorTest, AFileThatIsNoDatabaseOrCannotBeOpenedIsNamed) {
    TemporaryDirectory directory;
    std::ofstream(directory / "notes.db") << "these are not the pages of a database, only some text that is long enough to read";
    // Two different failures: a file that exists but holds plain text, and a path whose parent
    // directories do not exist. SQLite does not read a file when it is merely opened, so for the
    // first the adaptor has to touch the content within openChannel for the error to appear there
    // and not at a later statement.
    for (std::string path : {directory / "notes.db", directory / "missing/dir/staff.db"}) {
        Ref<MWAdaptor> adaptor = sqliteAdaptor({{"databasePath", BXStr(path)}});
        std::string text = raisedBy([&] { openChannel(adaptor); });
        EXPECT_TRUE(text.starts_with("MWGeneralAdaptorException: ")) << text;
        EXPECT_NE(text.find("\"" + path + "\""), std::string::npos) << text;
    }
}

// Holder and waiter are two adaptors on one file, so the lock is contended between connections.
// The test relies on beginTransaction taking the write lock at once; if it were taken at the first
// write, the second begin would succeed and reach ADD_FAILURE.
TEST(SQLiteAdaptorTest, ABusyDatabaseIsRetriedForTheBusyTimeoutThenReported) {
    TemporaryDirectory directory;
    Ref<BXString> path = BXStr(directory / "busy.db");
    Ref<MWAdaptor> holder = sqliteAdaptor({{"databasePath", path}});
    Ref<MWAdaptor> waiter = sqliteAdaptor({{"databasePath", path}, {"busyTimeout", BXNumber::numberWithInt(150)}});
    Ref<MWAdaptorChannel> holding = openChannel(holder);
    Ref<MWAdaptorChannel> waiting = openChannel(waiter);
    holding->adaptorContext()->beginTransaction();
    // A steady clock, so that an adjustment of the system time during the wait cannot upset the
    // measured duration.
    auto start = std::chrono::steady_clock::now();
    try {
        waiting->adaptorContext()->beginTransaction();
        ADD_FAILURE() << "a second writer began while the first held the lock";
    } catch (const BXException& e) {
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
        EXPECT_TRUE(e.hasName(MWGeneralAdaptorException));
        EXPECT_NE(e.reason()->view().find("busy timeout of 150 ms"), std::string_view::npos) << e.reason()->utf8();
        ASSERT_TRUE(e.userInfo());
        // SQLite's extended result codes keep the primary code in their low byte, so the mask
        // accepts any variant of SQLITE_BUSY, which is 5. The extended code 261, for example,
        // gives 261 & 0xff = 5.
        EXPECT_EQ(BXCast<BXNumber>(e.userInfo()->objectForKey(std::string_view("SQLiteErrorCode")))->intValue() & 0xff, 5);
    }
    holding->adaptorContext()->commitTransaction();
    waiting->adaptorContext()->beginTransaction();
    // Shows that the begin that failed was not counted: had it left a level behind, the nesting
    // level would now be 2.
    EXPECT_EQ(waiting->adaptorContext()->transactionNestingLevel(), 1u);
    waiting->adaptorContext()->commitTransaction();
}

TEST(SQLiteAdaptorTest, JournalModeAndReadOnlyAreAppliedAndTheLastChannelDisconnects) {
    TemporaryDirectory directory;
    Ref<BXString> path = BXStr(directory / "modes.db");
    Ref<MWAdaptorChannel> writer = openChannel(sqliteAdaptor({{"databasePath", path}, {"journalMode", BXStr("wal")}}));
    // The mode is asked of SQLite itself, so the test sees what took effect and not just what the
    // dictionary says.
    writer->evaluateExpression(MWSQLExpression::expressionForString(BXStr("PRAGMA journal_mode")));
    Ref<BXMutableDictionary> mode = writer->fetchRowWithZone();
    ASSERT_TRUE(mode);
    EXPECT_EQ(BXCast<BXString>(mode->objectForKey(std::string_view("journal_mode")))->utf8(), "wal");
    // One row was taken without reading on to the end, so the fetch is still open; it is ended
    // before the channel evaluates its next statement.
    writer->cancelFetch();
    // The table gives the log something to hold, and lets the reader's INSERT fail for being
    // read-only instead of for a missing table.
    writer->evaluateExpression(MWSQLExpression::expressionForString(BXStr("CREATE TABLE T (A INTEGER)")));
    Ref<MWAdaptorChannel> reader = openChannel(sqliteAdaptor({{"databasePath", path}, {"readOnly", BXStr("YES")}}));
    std::string text = raisedBy([&] { reader->evaluateExpression(MWSQLExpression::expressionForString(BXStr("INSERT INTO T VALUES (1)"))); });
    EXPECT_NE(text.find("readonly"), std::string::npos) << text;
    // The last channel of each context to close closes its connection: the last connection to
    // a database in WAL mode takes the log with it.
    EXPECT_TRUE(std::filesystem::exists(directory / "modes.db-wal"));
    // The reader closes first, leaving the writer as the last connection. In the other order the
    // log could remain, because a read-only connection cannot write it back into the database and
    // delete it.
    reader->closeChannel();
    writer->closeChannel();
    EXPECT_FALSE(std::filesystem::exists(directory / "modes.db-wal"));
}

// A fixture type of its own keeps the tests below to SQLite: written as TEST_P of AdaptorSuite
// they would belong to the shared suite. It adds nothing to what it inherits.
class SQLiteValueTest : public AdaptorSuite {};

// Parameterized tests run per instantiated suite name, so the instantiation of AdaptorSuite above
// does not cover the derived fixture.
INSTANTIATE_TEST_SUITE_P(SQLite, SQLiteValueTest, ::testing::Values(AdaptorUnderTest{"SQLite", sqliteDatabase, true}),
                         [](const auto&) { return std::string("SQLite"); });

TEST_P(SQLiteValueTest, DecimalsAreKeptExactlyOrRefused) {
    // With precision and scale at 0, the one attribute can be given whole numbers of 19 digits as
    // well as values with five decimals.
    employee->attributeNamed(BXStr("salary"))->setPrecision(0);
    employee->attributeNamed(BXStr("salary"))->setScale(0);
    struct Case {
        const char* salary;
        const char* refusal;  // none: kept exactly
    };
    // The cases sit on both sides of two limits. 1234567890.12345 has 10 + 5 = 15 significant
    // digits and is kept; one more digit before the point makes 16 and is refused. Whole numbers
    // are kept up to both ends of the 64-bit range. Beyond it, 9300000000000000000 still fits a
    // double, but 9223372036854775809 is 2^63 + 1, which needs 64 bits of precision where a double
    // has 53.
    const Case cases[] = {
        {"123456789012345678", nullptr},
        {"1234567890123456789", nullptr},
        {"9223372036854775807", nullptr},
        {"-9223372036854775808", nullptr},
        // Beyond the 64-bit integers a double holds this one exactly.
        {"9300000000000000000", nullptr},
        {"1234567890.12345", nullptr},
        {"12345678901.12345", "attribute \"salary\" of entity \"Employee\" has 16 significant digits"},
        {"9223372036854775809", "a whole number beyond the 64-bit integers SQLite keeps"},
        {"-9223372036854775809", "a whole number beyond the 64-bit integers SQLite keeps"},
    };
    std::vector<std::string> kept;
    long long id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.salary);
        std::string text = raisedBy([&] {
            // The id advances before the insert is tried, so a refused case leaves a gap; the ids
            // of the kept rows still ascend in the order of the cases.
            insert(employee, {{"id", BXNumber::numberWithLongLong(++id)}, {"name", BXStr("N")}, {"salary", BXDecimalNumber::decimalNumberWithString(c.salary)}});
        });
        // An unexpected refusal is not checked here. It shows in the last comparison, where the
        // value is in `kept` but missing from `read`; a refused value stored all the same shows
        // there as an extra one.
        if (c.refusal) EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
        else kept.push_back(c.salary);
    }
    std::vector<std::string> read;
    for (const auto& row : fetch(employee, nullptr, BXArray::arrayWithObject(MWSortOrdering::sortOrderingWithKey("id", BXSelectorFromString("compareAscending:")))))
        read.push_back(BXCast<BXNumber>(row->objectForKey(std::string_view("salary")))->stringValue()->utf8());
    EXPECT_EQ(read, kept);
}

// A whole number beyond the 64-bit integers in a qualifier is compared exactly or refused, the
// same at both ends: never taken for the integer at the end of the range.
TEST_P(SQLiteValueTest, WholeNumbersBeyondTheIntegersCompareAlikeAtBothEnds) {
    // Row 1 holds the smallest 64-bit integer and row 2 the largest.
    for (long long badge : {LLONG_MIN, LLONG_MAX})
        insert(employee, {{"id", BXNumber::numberWithLongLong(badge == LLONG_MIN ? 1 : 2)}, {"name", BXStr("N")}, {"badge", BXNumber::numberWithLongLong(badge)}});
    struct Case {
        const char* qualifier;
        std::vector<long long> expected;
        bool refused;
    };
    // 9223372036854775808 is one more than the largest integer, so "<" must find both rows; if it
    // were cut to 9223372036854775807, row 2 would be lost. The last case writes the lower end
    // with a decimal point: it equals the badge of row 1 exactly, so ">" leaves just row 2.
    const Case cases[] = {
        {"badge = -9223372036854775808", {1}, false},
        {"badge = 9223372036854775807", {2}, false},
        {"badge = -9223372036854775809", {}, true},
        {"badge = 9223372036854775809", {}, true},
        {"badge < 9223372036854775808", {1, 2}, false},
        {"badge > -9223372036854775808.0", {2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qualifier);
        std::vector<long long> found;
        // When the qualifier is refused the assignment does not happen, so `found` stays empty and
        // matches the empty expectation of that case.
        std::string text = raisedBy([&] { found = ids(employee, MWQualifier::qualifierWithQualifierFormat(c.qualifier)); });
        EXPECT_EQ(text.find("beyond the 64-bit integers") != std::string::npos, c.refused) << text;
        // No ordering is given to ids, so the rows may come in either order.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.expected);
    }
}

// SQLite rolls the whole transaction back when the database is full; the context must know, or
// the statements after the failure run in autocommit and are kept. A page limit stands in for a
// full disk.
TEST_P(SQLiteValueTest, ATransactionSQLiteRolledBackByItselfKeepsNothingOfWhatFollows) {
    auto pragma = [&](const std::string& text) {
        channel->evaluateExpression(MWSQLExpression::expressionForString(BXStr(text)));
        Ref<BXMutableDictionary> row = channel->fetchRowWithZone();
        channel->cancelFetch();
        return row ? BXCast<BXNumber>(row->allValues()->firstObject())->longLongValue() : 0;
    };
    // The inner call reads the present size, so the file may grow by four pages from here. The
    // limit stays in force to the end of the test.
    pragma("PRAGMA max_page_count = " + std::to_string(pragma("PRAGMA page_count") + 4));
    Ref<BXData> photo = BXData::dataWithBytes(std::string(3000, 'p').data(), 3000);
    long long next = 1;
    // `next` moves on even when the insert fails, so no id is used twice and a refusal cannot come
    // from a duplicate key.
    auto person = [&] { insert(employee, {{"id", BXNumber::numberWithLongLong(next++)}, {"name", BXStr("P")}, {"photo", photo}}); };
    // The three ways a caller may leave the lost transaction: roll it back, try to commit it, or
    // roll back two nested levels.
    enum class End { Rollback, Commit, RollbackTwoLevels };
    for (End end : {End::Rollback, End::Commit, End::RollbackTwoLevels}) {
        SCOPED_TRACE(static_cast<int>(end));
        context->beginTransaction();
        // SQLite discards the one transaction beneath both levels, yet the context still counts
        // two, and the caller is still to unwind each of them.
        if (end == End::RollbackTwoLevels) context->beginTransaction();
        std::string full;
        // The bound of 100 ends the loop if the page limit has no effect; `full` is then empty and
        // the expectations below fail instead of the test hanging.
        for (int i = 0; i < 100 && full.empty(); ++i) {
            try {
                person();
            } catch (const BXException& e) {
                full = e.reason()->utf8();
            }
        }
        EXPECT_NE(full.find("database or disk is full"), std::string::npos) << full;
        EXPECT_NE(full.find("SQLite rolled the transaction back"), std::string::npos) << full;
        // Repeated, since a refusal of just the first statement would let later ones through to
        // run in autocommit.
        for (int i = 0; i < 3; ++i) {
            std::string refused = raisedBy(person);
            EXPECT_NE(refused.find("SQLite rolled back the transaction"), std::string::npos) << refused;
        }
        // Reading is refused too, so that a caller does not take the emptied state for the
        // contents of its transaction.
        EXPECT_NE(raisedBy([&] { fetch(employee); }).find("roll the transaction back"), std::string::npos);
        // A commit has to report the loss, because the caller would otherwise believe the rows
        // were stored. It must end the transaction nonetheless: the level is expected to be 0
        // afterwards with no rollback called.
        if (end == End::Commit) {
            EXPECT_NE(raisedBy([&] { context->commitTransaction(); }).find("SQLite rolled back the transaction"), std::string::npos);
        } else {
            // Rolling back is what the caller wanted, so it raises nothing, at either level.
            for (int level = end == End::RollbackTwoLevels ? 2 : 1; level > 0; --level)
                EXPECT_EQ(raisedBy([&] { context->rollbackTransaction(); }), "(nothing raised)");
        }
        EXPECT_EQ(context->transactionNestingLevel(), 0u);
        // Covers the rows inserted before the failure as well as the refused ones: a single row
        // kept by autocommit would show here.
        EXPECT_TRUE(fetch(employee).empty());
    }
    // Outside a transaction nothing is refused.
    insert(employee, {{"id", BXNumber::numberWithLongLong(next)}, {"name", BXStr("Kept")}});
    EXPECT_EQ(fetch(employee).size(), 1u);
}

// Key tables are named as schema generation names them, quoted; a key is never one a row holds.
TEST_P(SQLiteValueTest, KeysComeFromTheQuotedKeyTableAndStayAboveEveryStoredKey) {
    auto run = [&](std::string_view text) { channel->evaluateExpression(MWSQLExpression::expressionForString(BXStr(text))); };
    auto departmentIDs = [&] { return ids(department, nullptr, BXArray::arrayWithObject(MWSortOrdering::sortOrderingWithKey("id", BXSelectorFromString("compareAscending:")))); };
    // The channel is a parameter because a block of keys belongs to the channel that took it:
    // asking a new channel forces a visit to the key table.
    auto key = [&](MWAdaptorChannel* on, MWEntity* entity) {
        return BXCast<BXNumber>(on->primaryKeyForNewRowWithEntity(entity)->objectForKey(std::string_view("id")))->longLongValue();
    };
    // Sets a known starting point, so the keys expected below can be written as plain numbers.
    run("UPDATE DEPARTMENT_SEQ SET NEXT_KEY = 100");
    // A name that would rewrite the key statement into one resetting another entity's counter.
    employee->setExternalName(BXStr("DEPARTMENT_SEQ SET NEXT_KEY = 1 --"));
    std::string text = raisedBy([&] { key(openOtherChannel(), employee); });
    EXPECT_NE(text.find("no primary-key support"), std::string::npos) << text;
    employee->setExternalName(BXStr("EMPLOYEE"));

    // A key that is absent and one given as NULL are both filled in, with 100 and 101; a key that
    // is given, 500, is stored as it is.
    insert(department, {{"name", BXStr("No key")}});
    insert(department, {{"id", nullptr}, {"name", BXStr("NULL key")}});
    insert(department, {{"id", BXNumber::numberWithInt(500)}, {"name", BXStr("Own key")}});
    EXPECT_EQ(departmentIDs(), (std::vector<long long>{100, 101, 500}));
    // The new channel has no block and must take one. The counter alone would go on after 102, but
    // a row already holds 500, so the key has to be 500 + 1 = 501.
    EXPECT_EQ(key(openOtherChannel(), department), 501);
    // The block taken before (100 to 102) is still the channel's: no row holds its last key.
    insert(department, {{"name", BXStr("After")}});
    EXPECT_EQ(departmentIDs(), (std::vector<long long>{100, 101, 102, 500}));
}

// Dates as other programs and SQLite's own date functions write them, read in the attribute's
// server time zone when the text has no zone of its own: one zone with a fixed offset that is
// not 0, one with daylight saving time.
TEST_P(SQLiteValueTest, DatesAreReadFromEveryTextFormOfSQLiteAndISO8601) {
    struct Case {
        const char* written;  // an SQL expression
        int year, month, day, hour, minute, second, microsecond;
        const char* zone;  // that of the text; none: the server time zone
    };
    // A numeric offset belongs to the clock time before it: 10:00:00+01:00 is ten o'clock in that
    // zone. After a zone name the clock time is GMT and the name tells how to show it, so 20:17:40
    // with Europe/Berlin is read as 21:17:40 there. Digits past the microsecond are cut,
    // .123456789 giving 123456, and a time without a date falls on 2000-01-01. The datetime case
    // crosses the leap day: 23:30 on 29 February plus one hour is 00:30 on 1 March.
    const Case cases[] = {
        {"'2024-02-01'", 2024, 2, 1, 0, 0, 0, 0, nullptr},
        {"'2024-02-01 10:00'", 2024, 2, 1, 10, 0, 0, 0, nullptr},
        {"'2024-02-01T10:00:00.5'", 2024, 2, 1, 10, 0, 0, 500000, nullptr},
        {"'2024-02-01T10:00:00Z'", 2024, 2, 1, 10, 0, 0, 0, "GMT"},
        {"'2024-02-01 10:00:00+01:00'", 2024, 2, 1, 10, 0, 0, 0, "GMT+0100"},
        {"'2024-02-01T10:00:00.123456789-0530'", 2024, 2, 1, 10, 0, 0, 123456, "GMT-0530"},
        {"'2024-07-01 10:00:00 +02'", 2024, 7, 1, 10, 0, 0, 0, "GMT+0200"},
        {"'1969-07-20 20:17:40.250000 Europe/Berlin'", 1969, 7, 20, 21, 17, 40, 250000, "Europe/Berlin"},
        {"'10:30'", 2000, 1, 1, 10, 30, 0, 0, nullptr},
        {"date('1960-03-04')", 1960, 3, 4, 0, 0, 0, 0, nullptr},
        {"datetime('2024-02-29 23:30:00', '+1 hour')", 2024, 3, 1, 0, 30, 0, 0, nullptr},
        {"strftime('%Y-%m-%dT%H:%M:%fZ', '1969-12-31 23:59:59.750')", 1969, 12, 31, 23, 59, 59, 750000, "GMT"},
    };
    MWAttribute* hireDate = employee->attributeNamed(BXStr("hireDate"));
    for (const char* serverZone : {"GMT+0530", "America/New_York"}) {
        SCOPED_TRACE(serverZone);
        hireDate->setServerTimeZone(BXTimeZone::timeZoneWithName(std::string_view(serverZone)));
        // The table is emptied for each server zone, as the ids start again at 1.
        channel->evaluateExpression(MWSQLExpression::expressionForString(BXStr("DELETE FROM EMPLOYEE")));
        int id = 0;
        for (const Case& c : cases)
            channel->evaluateExpression(MWSQLExpression::expressionForString(BXStr(
                "INSERT INTO EMPLOYEE (EMP_ID, NAME, HIRE_DATE) VALUES (" + std::to_string(++id) + ", 'x', " + c.written + ")")));
        std::vector<Ref<BXMutableDictionary>> rows =
            fetch(employee, nullptr, BXArray::arrayWithObject(MWSortOrdering::sortOrderingWithKey("id", BXSelectorFromString("compareAscending:"))));
        // Must stop the test on a mismatch, since rows are matched to cases by index; the ordering
        // by id makes row i the one written for case i.
        ASSERT_EQ(rows.size(), std::size(cases));
        for (size_t i = 0; i < rows.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.written);
            Ref<BXTimeZone> zone = BXTimeZone::timeZoneWithName(std::string_view(c.zone ? c.zone : serverZone));
            // dateWithYear takes whole seconds, so the fraction is added to the instant
            // afterwards.
            long long expected = BXCalendarDate::dateWithYear(c.year, c.month, c.day, c.hour, c.minute, c.second, zone)
                                     ->microsecondsSinceReferenceDate() + c.microsecond;
            auto read = BXCast<BXCalendarDate>(rows[i]->objectForKey(std::string_view("hireDate")));
            ASSERT_TRUE(read);
            EXPECT_EQ(read->microsecondsSinceReferenceDate(), expected);
            // Compares the offsets in force at that date and not the names, so two names for the
            // same offset count as equal.
            EXPECT_EQ(read->timeZone()->secondsFromGMTForDate(read), zone->secondsFromGMTForDate(read));
        }
    }
    // Each is close to a valid form: a day that February lacks, an hour past 23, an unknown zone
    // name, and an offset with a single digit.
    for (const char* garbled : {"2024-02-30", "2024-02-01 24:00", "2024-02-01 10:00 Nowhere/Zone", "2024-02-01 10:00:00+1"}) {
        channel->evaluateExpression(MWSQLExpression::expressionForString(BXStr("DELETE FROM EMPLOYEE")));
        channel->evaluateExpression(MWSQLExpression::expressionForString(
            BXStr(std::string("INSERT INTO EMPLOYEE (EMP_ID, NAME, HIRE_DATE) VALUES (1, 'x', '") + garbled + "')")));
        std::string text = raisedBy([&] { fetch(employee); });
        EXPECT_NE(text.find(std::string("the text \"") + garbled + "\" of attribute \"hireDate\" of entity \"Employee\" is not a timestamp"),
                  std::string::npos) << text;
        // The fetch raised while reading its row, so it is ended here before the next DELETE is
        // evaluated on the channel.
        channel->cancelFetch();
    }
}

// Dates before 1970 count their fraction of a second forward from a second below zero; bound or
// written as literals, they come back and compare as the instants they are.
TEST_P(SQLiteValueTest, DatesBefore1970WithFractionsRoundTripBoundAndAsLiterals) {
    // Builds the whole second first and adds the fraction forward in time, before 1970 as well:
    // 23:59:59 GMT on 31 December 1969 plus 999999 microseconds is one microsecond before 1970.
    auto dated = [](int year, int month, int day, int hour, int minute, int second, std::string_view zone, long long microsecond) {
        Ref<BXCalendarDate> whole = BXCalendarDate::dateWithYear(year, month, day, hour, minute, second, BXTimeZone::timeZoneWithName(zone));
        return make<BXCalendarDate>(BXDate::Microseconds{whole->microsecondsSinceReferenceDate() + microsecond}, whole->timeZone());
    };
    const Ref<BXCalendarDate> dates[] = {dated(1969, 12, 31, 23, 59, 59, "GMT", 999999), dated(1969, 7, 20, 21, 17, 40, "Europe/Berlin", 250000),
                                         dated(1900, 1, 1, 0, 0, 0, "America/New_York", 1)};
    // Declared outside the loop, as the rows of the first pass stay in the table for the second;
    // its size also supplies the next id.
    std::vector<long long> inserted;
    for (bool literals : {false, true}) {
        SCOPED_TRACE(literals ? "literals" : "bound");
        // The setting is static and so shared by later tests. The scope exit restores it at the
        // end of each pass, even when an ASSERT returns early.
        MWSQLExpression::setUseBindVariables(!literals);
        BXScopeExit bindsAgain([] { MWSQLExpression::setUseBindVariables(true); });
        for (const Ref<BXCalendarDate>& hired : dates) {
            SCOPED_TRACE(hired->description()->utf8());
            long long instant = hired->microsecondsSinceReferenceDate();
            inserted.push_back(instant);
            insert(employee, {{"id", BXNumber::numberWithLongLong(static_cast<long long>(inserted.size()))}, {"name", BXStr("N")}, {"hireDate", hired}});
            std::vector<Ref<BXMutableDictionary>> rows = fetch(employee, MWQualifier::qualifierWithQualifierFormat("hireDate = %@", hired.get()));
            // In the second pass each date is there twice, once bound and once as a literal.
            // Finding both with one literal qualifier shows that the two ways of writing compare
            // as equal.
            ASSERT_EQ(rows.size(), literals ? 2u : 1u);
            auto read = BXCast<BXCalendarDate>(rows[0]->objectForKey(std::string_view("hireDate")));
            EXPECT_EQ(read->microsecondsSinceReferenceDate(), instant);
            EXPECT_EQ(read->timeZone()->name()->utf8(), hired->timeZone()->name()->utf8());
            // Counts the rows so far that lie before this date, duplicates included. For the first
            // date of the second pass the table has four rows, of which the two for 1969-07-20 and
            // 1900 are earlier, so "<" must find 2.
            size_t earlier = static_cast<size_t>(std::count_if(inserted.begin(), inserted.end(), [&](long long other) { return other < instant; }));
            EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat("hireDate < %@", hired.get())).size(), earlier);
        }
    }
}

// A qualifier compares the instant a date text stands for, whatever program wrote it: text
// without a zone is read in the attribute's server time zone, as a fetch reads it.
TEST_P(SQLiteValueTest, DateQualifiersCompareTheInstantOfTextOtherProgramsWrote) {
    employee->attributeNamed(BXStr("hireDate"))->setServerTimeZone(BXTimeZone::timeZoneWithName("Europe/Berlin"));
    // Berlin is one hour ahead of GMT in February, so the first text is 09:00:00 GMT, the second
    // 09:00:00.5 GMT, and the third names 09:00:00 GMT itself. Rows 1 and 3 are therefore the same
    // instant despite their different clock times, and row 2 is half a second later.
    const char* texts[] = {"2024-02-01 10:00:00", "2024-02-01T10:00:00.5", "2024-02-01 09:00:00.000000 GMT"};
    long long id = 0;
    for (const char* text : texts) {
        insert(employee, {{"id", BXNumber::numberWithLongLong(++id)}, {"name", BXStr(text)}});
        // The text is put in by a plain UPDATE, because a date given to insert would be written in
        // the adaptor's own form.
        channel->evaluateExpression(MWSQLExpression::expressionForString(
            BXString::stringWithFormat("UPDATE EMPLOYEE SET HIRE_DATE = '%s' WHERE EMP_ID = %lld", text, id)));
    }
    auto at = [](int hour, int ms) {
        Ref<BXCalendarDate> made = BXCalendarDate::dateWithYear(2024, 2, 1, hour, 0, 0, BXTimeZone::timeZoneWithName("GMT"));
        made->setMilliseconds(ms);
        return made;
    };
    auto orderedById = [] { return BXArray::arrayWithObject(MWSortOrdering::sortOrderingWithKey("id", BXSelectorFromString("compareAscending:"))); };
    EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat("hireDate = %@", at(9, 0).get()), orderedById()),
              (std::vector<long long>{1, 3}));
    EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat("hireDate > %@", at(9, 0).get()), orderedById()),
              (std::vector<long long>{2}));
    // The bound is the very instant of row 2, so this checks that "<=" includes equality down to
    // the fraction.
    EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat("hireDate <= %@", at(9, 500).get()), orderedById()),
              (std::vector<long long>{1, 2, 3}));
    std::string text = raisedBy([&] {
        // A text that cannot be read must raise during the comparison itself; treating it as a
        // mere mismatch would silently drop row 1 from the result.
        channel->evaluateExpression(MWSQLExpression::expressionForString(BXStr("UPDATE EMPLOYEE SET HIRE_DATE = 'soon' WHERE EMP_ID = 1")));
        ids(employee, MWQualifier::qualifierWithQualifierFormat("hireDate = %@", at(9, 0).get()));
    });
    EXPECT_NE(text.find("\"soon\" of a date column is not a timestamp"), std::string::npos) << text;
}

}  // namespace

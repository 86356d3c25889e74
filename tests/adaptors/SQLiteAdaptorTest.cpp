// SQLiteAdaptorTest.cpp - the SQLite adaptor: the behaviour suite on a fresh database file, and
// what is SQLite's own: the bundle, the connection dictionary, files that are no database, a
// busy database, decimals beyond what a column keeps exactly.
#include "AdaptorSuite.h"

#include "adaptor/MWAdaptorException.h"
#include "sql/MWSQLExpression.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

Ref<BXDictionary> sqliteDatabase(const std::string& directory) {
    return BXDictionary::dictionaryWithPairs({{BXStr("databasePath"), BXStr(directory + "/staff.db")}});
}

INSTANTIATE_TEST_SUITE_P(SQLite, AdaptorSuite, ::testing::Values(AdaptorUnderTest{"SQLite", sqliteDatabase, true}),
                         [](const auto&) { return std::string("SQLite"); });

using Settings = std::vector<std::pair<std::string_view, Ref<BXObject>>>;

Ref<MWAdaptor> sqliteAdaptor(const Settings& settings) {
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithName(BXStr("SQLite"));
    auto dictionary = make<BXMutableDictionary>();
    for (const auto& [key, value] : settings) dictionary->setObject(value, key);
    if (adaptor) adaptor->setConnectionDictionary(dictionary);
    return adaptor;
}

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
    ASSERT_TRUE(info);
    EXPECT_EQ(BXCast<BXString>(info->objectForKey(std::string_view("MWAdaptorMajorVersion")))->intValue(), 2);
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithName(BXStr("SQLite"));
    ASSERT_TRUE(adaptor);
    EXPECT_EQ(std::string(adaptor->expressionClass()->name()), "MWSQLiteExpression");
}

TEST(SQLiteAdaptorTest, ConnectionDictionaryFaultsAreNamed) {
    struct Case {
        Settings settings;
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
    Ref<MWAdaptor> valid = sqliteAdaptor({{"databasePath", path}, {"readOnly", BXStr("YES")},
                                          {"busyTimeout", BXNumber::numberWithInt(10)}, {"journalMode", BXStr("wal")}});
    EXPECT_EQ(raisedBy([&] { valid->assertConnectionDictionaryIsValid(); }), "(nothing raised)");
}

TEST(SQLiteAdaptorTest, ARelativeDatabasePathIsTakenFromTheModelsDirectory) {
    TemporaryDirectory directory;
    std::filesystem::copy_file(adaptorFixturePath("Staff.mwmodel"), directory / "Staff.mwmodel");
    Ref<MWModel> model = MWModel::modelWithContentsOfFile(BXStr(directory / "Staff.mwmodel"));
    model->setConnectionDictionary(BXDictionary::dictionaryWithPairs({{BXStr("databasePath"), BXStr("data/staff.db")}}));
    std::filesystem::create_directory(directory / "data");
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithModel(model);
    Ref<MWAdaptorChannel> channel = openChannel(adaptor);
    EXPECT_TRUE(std::filesystem::exists(directory / "data/staff.db"));
    channel->closeChannel();
}

TEST(SQLiteAdaptorTest, AFileThatIsNoDatabaseOrCannotBeOpenedIsNamed) {
    TemporaryDirectory directory;
    std::ofstream(directory / "notes.db") << "these are not the pages of a database, only some text that is long enough to read";
    for (std::string path : {directory / "notes.db", directory / "missing/dir/staff.db"}) {
        Ref<MWAdaptor> adaptor = sqliteAdaptor({{"databasePath", BXStr(path)}});
        std::string text = raisedBy([&] { openChannel(adaptor); });
        EXPECT_TRUE(text.starts_with("MWGeneralAdaptorException: ")) << text;
        EXPECT_NE(text.find("\"" + path + "\""), std::string::npos) << text;
    }
}

TEST(SQLiteAdaptorTest, ABusyDatabaseIsRetriedForTheBusyTimeoutThenReported) {
    TemporaryDirectory directory;
    Ref<BXString> path = BXStr(directory / "busy.db");
    Ref<MWAdaptor> holder = sqliteAdaptor({{"databasePath", path}});
    Ref<MWAdaptor> waiter = sqliteAdaptor({{"databasePath", path}, {"busyTimeout", BXNumber::numberWithInt(150)}});
    Ref<MWAdaptorChannel> holding = openChannel(holder);
    Ref<MWAdaptorChannel> waiting = openChannel(waiter);
    holding->adaptorContext()->beginTransaction();
    auto start = std::chrono::steady_clock::now();
    try {
        waiting->adaptorContext()->beginTransaction();
        ADD_FAILURE() << "a second writer began while the first held the lock";
    } catch (const BXException& e) {
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
        EXPECT_TRUE(e.hasName(MWGeneralAdaptorException));
        EXPECT_NE(e.reason()->view().find("busy timeout of 150 ms"), std::string_view::npos) << e.reason()->utf8();
        ASSERT_TRUE(e.userInfo());
        EXPECT_EQ(BXCast<BXNumber>(e.userInfo()->objectForKey(std::string_view("SQLiteErrorCode")))->intValue() & 0xff, 5);
    }
    holding->adaptorContext()->commitTransaction();
    waiting->adaptorContext()->beginTransaction();
    EXPECT_EQ(waiting->adaptorContext()->transactionNestingLevel(), 1u);
    waiting->adaptorContext()->commitTransaction();
}

TEST(SQLiteAdaptorTest, JournalModeAndReadOnlyAreAppliedAndTheLastChannelDisconnects) {
    TemporaryDirectory directory;
    Ref<BXString> path = BXStr(directory / "modes.db");
    Ref<MWAdaptorChannel> writer = openChannel(sqliteAdaptor({{"databasePath", path}, {"journalMode", BXStr("wal")}}));
    writer->evaluateExpression(MWSQLExpression::expressionForString(BXStr("PRAGMA journal_mode")));
    Ref<BXMutableDictionary> mode = writer->fetchRowWithZone();
    ASSERT_TRUE(mode);
    EXPECT_EQ(BXCast<BXString>(mode->objectForKey(std::string_view("journal_mode")))->utf8(), "wal");
    writer->cancelFetch();
    writer->evaluateExpression(MWSQLExpression::expressionForString(BXStr("CREATE TABLE T (A INTEGER)")));
    Ref<MWAdaptorChannel> reader = openChannel(sqliteAdaptor({{"databasePath", path}, {"readOnly", BXStr("YES")}}));
    std::string text = raisedBy([&] { reader->evaluateExpression(MWSQLExpression::expressionForString(BXStr("INSERT INTO T VALUES (1)"))); });
    EXPECT_NE(text.find("readonly"), std::string::npos) << text;
    // The last channel of each context to close closes its connection: the last connection to
    // a database in WAL mode takes the log with it.
    EXPECT_TRUE(std::filesystem::exists(directory / "modes.db-wal"));
    reader->closeChannel();
    writer->closeChannel();
    EXPECT_FALSE(std::filesystem::exists(directory / "modes.db-wal"));
}

class SQLiteValueTest : public AdaptorSuite {};

INSTANTIATE_TEST_SUITE_P(SQLite, SQLiteValueTest, ::testing::Values(AdaptorUnderTest{"SQLite", sqliteDatabase, true}),
                         [](const auto&) { return std::string("SQLite"); });

TEST_P(SQLiteValueTest, DecimalsAreKeptExactlyOrRefused) {
    employee->attributeNamed(BXStr("salary"))->setPrecision(0);
    employee->attributeNamed(BXStr("salary"))->setScale(0);
    insert(employee, {{"id", BXNumber::numberWithInt(1)}, {"name", BXStr("Whole")}, {"salary", BXDecimalNumber::decimalNumberWithString("123456789012345678")}});
    insert(employee, {{"id", BXNumber::numberWithInt(2)}, {"name", BXStr("Fifteen")}, {"salary", BXDecimalNumber::decimalNumberWithString("1234567890.12345")}});
    std::string text = raisedBy([&] {
        insert(employee, {{"id", BXNumber::numberWithInt(3)}, {"name", BXStr("Sixteen")}, {"salary", BXDecimalNumber::decimalNumberWithString("12345678901.12345")}});
    });
    EXPECT_NE(text.find("attribute \"salary\" of entity \"Employee\" has 16 significant digits"), std::string::npos) << text;
    std::vector<Ref<BXMutableDictionary>> rows = fetch(employee, nullptr, BXArray::arrayWithObject(MWSortOrdering::sortOrderingWithKey("id", BXSelectorFromString("compareAscending:"))));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(BXCast<BXNumber>(rows[0]->objectForKey(std::string_view("salary")))->stringValue()->utf8(), "123456789012345678");
    EXPECT_EQ(BXCast<BXNumber>(rows[1]->objectForKey(std::string_view("salary")))->stringValue()->utf8(), "1234567890.12345");
}

// A qualifier compares the instant a date text stands for, whatever program wrote it: text
// without a zone is read in the attribute's server time zone, as a fetch reads it.
TEST_P(SQLiteValueTest, DateQualifiersCompareTheInstantOfTextOtherProgramsWrote) {
    employee->attributeNamed(BXStr("hireDate"))->setServerTimeZone(BXTimeZone::timeZoneWithName("Europe/Berlin"));
    const char* texts[] = {"2024-02-01 10:00:00", "2024-02-01T10:00:00.5", "2024-02-01 09:00:00.000000 GMT"};
    long long id = 0;
    for (const char* text : texts) {
        insert(employee, {{"id", BXNumber::numberWithLongLong(++id)}, {"name", BXStr(text)}});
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
    EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat("hireDate <= %@", at(9, 500).get()), orderedById()),
              (std::vector<long long>{1, 2, 3}));
    std::string text = raisedBy([&] {
        channel->evaluateExpression(MWSQLExpression::expressionForString(BXStr("UPDATE EMPLOYEE SET HIRE_DATE = 'soon' WHERE EMP_ID = 1")));
        ids(employee, MWQualifier::qualifierWithQualifierFormat("hireDate = %@", at(9, 0).get()));
    });
    EXPECT_NE(text.find("\"soon\" of a date column is not a timestamp"), std::string::npos) << text;
}

}  // namespace

// AdaptorBehaviourTest.cpp - what every adaptor does with a real database: the schema, values,
// qualifiers and orderings, changes with their counts, transactions, locks, keys, the catalogue
// and errors. Instantiated per adaptor (SQLiteAdaptorTest.cpp, PostgreSQLAdaptorTest.cpp).
#include "AdaptorSuite.h"

#include "adaptor/MWAdaptorException.h"
#include "adaptor/MWAdaptorOperation.h"
#include "plinth/BXScopeExit.h"
#include "sql/MWSQLExpression.h"

#include <algorithm>
#include <climits>
#include <set>

namespace {

// The value is built from decimal text, so 12345678.90 or -0.01 is exact before it reaches the
// database. Going through a double would blur the last digit, and a failed comparison could then
// no longer be blamed on the adaptor.
Ref<BXDecimalNumber> decimal(std::string_view text) { return BXDecimalNumber::decimalNumberWithString(text); }
Ref<BXNumber> integer(long long value) { return BXNumber::numberWithLongLong(value); }

// The wall-clock parts are read in the named zone, so the same parts in two zones are two
// different instants. The factory takes whole seconds, which is why milliseconds are set
// afterwards; they default to 0.
Ref<BXCalendarDate> date(int year, int month, int day, int hour, int minute, int second, std::string_view zone, int ms = 0) {
    Ref<BXCalendarDate> made = BXCalendarDate::dateWithYear(year, month, day, hour, minute, second, BXTimeZone::timeZoneWithName(zone));
    made->setMilliseconds(ms);
    return made;
}

// The length comes from the view and not from a terminator, so data with a zero byte inside keeps
// its full length, provided the caller passes a view of explicit length.
Ref<BXData> bytes(std::string_view text) { return BXData::dataWithBytes(text.data(), text.size()); }

// Wraps one ordering in an array because the fetch helpers take a list of sort keys. The
// selector's name chooses the direction and whether case counts; left out, it sorts ascending.
Ref<BXArray> orderedBy(std::string_view key, std::string_view selector = "compareAscending:") {
    return BXArray::arrayWithObject(MWSortOrdering::sortOrderingWithKey(key, BXSelectorFromString(selector)));
}

// Names read from a catalogue are compared in upper case, since databases differ in how they fold
// unquoted identifiers: PostgreSQL lowers them, while SQLite keeps them as they were written.
std::string upperText(BXString* text) { return text->uppercaseString()->utf8(); }

TEST_P(AdaptorSuite, CreatesTheFixturesTablesInAFreshDatabase) {
    std::vector<std::string> tables;
    for (BXString* name : BXEach<BXString>(channel->describeTableNames())) tables.push_back(upperText(name));
    // The whole list is compared, order included, so a further table showing up in the catalogue
    // of a fresh database fails here just as a missing one does.
    EXPECT_EQ(tables, (std::vector<std::string>{"DEPARTMENT", "EMPLOYEE"}));
    // An empty result also proves that the employee table can be selected from with the attributes
    // the model declares, before the other tests rely on it.
    EXPECT_TRUE(fetch(employee).empty());
}

// One employee row of every value kind, the values chosen at the edges of what each kind holds.
struct ValueRow {
    // Kept as a plain integer because it serves as the row's identity in traces, in expected id
    // lists and as the sort value when the key is "id".
    long long id;
    Ref<BXString> name;
    // Covers both ends of the 64-bit range, along with 1LL << 40, which does not fit 32 bits.
    // LLONG_MAX cannot be held exactly by a double, so a detour through floating point would show.
    Ref<BXNumber> badge;
    // Holds very large and very small magnitudes, such as -1e300 and 1e-300, and 0.1, which has no
    // exact binary form and so must come back with full double precision to compare equal.
    Ref<BXNumber> rating;
    Ref<BXDecimalNumber> salary;
    // The rows use different zones, so a date's wall-clock reading and its instant can order
    // differently; the sorting test depends on that.
    Ref<BXCalendarDate> hireDate;
    // Includes a zero byte, bytes that are not text and, in row 2, data of length 0, which must
    // come back equal to empty data and not turn into NULL.
    Ref<BXData> photo;
};

// Builds new objects on each call, so the rows inserted and the rows expected are separate objects
// with equal values. Comparisons therefore have to go through isEqual or compare, not through
// addresses.
std::vector<ValueRow> valueRows() {
    return {
        {1, BXStr("Zoë O'Brien"), integer(LLONG_MAX), BXNumber::numberWithDouble(0.1), decimal("12345678.90"),
         date(2026, 12, 24, 16, 2, 53, "Europe/Berlin", 250), bytes(std::string_view("\0\x01\xff", 3))},
        {2, BXStr("日本語 🎄"), integer(LLONG_MIN), BXNumber::numberWithDouble(-1e300), decimal("-0.01"),
         date(1999, 12, 31, 23, 59, 59, "America/New_York"), bytes("")},
        {3, BXStr("Bob"), integer(-1), BXNumber::numberWithDouble(2.5), decimal("99999999.99"),
         date(2026, 12, 24, 15, 30, 0, "GMT"), bytes("photo")},
        {4, BXStr("alice"), integer(1LL << 40), BXNumber::numberWithDouble(1e-300), decimal("9.50"),
         date(2026, 12, 24, 10, 0, 0, "Asia/Tokyo", 1), bytes("\x7f")},
        {5, BXStr("Émile"), integer(0), BXNumber::numberWithDouble(-0.5), decimal("10.25"),
         date(1970, 1, 1, 0, 0, 0, "GMT"), bytes("zzz")},
    };
}

// Leaves departmentID out of the inserted rows, so that column is NULL and the round-trip test can
// check how a value nobody supplied is read back.
void insertValueRows(MWAdaptorChannel* channel, MWEntity* employee) {
    for (const ValueRow& r : valueRows()) {
        auto row = make<BXMutableDictionary>();
        row->setObject(integer(r.id), "id");
        row->setObject(r.name, "name");
        row->setObject(r.badge, "badge");
        row->setObject(r.rating, "rating");
        row->setObject(r.salary, "salary");
        row->setObject(r.hireDate, "hireDate");
        row->setObject(r.photo, "photo");
        channel->insertRow(row, employee);
    }
}

TEST_P(AdaptorSuite, EveryValueKindRoundTrips) {
    insertValueRows(channel, employee);
    std::vector<Ref<BXMutableDictionary>> rows = fetch(employee, nullptr, orderedBy("id"));
    // Must stop the test on a mismatch, because the loop below indexes the fetched rows by
    // position and would run past their end if fewer came back.
    ASSERT_EQ(rows.size(), valueRows().size());
    BXTimeZone* serverZone = employee->attributeNamed("hireDate")->serverTimeZone();
    // Without a server time zone on the attribute, dates are expected in the local zone of the
    // process, so the expected name is worked out at run time and not written into the test.
    Ref<BXTimeZone> readZone = serverZone ? Ref<BXTimeZone>(serverZone) : BXTimeZone::localTimeZone();
    size_t i = 0;
    for (const ValueRow& expected : valueRows()) {
        BXDictionary* row = rows[i++];
        SCOPED_TRACE("row " + std::to_string(expected.id));
        EXPECT_TRUE(row->objectForKey(std::string_view("name"))->isEqual(expected.name)) << row->description()->utf8();
        EXPECT_TRUE(row->objectForKey(std::string_view("badge"))->isEqual(expected.badge));
        EXPECT_TRUE(row->objectForKey(std::string_view("rating"))->isEqual(expected.rating));
        // The class is checked before the value: a salary returned as a floating number could look
        // equal and yet have lost its decimal exactness.
        auto salary = BXCast<BXDecimalNumber>(row->objectForKey(std::string_view("salary")));
        ASSERT_TRUE(salary) << "salary is not a decimal number";
        EXPECT_TRUE(salary->isEqual(expected.salary)) << salary->stringValue()->utf8();
        auto hired = BXCast<BXCalendarDate>(row->objectForKey(std::string_view("hireDate")));
        ASSERT_TRUE(hired) << "hireDate is not a calendar date";
        // Equality here is about the instant, not the zone, which is why it holds for adaptors
        // that hand the date back in another zone. Row 1, 16:02:53.250 in Berlin, equals
        // 15:02:53.250 GMT; losing the 250 milliseconds would fail.
        EXPECT_TRUE(hired->isEqual(expected.hireDate)) << hired->description()->utf8();
        // Adaptors differ in what they store. One that keeps the zone must return the same zone
        // name and the same hour of day; one that keeps the instant alone returns it in the zone
        // worked out above.
        if (GetParam().keepsDateZone) {
            EXPECT_EQ(hired->timeZone()->name()->utf8(), expected.hireDate->timeZone()->name()->utf8());
            EXPECT_EQ(hired->hourOfDay(), expected.hireDate->hourOfDay());
        } else {
            EXPECT_EQ(hired->timeZone()->name()->utf8(), readZone->name()->utf8());
        }
        EXPECT_TRUE(row->objectForKey(std::string_view("photo"))->isEqual(expected.photo));
        // A column that is NULL is present in the fetched row as the shared null object, so
        // callers can compare with that object directly and need not test for a missing key.
        EXPECT_EQ(row->objectForKey(std::string_view("departmentID")), MWNull::null());
    }
}

// The expected order is computed in memory with the values' own compare and then asked of the
// database, so the two must agree. Salary shows why this matters: sorted as text, "10.25" would
// come before "9.50", whereas the right order by id is 2, 4, 5, 1, 3.
TEST_P(AdaptorSuite, EveryValueKindSortsRight) {
    insertValueRows(channel, employee);
    // The hireDate key catches sorting by wall clock. Row 1 reads 16:02 in Berlin, which is 15:02
    // GMT, and row 3 reads 15:30 GMT, so row 1 must come first although its local time looks
    // later.
    for (std::string_view key : {"name", "badge", "rating", "salary", "hireDate", "id"}) {
        SCOPED_TRACE(std::string(key));
        std::vector<ValueRow> rows = valueRows();
        // Answers null for the key "id", which has no object in the row; the comparator takes that
        // null as the sign to compare the plain ids. A key added to the list above without a
        // branch here would silently be checked in id order.
        auto value = [&](const ValueRow& r) -> BXObject* {
            if (key == "name") return r.name;
            if (key == "badge") return r.badge;
            if (key == "rating") return r.rating;
            if (key == "salary") return r.salary;
            if (key == "hireDate") return r.hireDate;
            return nullptr;
        };
        std::stable_sort(rows.begin(), rows.end(), [&](const ValueRow& a, const ValueRow& b) {
            return value(a) ? value(a)->compare(value(b)) == BXOrderedAscending : a.id < b.id;
        });
        std::vector<long long> expected;
        for (const ValueRow& r : rows) expected.push_back(r.id);
        EXPECT_EQ(ids(employee, nullptr, orderedBy(key)), expected);
        // Reversing gives the right descending order because no two rows hold equal values for
        // these keys. A new row that repeats a value would make the order of the tied rows
        // undefined and this check unreliable.
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(ids(employee, nullptr, orderedBy(key, "compareDescending:")), expected);
    }
}

// A decimal with more fraction digits than its attribute's scale is kept rounded to the scale,
// halves away from zero, inserted or updated, so the value kept is the value shown and an
// equality with it finds the row; a qualifier's own value is compared unrounded.
TEST_P(AdaptorSuite, DecimalsAreWrittenRoundedToTheirScale) {
    struct Case {
        const char* written;
        const char* kept;
    };
    // Both signs of a half are covered: 100.005 goes up to 100.01 and -0.125 goes away from zero
    // to -0.13. 7.7749 falls to 7.77, since rounding first to 7.775 and then again would wrongly
    // give 7.78. 12.5 gains a zero and reads 12.50.
    const Case cases[] = {{"100.005", "100.01"}, {"-0.125", "-0.13"}, {"7.7749", "7.77"}, {"12.5", "12.50"}};
    long long id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // Each case makes two rows, one that gets the salary on insertion and one that gets it by
        // a later update, so both ways of writing must round alike. The first case uses ids 1 and
        // 2, the second 3 and 4.
        insert(employee, {{"id", integer(++id)}, {"name", BXStr("Inserted")}, {"salary", decimal(c.written)}});
        insert(employee, {{"id", integer(++id)}, {"name", BXStr("Updated")}});
        EXPECT_EQ(channel->updateValuesInRowsDescribedByQualifier(BXDictionary::dictionaryWithPairs({{BXStr("salary"), decimal(c.written)}}),
                                                                  MWQualifier::qualifierWithQualifierFormat("id = %@", integer(id).get()), employee),
                  1u);
        // The equality must find both rows of this case, id - 1 and id. Rows of earlier cases stay
        // in the table, so the kept values in the list have to differ from one another.
        EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat("salary = %@", decimal(c.kept).get()), orderedBy("id")),
                  (std::vector<long long>{id - 1, id}));
        for (const auto& row : fetch(employee, MWQualifier::qualifierWithQualifierFormat("salary = %@", decimal(c.kept).get())))
            EXPECT_EQ(BXCast<BXNumber>(row->objectForKey(std::string_view("salary")))->stringValue()->utf8(), c.kept);
    }
    // The stored value is 100.01. Rounding the qualifier's 100.005 as well would make this match,
    // which would claim an equality that does not hold for the number asked about.
    EXPECT_TRUE(ids(employee, MWQualifier::qualifierWithQualifierFormat("salary = %@", decimal("100.005").get())).empty());
}

TEST_P(AdaptorSuite, QualifiersSelectTheRightRows) {
    insertStaff();
    struct Case {
        const char* format;
        Ref<BXObject> argument;
        std::vector<long long> expected;
    };
    // Rows with NULL drop out of comparisons, negated ones too: employee 3 has no salary and is
    // missing from "salary <> 100", and employee 4 has no department and is missing from "not
    // (departmentID = 1)". In patterns, * stands for a run of characters and ? for one, while %%
    // is how the format writes a literal percent sign. The two hireDate bounds are one second
    // apart once Berlin's 10:00 is read as 9:00 GMT.
    const Case cases[] = {
        {"salary = %@", decimal("100.00"), {1}},
        {"salary <> %@", decimal("100"), {2, 4}},
        {"salary < %@", decimal("200.50"), {1, 4}},
        {"salary <= %@", decimal("200.5"), {1, 2, 4}},
        {"salary > %@", decimal("50.25"), {1, 2}},
        {"salary >= %@", decimal("50.25"), {1, 2, 4}},
        {"rating > %@", BXNumber::numberWithDouble(1), {1, 4}},
        {"hireDate > %@", date(2020, 1, 1, 10, 0, 0, "Europe/Berlin"), {2}},
        {"hireDate < %@", date(2020, 1, 1, 9, 0, 1, "GMT"), {1, 4}},
        {"name like 'Ann 50%%*'", nullptr, {1}},
        {"name like '*0%%'", nullptr, {1}},
        {"name like 'Bob_*'", nullptr, {2}},
        {"name like 'Bob?Smith'", nullptr, {2}},
        {"name like 'bob*'", nullptr, {3}},
        {"name caseInsensitiveLike 'BOB*'", nullptr, {2, 3}},
        {"salary = nil", nullptr, {3}},
        {"salary <> nil", nullptr, {1, 2, 4}},
        {"departmentID = nil", nullptr, {4}},
        {"department.name = 'Sales'", nullptr, {1, 3}},
        // The inner join of the path leaves out employee 4, who has no department.
        {"department.name like 'R*' or rating >= 1.5", nullptr, {1, 2}},
        {"department.budget > 10 and salary > 50", nullptr, {1}},
        {"not (departmentID = 1)", nullptr, {2}},
        {"rating > id", nullptr, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Formats without an argument go through the overload that takes none, so a null argument
        // is never handed to the formatter as if it were a value to compare with.
        Ref<MWQualifier> qualifier = c.argument ? MWQualifier::qualifierWithQualifierFormat(c.format, c.argument.get())
                                                : MWQualifier::qualifierWithQualifierFormat(c.format);
        // The explicit ordering by id makes the comparison with a fixed list valid, since SQL
        // promises no row order without one.
        EXPECT_EQ(ids(employee, qualifier, orderedBy("id")), c.expected);
    }
}

// Along a left outer join the employee without a department is kept, with NULL for the
// department's columns; the inner join of the same paths leaves it out.
TEST_P(AdaptorSuite, ALeftOuterJoinKeepsTheRowsWithoutAMatch) {
    insertStaff();
    MWRelationship* toDepartment = employee->relationshipNamed(BXStr("department"));
    // Stops the test if the model has no such relationship, because the loop below changes its
    // join semantic through this pointer.
    ASSERT_NE(toDepartment, nullptr);
    struct Case {
        const char* format;
        std::vector<long long> inner;
        std::vector<long long> leftOuter;
    };
    // "department.budget = nil" tells two reasons for NULL apart: employee 2 has a department
    // without a budget and is found by both joins, while employee 4 has no department and is found
    // by the outer join alone.
    const Case cases[] = {
        {"department.name = nil", {}, {4}},
        {"department.budget = nil", {2}, {2, 4}},
        {"department.name like 'R*' or rating >= 1.5", {1, 2}, {1, 2, 4}},
        {"department.name = 'Sales'", {1, 3}, {1, 3}},
    };
    for (MWJoinSemantic semantic : {MWInnerJoin, MWLeftOuterJoin}) {
        // Changes the model's relationship itself, so it affects the selects that follow. The left
        // outer join comes last in the list on purpose of order: the locking select after the loop
        // runs with whatever semantic was set last.
        toDepartment->setJoinSemantic(semantic);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.format) + (semantic == MWInnerJoin ? " (inner join)" : " (left outer join)"));
            EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat(c.format), orderedBy("id")),
                      semantic == MWInnerJoin ? c.inner : c.leftOuter);
        }
    }
    // A locking select along the outer join locks the employees it fetches.
    context->beginTransaction();
    // The flag true asks for a lock. Databases such as PostgreSQL refuse to lock the nullable side
    // of an outer join, so the statement has to confine the lock to the employee rows.
    channel->selectAttributes(employee->attributesToFetch(),
                              MWFetchSpecification::fetchSpecificationWithEntityName(
                                  employee->name(), MWQualifier::qualifierWithQualifierFormat("department.name = nil").get(), nullptr),
                              true, employee);
    Ref<BXMutableDictionary> locked = channel->fetchRowWithZone();
    ASSERT_TRUE(locked);
    EXPECT_EQ(BXCast<BXNumber>(locked->objectForKey(std::string_view("id")))->longLongValue(), 4);
    // Reading on until no row is left proves that employee 4 was the single match, and it also
    // ends the fetch before the transaction is rolled back.
    EXPECT_FALSE(channel->fetchRowWithZone());
    context->rollbackTransaction();
}

TEST_P(AdaptorSuite, OrderingsSortAscendingDescendingAndIgnoringCase) {
    insertStaff();
    EXPECT_EQ(ids(employee, nullptr, orderedBy("name", "compareCaseInsensitiveAscending:")), (std::vector<long long>{1, 3, 2, 4}));
    EXPECT_EQ(ids(employee, nullptr, orderedBy("name", "compareCaseInsensitiveDescending:")), (std::vector<long long>{4, 2, 3, 1}));
    // With case counting, the lower-case name of employee 3 sorts after the upper-case ones and
    // comes last; ignoring case, as above, it moves up to second place.
    EXPECT_EQ(ids(employee, nullptr, orderedBy("name")), (std::vector<long long>{1, 2, 4, 3}));
    auto twoKeys = BXArray::arrayWithObjects(
        {MWSortOrdering::sortOrderingWithKey("departmentID", BXSelectorFromString("compareAscending:")).get(),
         MWSortOrdering::sortOrderingWithKey("name", BXSelectorFromString("compareDescending:")).get()});
    // Employees 3 and 1 share department 1 and are ordered by descending name, then employee 2
    // follows. The qualifier removes employee 4, whose missing department would be placed first by
    // SQLite and last by PostgreSQL in their default orders.
    EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat("departmentID <> nil"), twoKeys),
              (std::vector<long long>{3, 1, 2}));
}

TEST_P(AdaptorSuite, UpdatesAndDeletesAnswerTheRowsTheyChanged) {
    insertStaff();
    auto raise = BXDictionary::dictionaryWithPairs({{BXStr("salary"), decimal("300.00")}});
    // The count is the number of rows matched and changed, here employees 1 and 3. Employee 3 had
    // no salary before, so going from NULL to a value counts as well.
    EXPECT_EQ(channel->updateValuesInRowsDescribedByQualifier(raise, MWQualifier::qualifierWithQualifierFormat("departmentID = 1"), employee), 2u);
    EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat("salary = %@", decimal("300").get()), orderedBy("id")),
              (std::vector<long long>{1, 3}));
    // The operation for several rows takes no match as an ordinary result and answers 0. The one
    // for a single row, used at the end of this test, raises in the same situation.
    EXPECT_EQ(channel->updateValuesInRowsDescribedByQualifier(raise, MWQualifier::qualifierWithQualifierFormat("id = 99"), employee), 0u);
    auto toNull = BXDictionary::dictionaryWithPairs({{BXStr("rating"), MWNull::null()}});
    EXPECT_EQ(channel->updateValuesInRowsDescribedByQualifier(toNull, MWQualifier::qualifierWithQualifierFormat("id = 4"), employee), 1u);
    // Employee 2 had no rating from the start, so the list holds it next to employee 4, whose
    // rating was just set to NULL.
    EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat("rating = nil"), orderedBy("id")), (std::vector<long long>{2, 4}));

    EXPECT_EQ(channel->deleteRowsDescribedByQualifier(MWQualifier::qualifierWithQualifierFormat("departmentID = 1"), employee), 2u);
    EXPECT_EQ(channel->deleteRowsDescribedByQualifier(MWQualifier::qualifierWithQualifierFormat("id = 1"), employee), 0u);
    EXPECT_EQ(ids(employee, nullptr, orderedBy("id")), (std::vector<long long>{2, 4}));
    try {
        // Employee 1 was deleted above. A single-row update that finds nothing means the row has
        // changed or gone since it was read, and callers recognise this by the failure kind in the
        // exception's user info, not by its text.
        channel->updateValuesInRowDescribedByQualifier(raise, MWQualifier::qualifierWithQualifierFormat("id = 1"), employee);
        ADD_FAILURE() << "an update of a row that is gone did not raise";
    } catch (const BXException& e) {
        ASSERT_TRUE(e.userInfo());
        EXPECT_TRUE(BXEqualObjects(e.userInfo()->objectForKey(MWAdaptorFailureKey->view()), MWAdaptorOptimisticLockingFailure));
    }
}

// A single-row change whose qualifier matches two rows raises and, with no transaction open,
// leaves both rows as they were.
TEST_P(AdaptorSuite, ASingleRowChangeOfTwoRowsLeavesThemAsTheyWere) {
    insertStaff();
    Ref<MWQualifier> twoRows = MWQualifier::qualifierWithQualifierFormat("departmentID = 1");
    auto raise = BXDictionary::dictionaryWithPairs({{BXStr("salary"), decimal("300.00")}});
    // Each change is wrapped in a function so that the same checks follow both. They hold
    // references to the test's locals and run before the test returns.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"update", [&] { channel->updateValuesInRowDescribedByQualifier(raise, twoRows, employee); }},
        {"delete", [&] { channel->deleteRowDescribedByQualifier(twoRows, employee); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // The message has to state how many rows were hit, which lets a reader tell a qualifier
        // that is too wide from a row that has gone.
        EXPECT_NE(raisedBy(change).find("2 rows"), std::string::npos);
        // A level of 0 shows that whatever transaction the change needed for undoing itself was
        // closed again and not left to the caller, who had begun none.
        EXPECT_EQ(context->transactionNestingLevel(), 0u);
        EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat("salary = %@", decimal("300").get())), std::vector<long long>{});
        EXPECT_EQ(ids(employee, nullptr, orderedBy("id")), (std::vector<long long>{1, 2, 3, 4}));
    }
    // After two failures the channel must still work: a qualifier matching one row changes it,
    // raises nothing and again leaves no transaction open.
    channel->updateValuesInRowDescribedByQualifier(raise, MWQualifier::qualifierWithQualifierFormat("id = 1"), employee);
    EXPECT_EQ(context->transactionNestingLevel(), 0u);
    EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat("salary = %@", decimal("300").get())), std::vector<long long>{1});
}

TEST_P(AdaptorSuite, TransactionsCommitRollBackAndNestAsSavepoints) {
    // Stops at once for an adaptor that cannot nest, since the second beginTransaction below needs
    // savepoints.
    ASSERT_TRUE(context->canNestTransactions());
    auto person = [&](long long id) { insert(employee, {{"id", integer(id)}, {"name", BXStr("P" + std::to_string(id))}}); };
    context->beginTransaction();
    person(1);
    context->rollbackTransaction();
    EXPECT_EQ(context->transactionNestingLevel(), 0u);
    EXPECT_TRUE(fetch(employee).empty());

    // The outer transaction holds person 2. The first inner one is rolled back and takes person 3
    // with it, the second is committed and keeps person 4, so 2 and 4 are what the outer commit
    // makes lasting.
    context->beginTransaction();
    person(2);
    context->beginTransaction();
    person(3);
    EXPECT_EQ(context->transactionNestingLevel(), 2u);
    context->rollbackTransaction();
    context->beginTransaction();
    person(4);
    context->commitTransaction();
    // Committing an inner transaction lowers the level from 2 to 1 and no further; its rows still
    // depend on what the outer one does.
    EXPECT_EQ(context->transactionNestingLevel(), 1u);
    Ref<MWAdaptorChannel> other = openOtherChannel();
    context->commitTransaction();
    EXPECT_EQ(context->transactionNestingLevel(), 0u);
    std::vector<long long> seen;
    // Read through another connection, because the writing one sees its own uncommitted rows and
    // could not prove that the commit took place.
    for (const auto& row : fetch(employee, nullptr, orderedBy("id"), other))
        seen.push_back(BXCast<BXNumber>(row->objectForKey(std::string_view("id")))->longLongValue());
    EXPECT_EQ(seen, (std::vector<long long>{2, 4}));
}

TEST_P(AdaptorSuite, AScopedTransactionCommitsOnlyWhenToldTo) {
    auto person = [&](long long id) { insert(employee, {{"id", integer(id)}, {"name", BXStr("P" + std::to_string(id))}}); };
    {
        // commit() ends the transaction right away and not at the closing brace, as the level of 0
        // shows. The object remembers this: a second commit raises, and leaving the scope must not
        // undo person 1.
        MWAdaptorContext::Transaction transaction(context);
        person(1);
        transaction.commit();
        EXPECT_EQ(context->transactionNestingLevel(), 0u);
        EXPECT_NE(raisedBy([&] { transaction.commit(); }).find("committed twice"), std::string::npos);
    }
    {
        // Leaving the scope without commit() rolls back, so person 2 must not appear in the final
        // list.
        MWAdaptorContext::Transaction transaction(context);
        person(2);
    }
    try {
        // Here the scope is left by an exception. The rollback happens while the stack unwinds,
        // before the handler runs, so person 3 is gone by the time the next transaction starts.
        MWAdaptorContext::Transaction transaction(context);
        person(3);
        BXException::raise(BXInvalidArgumentException, "the work failed");
    } catch (const BXException&) {
    }
    {
        // Inside an open transaction: the inner scope rolls back only its own rows.
        MWAdaptorContext::Transaction outer(context);
        person(4);
        {
            MWAdaptorContext::Transaction inner(context);
            person(5);
        }
        // The inner scope has ended its own level and no more. Were it to roll back the outer one
        // too, the commit that follows would have nothing of person 4 to keep.
        EXPECT_EQ(context->transactionNestingLevel(), 1u);
        outer.commit();
    }
    EXPECT_EQ(context->transactionNestingLevel(), 0u);
    std::vector<long long> seen;
    for (const auto& row : fetch(employee, nullptr, orderedBy("id"), openOtherChannel()))
        seen.push_back(BXCast<BXNumber>(row->objectForKey(std::string_view("id")))->longLongValue());
    EXPECT_EQ(seen, (std::vector<long long>{1, 4}));
}

TEST_P(AdaptorSuite, TwoChannelsOfOneContextFetchTheSameSelectTogether) {
    insertStaff();
    // Made from the same context as the fixture's channel, so both work in one session of the
    // database, unlike channels from openOtherChannel.
    Ref<MWAdaptorChannel> second = context->createAdaptorChannel();
    second->openChannel();
    auto select = [&](MWAdaptorChannel* on) {
        on->selectAttributes(employee->attributesToFetch(),
                             MWFetchSpecification::fetchSpecificationWithEntityName(employee->name(), nullptr, orderedBy("id")),
                             false, employee);
    };
    select(channel);
    select(second);
    std::vector<long long> first, other;
    // Rows are taken in turn, one from each channel, so both selects are open at once. With a
    // shared cursor or statement each row would reach one channel alone, giving 1, 3 and 2, 4 in
    // place of the full list on both.
    for (int i = 0; i < 4; ++i)
        for (auto [on, seen] : {std::pair{channel.get(), &first}, std::pair{second.get(), &other}}) {
            Ref<BXMutableDictionary> row = on->fetchRowWithZone();
            ASSERT_TRUE(row);
            seen->push_back(BXCast<BXNumber>(row->objectForKey(std::string_view("id")))->longLongValue());
        }
    EXPECT_FALSE(channel->fetchRowWithZone());
    EXPECT_FALSE(second->fetchRowWithZone());
    EXPECT_EQ(first, (std::vector<long long>{1, 2, 3, 4}));
    EXPECT_EQ(other, first);
    second->closeChannel();
}

TEST_P(AdaptorSuite, LockingARowComparesItWithItsSnapshot) {
    insertStaff();
    Ref<MWQualifier> first = MWQualifier::qualifierWithQualifierFormat("id = 1");
    // Just these attributes are compared with the snapshot. The id is in the snapshot too but is
    // not in this list; the row itself is chosen by the qualifier.
    Ref<BXArray> compared = BXArray::arrayWithObjects({employee->attributeNamed(BXStr("name")), employee->attributeNamed(BXStr("salary"))});
    auto snapshot = make<BXMutableDictionary>();
    snapshot->setObject(integer(1), "id");
    snapshot->setObject(BXStr("Ann 50%"), "name");
    snapshot->setObject(decimal("100.00"), "salary");
    channel->lockRowComparingAttributes(compared, employee, first, snapshot);
    // The test began no transaction, yet one is open now: a row lock lasts no longer than its
    // transaction, so the channel opens one and leaves it for the caller to end.
    EXPECT_EQ(context->transactionNestingLevel(), 1u);
    // A difference of one hundredth, 100.01 against the stored 100.00, must already count as a
    // change, so the comparison may not be done loosely.
    snapshot->setObject(decimal("100.01"), "salary");
    try {
        channel->lockRowComparingAttributes(compared, employee, first, snapshot);
        ADD_FAILURE() << "a lock against a changed snapshot did not raise";
    } catch (const BXException& e) {
        ASSERT_TRUE(e.userInfo());
        EXPECT_TRUE(BXEqualObjects(e.userInfo()->objectForKey(MWAdaptorFailureKey->view()), MWAdaptorOptimisticLockingFailure));
    }
    // Ends the transaction that the first successful lock opened. The mismatch raised in between
    // is caught, so control gets here in the passing case.
    context->commitTransaction();
}

TEST_P(AdaptorSuite, KeysAreNewOnEveryConnectionAndABatchInsertsWithThem) {
    Ref<MWAdaptorChannel> other = openOtherChannel();
    // Keys taken inside a transaction that is rolled back: a block kept past the rollback would
    // hand out keys the other connection also gets.
    context->beginTransaction();
    // The keys are thrown away on purpose. What matters is the state left behind: after the
    // rollback neither connection may assume that these five are still reserved.
    for (int i = 0; i < 5; ++i) channel->primaryKeyForNewRowWithEntity(employee);
    context->rollbackTransaction();
    std::set<long long> keys;
    // The two connections ask in turn, 40 times each, so blocks of keys reserved by one would
    // collide with those of the other if the reservation were not visible to both. A repeated key
    // makes insert() answer false, and the set ends with 80.
    for (int i = 0; i < 40; ++i)
        for (MWAdaptorChannel* asked : {channel.get(), other.get()}) {
            Ref<BXDictionary> key = asked->primaryKeyForNewRowWithEntity(employee);
            ASSERT_TRUE(key);
            EXPECT_TRUE(keys.insert(BXCast<BXNumber>(key->objectForKey(std::string_view("id")))->longLongValue()).second);
        }
    EXPECT_EQ(keys.size(), 80u);

    auto operations = make<BXMutableArray>();
    for (int i = 0; i < 25; ++i) {
        auto row = make<BXMutableDictionary>();
        // The key is merged into the row first, so the changed values given to the operation hold
        // both the id and the name, and the batch needs no key of its own making.
        row->addEntriesFromDictionary(channel->primaryKeyForNewRowWithEntity(employee));
        row->setObject(BXStr("N" + std::to_string(i)), "name");
        auto operation = make<MWAdaptorOperation>();
        operation->initWithEntity(employee);
        operation->setAdaptorOperator(MWAdaptorInsertOperator);
        operation->setChangedValues(row);
        operations->addObject(operation);
    }
    // The batch runs in a transaction that stays open afterwards, which is why a commit follows
    // although the test began none. Without it the other connection would find no rows.
    channel->performAdaptorOperations(operations);
    context->commitTransaction();
    EXPECT_EQ(fetch(employee, nullptr, nullptr, other).size(), 25u);
}

TEST_P(AdaptorSuite, ReadsTheCatalogueBackIntoAModelOfTheFixturesTables) {
    // The model is built from the catalogue alone. Comparing it with the fixture's model, from
    // which the tables were created, closes the circle.
    Ref<MWModel> described = channel->describeModelWithTableNames(channel->describeTableNames());
    ASSERT_TRUE(described);
    for (MWEntity* fixture : {department, employee}) {
        SCOPED_TRACE(fixture->name()->utf8());
        MWEntity* read = nullptr;
        // Tables are matched by their external name without regard to case, but the entity's own
        // name is then compared exactly, so turning EMPLOYEE or employee into "Employee" is part
        // of what is tested.
        for (MWEntity* candidate : BXEach<MWEntity>(described->entities()))
            if (upperText(candidate->externalName()) == upperText(fixture->externalName())) read = candidate;
        ASSERT_TRUE(read) << "no entity for the table";
        EXPECT_EQ(read->name()->utf8(), fixture->name()->utf8());
        std::set<std::string> columns;
        for (MWAttribute* attribute : BXEach<MWAttribute>(read->attributes())) columns.insert(upperText(attribute->columnName()));
        // Equal counts rule out extra columns, and the loop below looks up each wanted column, so
        // together they show that the two sets of columns are the same.
        EXPECT_EQ(columns.size(), fixture->attributes()->count());
        for (MWAttribute* want : BXEach<MWAttribute>(fixture->attributes())) {
            SCOPED_TRACE(want->name()->utf8());
            MWAttribute* got = nullptr;
            for (MWAttribute* attribute : BXEach<MWAttribute>(read->attributes()))
                if (upperText(attribute->columnName()) == upperText(want->columnName())) got = attribute;
            ASSERT_TRUE(got);
            // Class, width, precision, scale and nullability all have to be recovered from what
            // the database reports about the column. A driver that reports a default or an unset
            // precision differently from the model fails here.
            EXPECT_EQ(got->valueClassName()->utf8(), want->valueClassName()->utf8());
            EXPECT_EQ(got->width(), want->width());
            EXPECT_EQ(got->precision(), want->precision());
            EXPECT_EQ(got->scale(), want->scale());
            EXPECT_EQ(got->allowsNull(), want->allowsNull());
            EXPECT_EQ(upperText(got->externalType()), upperText(want->externalType()));
        }
        // Must hold before firstObject is used below, and it also shows that the key was found in
        // the catalogue and not guessed from several columns.
        ASSERT_EQ(read->primaryKeyAttributes()->count(), 1u);
        EXPECT_EQ(upperText(static_cast<MWAttribute*>(read->primaryKeyAttributes()->firstObject())->columnName()),
                  upperText(static_cast<MWAttribute*>(fixture->primaryKeyAttributes()->firstObject())->columnName()));
    }
    MWEntity* readEmployee = described->entityNamed(BXStr("Employee"));
    MWEntity* readDepartment = described->entityNamed(BXStr("Department"));
    ASSERT_TRUE(readEmployee && readDepartment);
    // The relationship is derived from the foreign key, including its name: the DEPT_ID column
    // gives a to-one "department" here, and the same key gives the to-many "employees" on the
    // other side.
    MWRelationship* toOne = readEmployee->relationshipNamed(BXStr("department"));
    ASSERT_TRUE(toOne);
    EXPECT_FALSE(toOne->isToMany());
    EXPECT_EQ(toOne->destinationEntity(), readDepartment);
    ASSERT_EQ(toOne->joins()->count(), 1u);
    auto join = static_cast<MWJoin*>(toOne->joins()->firstObject());
    EXPECT_EQ(upperText(join->sourceAttribute()->columnName()), "DEPT_ID");
    // The attribute must belong to the entity of the model just read, not to the fixture's entity
    // of the same name; mixing the two would leave a join pointing into another model.
    EXPECT_EQ(join->destinationAttribute()->entity(), readDepartment);
    MWRelationship* toMany = readDepartment->relationshipNamed(BXStr("employees"));
    ASSERT_TRUE(toMany);
    EXPECT_TRUE(toMany->isToMany());
    EXPECT_EQ(toMany->destinationEntity(), readEmployee);
    // Both directions come from one foreign key, so they must know each other as inverses.
    EXPECT_EQ(toOne->inverseRelationship(), toMany);
}

// Records the channel's delegate operations around selects, fetches and evaluations, and
// refuses selects and evaluations while `refuse` is set.
class ChannelDelegate : public BXObject {
    BX_CLASS(ChannelDelegate, BXObject)
    std::vector<std::string> told;
    // Read anew on each question, so a test can turn refusal on halfway through without setting
    // the delegate again.
    bool refuse = false;
    Ref<BXArray> replacementBatch;  // performed instead of the batch given, when set
};
BX_DEFINE_CLASS(ChannelDelegate, BXObject)

Ref<ChannelDelegate> recordingDelegate() {
    // Operations are added to the class, not to the instance, and each call of this function adds
    // them again. That does no harm to the recordings, because the functions hold no state and
    // reach the instance through self.
    BXClass* cls = ChannelDelegate::staticClass();
    cls->addMethod("adaptorChannel:shouldSelectAttributes:fetchSpecification:lock:entity:",
                   BXFunction([](ChannelDelegate* self, MWAdaptorChannel*, BXArray*, MWFetchSpecification*, BXNumber*, MWEntity* entity) {
                       self->told.push_back("shouldSelect " + entity->name()->utf8());
                       return !self->refuse;
                   }));
    cls->addMethod("adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:",
                   BXFunction([](ChannelDelegate* self, MWAdaptorChannel*, BXArray*, MWFetchSpecification*, BXNumber* lock, MWEntity*) {
                       // The lock flag arrives boxed as a number object, since delegate operations
                       // are called by name with object arguments.
                       self->told.push_back(std::string("didSelect lock ") + (lock->boolValue() ? "YES" : "NO"));
                   }));
    cls->addMethod("adaptorChannelWillFetchRow:", BXFunction([](ChannelDelegate* self, MWAdaptorChannel*) { self->told.push_back("willFetch"); }));
    cls->addMethod("adaptorChannel:didFetchRow:", BXFunction([](ChannelDelegate* self, MWAdaptorChannel*, BXDictionary* row) {
                       self->told.push_back("didFetch " + row->objectForKey(std::string_view("id"))->description()->utf8());
                   }));
    cls->addMethod("adaptorChannelDidChangeResultSet:",
                   BXFunction([](ChannelDelegate* self, MWAdaptorChannel*) { self->told.push_back("didChangeResultSet"); }));
    cls->addMethod("adaptorChannelDidFinishFetching:",
                   BXFunction([](ChannelDelegate* self, MWAdaptorChannel*) { self->told.push_back("didFinish"); }));
    cls->addMethod("adaptorChannel:shouldEvaluateExpression:", BXFunction([](ChannelDelegate* self, MWAdaptorChannel*, MWSQLExpression*) {
                       self->told.push_back("shouldEvaluate");
                       return !self->refuse;
                   }));
    cls->addMethod("adaptorChannel:didEvaluateExpression:",
                   BXFunction([](ChannelDelegate* self, MWAdaptorChannel*, MWSQLExpression*) { self->told.push_back("didEvaluate"); }));
    cls->addMethod("adaptorChannel:willPerformOperations:", BXFunction([](ChannelDelegate* self, MWAdaptorChannel*, BXArray* batch) {
                       self->told.push_back("willPerform");
                       // An answer is needed in either case: the replacement when a test has set
                       // one, otherwise the batch as it was given, so tests that don't use this
                       // feature are unaffected.
                       return self->replacementBatch ? self->replacementBatch : Ref<BXArray>(batch);
                   }));
    return make<ChannelDelegate>();
}

TEST_P(AdaptorSuite, TheDelegateIsToldOfSelectsFetchesAndEvaluationsAndMayRefuseThem) {
    insertStaff();
    Ref<ChannelDelegate> delegate = recordingDelegate();
    channel->setDelegate(delegate);
    using Told = std::vector<std::string>;
    fetch(employee, MWQualifier::qualifierWithQualifierFormat("id <= 2"), orderedBy("id"));
    // Two rows cause three announcements of a fetch: the last one finds no row and is followed by
    // didFinish in place of didFetch. The shouldEvaluate and didEvaluate calls are missing because
    // a select made from attributes is reported by its own pair.
    EXPECT_EQ(delegate->told, (Told{"shouldSelect Employee", "didSelect lock NO", "willFetch", "didFetch 1", "willFetch",
                                    "didFetch 2", "willFetch", "didFinish"}));
    delegate->told.clear();
    auto statement = [&](std::string_view text) {
        return MWSQLExpression::expressionForString(BXStr(text), adaptor->expressionClass());
    };
    // A select given as a statement opens a result set, which is reported between shouldEvaluate
    // and didEvaluate. It stays open until it is read to its end or cancelled, so the cancelFetch
    // that follows is what frees the channel for the update.
    channel->evaluateExpression(statement("SELECT EMP_ID FROM EMPLOYEE"));
    channel->cancelFetch();
    channel->evaluateExpression(statement("UPDATE EMPLOYEE SET RATING = 2 WHERE EMP_ID = 4"));
    EXPECT_EQ(delegate->told, (Told{"shouldEvaluate", "didChangeResultSet", "didEvaluate", "didFinish", "shouldEvaluate", "didEvaluate"}));

    delegate->told.clear();
    delegate->refuse = true;
    // A refused select is not an error: the fetch comes back empty and leaves nothing in progress.
    // This means that callers cannot tell a refusal from a table without rows by the result alone.
    EXPECT_TRUE(fetch(employee).empty());
    EXPECT_FALSE(channel->isFetchInProgress());
    channel->evaluateExpression(statement("DELETE FROM EMPLOYEE"));
    // Neither of the did... operations is recorded, which shows that refusing stops the work
    // itself and not just the report of it.
    EXPECT_EQ(delegate->told, (Told{"shouldSelect Employee", "shouldEvaluate"}));
    // The delegate still refuses, so it has to be removed before the rows are counted. Four rows
    // then prove that the DELETE was never run.
    channel->setDelegate(nullptr);
    EXPECT_EQ(ids(employee, nullptr, orderedBy("id")), (std::vector<long long>{1, 2, 3, 4}));
}

// A batch that the delegate replaced and that then fails is reported as the batch performed: the
// replacement, with the operation of it that failed.
TEST_P(AdaptorSuite, AFailedBatchThatTheDelegateReplacedReportsTheReplacement) {
    insertStaff();
    auto insertion = [&](long long id) {
        auto operation = make<MWAdaptorOperation>();
        operation->initWithEntity(employee);
        operation->setAdaptorOperator(MWAdaptorInsertOperator);
        operation->setChangedValues(BXDictionary::dictionaryWithPairs({{BXStr("id"), integer(id)}, {BXStr("name"), BXStr("New")}}));
        return operation;
    };
    Ref<ChannelDelegate> delegate = recordingDelegate();
    // Rows 5 and 6 go in, the third insertion fails because id 1 is taken, and 7 is not to be
    // named as the culprit. The failing operation is therefore the one at index 2.
    delegate->replacementBatch = BXArray::arrayWithObjects({insertion(5), insertion(6), insertion(1), insertion(7)});
    channel->setDelegate(delegate);
    try {
        channel->performAdaptorOperations(BXArray::arrayWithObject(insertion(9)));
        ADD_FAILURE() << "a batch inserting a key that is taken did not raise";
    } catch (const BXException& e) {
        ASSERT_TRUE(e.userInfo());
        // Compared by address: the exception must carry the very array the delegate answered, not
        // the batch with id 9 that the caller passed in.
        EXPECT_EQ(e.userInfo()->objectForKey(MWAdaptorOperationsKey->view()), delegate->replacementBatch.get());
        EXPECT_EQ(e.userInfo()->objectForKey(MWFailedAdaptorOperationKey->view()), delegate->replacementBatch->objectAtIndex(2));
    }
    channel->setDelegate(nullptr);
    // The failed batch leaves its transaction open for the caller to decide. Rolling back removes
    // rows 5 and 6, which had been inserted before the failure.
    context->rollbackTransaction();
    EXPECT_EQ(ids(employee, nullptr, orderedBy("id")), (std::vector<long long>{1, 2, 3, 4}));
}

// A row that cannot be read raises and ends the fetch, so the channel takes the next select; a
// fetch of no entity raises rather than crashing.
TEST_P(AdaptorSuite, AFetchThatFailsEndsItself) {
    insertStaff();
    // Written as a plain statement because no calendar date stands for 'infinity'. PostgreSQL
    // accepts it as a timestamp and SQLite keeps it as text, so both can store a value that cannot
    // be read back.
    channel->evaluateExpression(MWSQLExpression::expressionForString(
        BXStr("UPDATE EMPLOYEE SET HIRE_DATE = 'infinity' WHERE EMP_ID = 2"), adaptor->expressionClass()));
    // Ordered by id, row 1 is read without trouble and the failure comes at row 2, in the middle
    // of an open fetch, which is the case where a cursor could be left behind.
    EXPECT_NE(raisedBy([&] { fetch(employee, nullptr, orderedBy("id")); }).find("is not a timestamp"), std::string::npos);
    EXPECT_FALSE(channel->isFetchInProgress());
    EXPECT_EQ(ids(employee, MWQualifier::qualifierWithQualifierFormat("id <> 2"), orderedBy("id")), (std::vector<long long>{1, 3, 4}));
    // The name is misspelt on purpose, so the lookup finds no entity and null is passed on.
    EXPECT_NE(raisedBy([&] { channel->fetchRows(model->entityNamed(BXStr("Employe"))); }).find("invalid (nil) entity"),
              std::string::npos);
    EXPECT_FALSE(channel->isFetchInProgress());
}

TEST_P(AdaptorSuite, FailuresNameTheConstraintOrTheAttribute) {
    insertStaff();
    // "DELETE ... WHERE EMP_ID = <1> OR EMP_ID = <2>" with only the first bound: the second must
    // not be taken as NULL, nor the statement run.
    auto deletionWithAnUnboundPlaceholder = [&] {
        Ref<MWSQLExpression> statement = MWSQLExpression::expressionOfClass(adaptor->expressionClass());
        statement->initWithEntity(employee);
        MWAttribute* id = employee->attributeNamed(BXStr("id"));
        // Both bindings are made so that both placeholders have proper text, but just the first is
        // added to the statement. With the second read as NULL, the condition would still hold for
        // employee 1 and delete that row.
        Ref<BXDictionary> bound = statement->bindVariableDictionaryForAttribute(id, integer(1));
        Ref<BXDictionary> unbound = statement->bindVariableDictionaryForAttribute(id, integer(2));
        statement->addBindVariableDictionary(bound);
        // Takes the placeholder's text from the binding because its form is up to the adaptor's
        // expression class; writing one into the statement by hand would tie the test to one
        // database.
        auto placeholder = [](BXDictionary* binding) {
            return BXCast<BXString>(binding->objectForKey(MWBindVariablePlaceHolderKey->view()))->utf8();
        };
        statement->setStatement(BXStr("DELETE FROM EMPLOYEE WHERE EMP_ID = " + placeholder(bound) + " OR EMP_ID = " + placeholder(unbound)));
        return statement;
    };
    struct Case {
        const char* what;
        std::function<void()> body;
        std::vector<std::string> named;
    };
    // The first four cases are refused by the database, and the message must carry its table,
    // column or constraint. The value cases name attribute and entity in quotes, as the model
    // knows them, since the fault lies in the value handed over.
    const Case cases[] = {
        {"a key taken", [&] { insert(employee, {{"id", integer(1)}, {"name", BXStr("Again")}}); }, {"EMPLOYEE", "EMP_ID"}},
        {"a name missing", [&] { insert(employee, {{"id", integer(9)}, {"name", nullptr}}); }, {"EMPLOYEE", "NAME"}},
        {"a department missing", [&] { insert(employee, {{"id", integer(9)}, {"name", BXStr("X")}, {"departmentID", integer(99)}}); },
         {"EMPLOYEE_department_FK"}},
        {"a department still referred to", [&] { channel->deleteRowsDescribedByQualifier(MWQualifier::qualifierWithQualifierFormat("id = 1"), department); },
         {"EMPLOYEE_department_FK"}},
        {"a number for a name", [&] { insert(employee, {{"id", integer(9)}, {"name", integer(5)}}); }, {"\"name\"", "\"Employee\""}},
        {"a string for a salary", [&] { insert(employee, {{"id", integer(9)}, {"name", BXStr("X")}, {"salary", BXStr("lots")}}); },
         {"\"salary\"", "\"Employee\""}},
        // Bytes no fetch could read back as text, however they reach the statement.
        {"text that is not UTF-8", [&] { insert(employee, {{"id", integer(9)}, {"name", BXStr("Bad\xff\xfe")}}); },
         {"\"name\"", "\"Employee\"", "not valid UTF-8"}},
        {"text that is not UTF-8 in an update",
         [&] {
             // The lone byte c3 announces a two-byte character whose second byte is missing, so
             // text cut off in the middle of a character is caught too.
             channel->updateValuesInRowsDescribedByQualifier(BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("\xc3")}}),
                                                             MWQualifier::qualifierWithQualifierFormat("id = 1"), employee);
         },
         {"\"name\"", "\"Employee\"", "not valid UTF-8"}},
        {"text that is not UTF-8 as a literal",
         [&] {
             // This switch is shared by the whole program, so it has to be turned back even though
             // the insert is expected to raise. The scope exit does that during unwinding; a plain
             // call after the insert would be skipped and leave later tests without bind
             // variables.
             MWSQLExpression::setUseBindVariables(false);
             BXScopeExit bindsAgain([] { MWSQLExpression::setUseBindVariables(true); });
             // The three bytes follow the pattern of a UTF-8 character but encode half of a
             // surrogate pair, which UTF-8 forbids. A check of lead and continuation bytes alone
             // would let them through.
             insert(employee, {{"id", integer(9)}, {"name", BXStr("Bad\xed\xa0\x80")}});
         },
         {"\"name\"", "\"Employee\"", "not valid UTF-8"}},
        {"more placeholders than bind values", [&] { channel->evaluateExpression(deletionWithAnUnboundPlaceholder()); },
         {"DELETE FROM EMPLOYEE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = raisedBy(c.body);
        // The text begins with the exception's name, so this line pins the kind of failure, while
        // the loop below looks for the names a reader needs to find the cause.
        EXPECT_TRUE(text.starts_with("MWGeneralAdaptorException: ")) << text;
        for (const std::string& name : c.named) EXPECT_NE(text.find(name), std::string::npos) << text;
    }
    // After the whole series the staff must be as it was: none of the rows with id 9 got in, and
    // the deletion with the unbound placeholder took nobody out.
    EXPECT_EQ(ids(employee, nullptr, orderedBy("id")), (std::vector<long long>{1, 2, 3, 4}));
}

}  // namespace

// MWDatabaseFetchTest.cpp - fetching objects through a coordinator's database context, on SQLite
// and on the throwaway PostgreSQL server, with the statements counted from the adaptor's debug log.
#include "MWDatabaseFixtures.h"

#include "database/MWDatabaseChannel.h"
#include "sql/MWSQLExpression.h"

#include "control/MWClassDescription.h"
#include "control/MWEditingContext.h"
#include "control/MWFault.h"
#include "control/MWFetchSpecification.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWObjectStoreCoordinator.h"
#include "control/MWObserverCenter.h"
#include "control/MWQualifier.h"
#include "control/MWSortOrdering.h"

#include "../plinth/CapturedLog.h"
#ifdef MW_TESTS_POSTGRESQL
#include "../postgresql/MWThrowawaySchema.h"
#endif

#include <algorithm>

namespace {

Ref<BXNumber> number(int value) { return BXNumber::numberWithInt(value); }

// The fixture model's database with a few rows, a coordinator with the model's database context
// and an editing context on it, and a connection of its own ("outside") for changing rows
// behind the context's back.
struct Shop {
    // The order matters: the model needs its connection dictionary before an adaptor is made from
    // it, and the rows are committed through `outside` before the coordinator's context is
    // registered, so the context under test starts with no knowledge of them.
    explicit Shop(const std::string& adaptorName) : adaptorName(adaptorName) {
#ifdef MW_TESTS_POSTGRESQL
        // The dictionary stays in `connection` because the destructor needs it again to drop the
        // schema. The SQLite branch puts its database file in `directory` instead.
        connection = adaptorName == "SQLite" ? firmConnection(adaptorName, directory) : freshPostgreSQLSchema("mw_fetch");
#else
        connection = firmConnection(adaptorName, directory);
#endif
        model = MWModel::modelWithContentsOfFile(BXStr(std::string(MW_TEST_SOURCE_DIR) + "/database/fixtures/Shop.mwmodel"));
        model->setAdaptorName(BXStr(adaptorName));
        model->setConnectionDictionary(connection);
        // This channel comes from an adaptor context of its own, not from the one inside
        // `context`. Its updates therefore bypass the snapshots the tests look at, and debugging
        // is not switched on for it here, so it does not add to the counted statements.
        outside = MWAdaptor::adaptorWithModel(model)->createAdaptorContext()->createAdaptorChannel();
        outside->openChannel();
        createRows();
        context = MWDatabaseContext::registeredDatabaseContextForModel(model, coordinator.get());
        context->adaptorContext()->setDebugEnabled(true);  // before its channels are made: they log their SQL
        editingContext->initWithParentObjectStore(coordinator);
    }
    // The references are let go by hand because members are destroyed after this body has run,
    // which would be after the schema is dropped. The editing context goes first, then the
    // database context it fetches through, then the coordinator, and the outside channel is closed
    // last.
    ~Shop() {
        editingContext = nullptr;
        context = nullptr;
        coordinator = nullptr;
        outside->closeChannel();
#ifdef MW_TESTS_POSTGRESQL
        if (adaptorName != "SQLite") dropPostgreSQLSchema(connection);
#endif
    }

    void createRows() {
        // The pointers are borrowed from `model`, which outlives this call. The tables must exist
        // before any row is inserted, so the statements run ahead of the inserts below.
        std::vector<MWEntity*> tables;
        for (const char* name : {"Country", "Department", "Employee", "Project", "Assignment", "Party"})
            tables.push_back(entity(name));
        // The expression is needed just as a way to the schema statements of the adaptor's own SQL
        // dialect; it is never evaluated itself.
        Ref<MWSQLExpression> any = MWSQLExpression::expressionOfClass(outside->adaptorContext()->adaptor()->expressionClass());
        // The database is new, so there is nothing to drop, and each row below carries its own
        // key, so no support for generating keys is asked for.
        auto options = BXDictionary::dictionaryWithPairs({{BXStr("dropTables"), BXStr("NO")},
                                                          {BXStr("dropPrimaryKeySupport"), BXStr("NO")},
                                                          {BXStr("createPrimaryKeySupport"), BXStr("NO")}});
        BXArray::Storage entities(tables.begin(), tables.end());
        for (MWSQLExpression* statement :
             BXEach<MWSQLExpression>(any->schemaCreationStatementsForEntities(make<BXArray>(std::move(entities)), options)))
            outside->evaluateExpression(statement);
        // All rows go in under one transaction. The commit at the end is reached only when no
        // insert has thrown, and it is what makes the rows visible to the other connection that
        // the context opens.
        MWAdaptorContext::Transaction transaction(outside->adaptorContext());
        insert("Country", {{"id", number(1)}, {"name", BXStr("France")}});
        insert("Country", {{"id", number(2)}, {"name", BXStr("Japan")}});
        insert("Department", {{"id", number(1)}, {"name", BXStr("Sales")}, {"countryID", number(1)}});
        insert("Department", {{"id", number(2)}, {"name", BXStr("Research")}, {"countryID", number(2)}});
        // Departments 1 and 2 are Sales and Research, so Sales has Ann, Bob and Eve, and Research
        // has Cid and Dee. The salary follows the id: Cid, id 3, earns 300. Names rise with the
        // ids, so sorting by name gives id order, and tests rely on index 0 being Ann and index 2
        // being Cid.
        const std::pair<const char*, int> employees[] = {{"Ann", 1}, {"Bob", 1}, {"Cid", 2}, {"Dee", 2}, {"Eve", 1}};
        for (int id = 1; id <= 5; ++id)
            insert("Employee", {{"id", number(id)}, {"name", BXStr(employees[id - 1].first)},
                                {"departmentID", number(employees[id - 1].second)}, {"salary", number(100 * id)}});
        insert("Project", {{"id", number(1)}, {"title", BXStr("Apollo")}});
        insert("Project", {{"id", number(2)}, {"title", BXStr("Gemini")}});
        // Ann works on both projects, Cid on Apollo, and the others on none. Ann's two rows are
        // what the many-to-many check reads.
        for (auto [employee, project] : {std::pair{1, 1}, {1, 2}, {3, 1}})
            insert("Assignment", {{"employeeID", number(employee)}, {"projectID", number(project)}});
        // The kinds are interleaved by id, and the company's name sorts before both people's. A
        // result grouped by entity can thus be told from one sorted by name across the whole
        // table.
        insert("Party", {{"id", number(1)}, {"kind", BXStr("P")}, {"name", BXStr("Pat")}});
        insert("Party", {{"id", number(2)}, {"kind", BXStr("C")}, {"name", BXStr("Acme")}});
        insert("Party", {{"id", number(3)}, {"kind", BXStr("P")}, {"name", BXStr("Quinn")}});
        transaction.commit();
    }
    // Keys are the model's attribute names, such as `departmentID`, not column names such as
    // DEPARTMENT_ID; the entity passed along supplies the mapping. The caller holds the
    // transaction.
    void insert(const char* entityName, std::initializer_list<std::pair<std::string_view, Ref<BXObject>>> values) {
        auto row = make<BXMutableDictionary>();
        for (const auto& [key, value] : values) row->setObject(value, key);
        outside->insertRow(row, entity(entityName));
    }

    MWEntity* entity(std::string_view name) const { return model->entityNamed(BXStr(name)); }
    // Sorting by `name` makes positions in the result predictable, which is why tests may index
    // into it. It also means that the entity must have a `name`; Project, with its `title`, does
    // not fit. A null qualifier selects all rows.
    Ref<MWFetchSpecification> specification(std::string_view entityName, MWQualifier* qualifier = nullptr) const {
        return MWFetchSpecification::fetchSpecificationWithEntityName(
            entityName, qualifier, BXArray::arrayWithObject(MWSortOrdering::ascendingByKey("name")));
    }
    Ref<BXArray> fetch(std::string_view entityName, MWQualifier* qualifier = nullptr) {
        return editingContext->objectsWithFetchSpecification(specification(entityName, qualifier));
    }
    // The SELECT statements sent while `work` runs.
    template <class Work>
    std::vector<std::string> selectsDuring(Work work) {
        // The log must be in place before `work` runs. What is counted is lines containing SELECT
        // in capitals, so other logged lines, such as those of a transaction, do not disturb the
        // count. It depends on debugging having been enabled in the constructor.
        CapturedLog log;
        work();
        std::vector<std::string> selects;
        for (const std::string& line : log.lines)
            if (line.find("SELECT") != std::string::npos) selects.push_back(line);
        return selects;
    }

    std::string adaptorName;
    // Declared ahead of the references that use the database file, so it is destroyed after them.
    TemporaryDirectory directory;
    Ref<BXDictionary> connection;
    Ref<MWModel> model;
    Ref<MWAdaptorChannel> outside;
    // Made by the initializer because the constructor body already needs it to register the
    // database context.
    Ref<MWObjectStoreCoordinator> coordinator = make<MWObjectStoreCoordinator>();
    Ref<MWDatabaseContext> context;
    Ref<MWEditingContext> editingContext = make<MWEditingContext>();
};

// Going through the description lets numbers and strings be compared alike: a salary of 100 gives
// "100", and a null value gives "(none)". Reading a key of a fault loads it, so tests also use
// this call as the touch that triggers a fetch.
std::string text(BXObject* object, std::string_view key) {
    Ref<BXObject> value = valueForKey(object, BXStr(key));
    return value ? value->description()->utf8() : "(none)";
}

// The order of the array is kept. Callers sort the result themselves when it comes from a to-many
// relationship, whose order they do not rely on.
std::vector<std::string> texts(BXArray* objects, std::string_view key) {
    std::vector<std::string> found;
    for (BXObject* object : BXEach<>(objects)) found.push_back(text(object, key));
    return found;
}

// A message handler that lets a fetch go on past its limit and notes the counts it was asked at.
class FetchLimitHandler : public BXObject {
    BX_CLASS(FetchLimitHandler, BXObject)

public:
    std::vector<unsigned> asked;
    // The editing context reaches this by selector, so it has to be added to the class with
    // `addMethod` first, as the fetch limit test does. The four parameters match the four parts of
    // that selector.
    bool shouldContinue(MWEditingContext*, BXNumber* count, BXNumber*, BXObject*) {
        asked.push_back(count->unsignedIntValue());
        return true;
    }
};

BX_DEFINE_CLASS(FetchLimitHandler, BXObject)

class MWDatabaseFetchTest : public ::testing::TestWithParam<std::string> {};

#ifdef MW_TESTS_POSTGRESQL
// Each test runs once per adaptor. The lambda uses the adaptor's name as the suffix of the test
// name, so a name added here may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Adaptors, MWDatabaseFetchTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });
#else
INSTANTIATE_TEST_SUITE_P(Adaptors, MWDatabaseFetchTest, ::testing::Values("SQLite"),
                         [](const auto& info) { return info.param; });
#endif

TEST_P(MWDatabaseFetchTest, ObjectsFetchedTwiceAreTheSameObjects) {
    Shop shop(GetParam());
    Ref<BXArray> first = shop.fetch("Employee");
    // An assertion rather than an expectation, since the lines below index into the result.
    ASSERT_EQ(texts(first, "name"), (std::vector<std::string>{"Ann", "Bob", "Cid", "Dee", "Eve"}));
    EXPECT_EQ(texts(first, "salary"), (std::vector<std::string>{"100", "200", "300", "400", "500"}));
    EXPECT_EQ(text(first->objectAtIndex(0), "departmentName"), "Sales") << "the flattened attribute";
    Ref<BXArray> second = shop.fetch("Employee");
    ASSERT_EQ(second->count(), first->count());
    // These compare pointers, not contents: the second fetch must hand back the very objects of
    // the first.
    for (size_t i = 0; i < first->count(); ++i) EXPECT_EQ(second->objectAtIndex(i), first->objectAtIndex(i));
    MWGlobalID* ann = shop.editingContext->globalIDForObject(first->objectAtIndex(0));
    ASSERT_TRUE(ann);
    EXPECT_TRUE(shop.context->database()->snapshotForGlobalID(ann)) << "recorded in the database";
    EXPECT_EQ(shop.context->registeredChannels()->count(), 1u) << "the one channel made on demand is reused";
}

TEST_P(MWDatabaseFetchTest, AContextServesACoordinatorOnceAndAnEditingContextDirectly) {
    Shop shop(GetParam());
    // Two entities of the same model are fetched through the coordinator, and still one store may
    // be registered with it.
    shop.fetch("Employee");
    shop.fetch("Department");
    EXPECT_EQ(shop.coordinator->cooperatingObjectStores()->count(), 1u);
    // The context as an editing context's root store, no coordinator between.
    Ref<MWEditingContext> direct = make<MWEditingContext>();
    direct->initWithParentObjectStore(shop.context);
    Ref<BXArray> employees = direct->objectsWithFetchSpecification(shop.specification("Employee"));
    ASSERT_EQ(employees->count(), 5u);
    // Following the relationship shows that faults made for this editing context are also resolved
    // by the database context directly, not just its fetches. The coordinator's store count must
    // stay as it was.
    EXPECT_EQ(text(valueForKey(employees->objectAtIndex(0), BXStr("department")), "name"), "Sales");
    EXPECT_EQ(shop.coordinator->cooperatingObjectStores()->count(), 1u);
}

TEST_P(MWDatabaseFetchTest, RelationshipsLoadOnFirstUse) {
    Shop shop(GetParam());
    Ref<BXArray> employees = shop.fetch("Employee");
    BXObject* ann = employees->objectAtIndex(0);
    Ref<BXObject> department = valueForKey(ann, BXStr("department"));
    ASSERT_TRUE(department);
    // Ann and Bob both have department 1, so both must lead to the same pointer, even while the
    // department is still a fault.
    EXPECT_EQ(department.get(), valueForKey(employees->objectAtIndex(1), BXStr("department")).get())
        << "one object per row in the editing context";
    EXPECT_TRUE(MWFault::isFault(department));
    // Getting the relationship left the department a fault; it is reading its name that sends the
    // one select.
    std::vector<std::string> selects = shop.selectsDuring([&] { EXPECT_EQ(text(department, "name"), "Sales"); });
    EXPECT_EQ(selects.size(), 1u) << "a department no fetch brought is fetched by its key";
    auto staff = BXCast<BXArray>(valueForKey(department, BXStr("employees")).get());
    ASSERT_TRUE(staff);
    std::vector<std::string> names = texts(staff, "name");
    // The relationship promises no order here, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "Eve"}));
    EXPECT_TRUE(std::find(staff->begin(), staff->end(), ann) != staff->end()) << "the fetched object, uniqued";
    std::vector<std::string> titles = texts(BXCast<BXArray>(valueForKey(ann, BXStr("projects")).get()), "title");
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Apollo", "Gemini"})) << "many-to-many through the assignments";
    EXPECT_EQ(text(valueForKey(department, BXStr("country")), "name"), "France");
}

TEST_P(MWDatabaseFetchTest, FaultsOfOneFetchLoadInBatches) {
    // Each fetch makes two faults of a kind; with a batch size of 2 the first touch loads both.
    for (unsigned batch : {0u, 2u}) {
        // A new Shop for each round loads the model and the database again, so neither the batch
        // settings nor the rows loaded in one round can spare a select in the next.
        Shop shop(GetParam());
        // Both settings are made before the first fetch: the entity's governs to-one faults such
        // as `department`, the relationship's governs to-many faults such as `employees`.
        shop.entity("Department")->setMaxNumberOfInstancesToBatchFetch(batch);
        shop.entity("Department")->relationshipNamed("employees")->setNumberOfToManyFaultsToBatchFetch(batch);
        // Selects expected for the second touch: with batch 0 the second fault needs its own, so
        // 1; with batch 2 it was loaded along with the first, so 0.
        size_t forTheSecond = batch > 1 ? 0 : 1;
        // Returns the number of selects that one touch costs, and checks the loaded names on the
        // way. It serves both kinds of relationship: a to-one value yields a single name, an array
        // yields its names sorted and joined, such as "Cid Dee".
        auto touch = [&](BXObject* object, const char* key, const char* name) {
            return shop.selectsDuring([&] {
                std::vector<std::string> names;
                Ref<BXObject> value = valueForKey(object, BXStr(key));
                if (auto array = BXCast<BXArray>(value.get())) names = texts(array, "name");
                else names.push_back(text(value, "name"));
                std::sort(names.begin(), names.end());
                std::string joined;
                for (const std::string& n : names) joined += (joined.empty() ? "" : " ") + n;
                EXPECT_EQ(joined, name) << key << ", batch " << batch;
            }).size();
        };
        Ref<BXArray> employees = shop.fetch("Employee");  // Ann of Sales, Cid of Research
        EXPECT_EQ(touch(employees->objectAtIndex(0), "department", "Sales"), 1u) << "batch " << batch;
        EXPECT_EQ(touch(employees->objectAtIndex(2), "department", "Research"), forTheSecond) << "batch " << batch;
        Ref<BXArray> departments = shop.fetch("Department");  // Research, Sales
        // All employees are already in the editing context, yet the to-many fault still costs a
        // select, because which of them belong to the department has not been fetched.
        EXPECT_EQ(touch(departments->objectAtIndex(0), "employees", "Cid Dee"), 1u) << "batch " << batch;
        EXPECT_EQ(touch(departments->objectAtIndex(1), "employees", "Ann Bob Eve"), forTheSecond) << "batch " << batch;
    }
}

TEST_P(MWDatabaseFetchTest, AFaultOfAMissingRowRaisesAndStaysAFault) {
    Shop shop(GetParam());
    // The fixture's employees have ids 1 to 5, so 99 has no row. Making the fault must succeed all
    // the same; the failure is due at the first read, which is why only that is wrapped in
    // `raised`.
    Ref<MWGlobalID> missing = shop.entity("Employee")->globalIDForRow(
        BXDictionary::dictionaryWithPairs({{BXStr("id"), number(99)}}));
    Ref<BXObject> fault = shop.editingContext->faultForGlobalID(missing);
    std::string failure = raised([&] { valueForKey(fault, BXStr("name")); });
    EXPECT_NE(failure.find("referential integrity"), std::string::npos) << failure;
    EXPECT_TRUE(MWFault::isFault(fault)) << "not an empty object";
    // A fault of an entity that caches its objects is loaded by filling the cache.
    Ref<MWGlobalID> japan = shop.entity("Country")->globalIDForRow(BXDictionary::dictionaryWithPairs({{BXStr("id"), number(2)}}));
    // No Country has been fetched yet, so this single fault is what must fill the cache checked
    // below.
    Ref<BXObject> country = shop.editingContext->faultForGlobalID(japan);
    EXPECT_EQ(text(country, "name"), "Japan");
    EXPECT_TRUE(shop.context->database()->resultCacheForEntityNamed(BXStr("Country")));
}

TEST_P(MWDatabaseFetchTest, DeepFetchAnswersEachConcreteEntityInTurn) {
    Shop shop(GetParam());
    std::vector<std::string> selects;
    Ref<BXArray> parties;
    selects = shop.selectsDuring([&] { parties = shop.fetch("Party"); });
    std::vector<std::string> found;
    // The class description names the object's concrete entity, Person or Company, although the
    // fetch was made on Party.
    for (BXObject* party : BXEach<>(parties))
        found.push_back(classDescription(party)->entityName()->utf8() + " " + text(party, "name"));
    // The sub-entities are queued from the last to the first and run from the end of the queue.
    EXPECT_EQ(found, (std::vector<std::string>{"Person Pat", "Person Quinn", "Company Acme"}));
    EXPECT_EQ(selects.size(), 2u) << "one select per concrete entity, none for the abstract root";
    // Fetching the sub-entity on its own must not make second objects: the first party is still
    // the same Pat.
    shop.fetch("Person");
    EXPECT_EQ(shop.fetch("Party")->objectAtIndex(0), parties->objectAtIndex(0));
}

TEST_P(MWDatabaseFetchTest, ComparingWithAnObjectIsAForeignKeyCondition) {
    Shop shop(GetParam());
    // Sorted by name, Research comes before Sales, so index 0 is department 2, the one with Cid
    // and Dee.
    Ref<BXObject> research = shop.fetch("Department")->objectAtIndex(0);
    ASSERT_EQ(text(research, "name"), "Research");
    Ref<BXArray> staff;
    std::vector<std::string> selects = shop.selectsDuring(
        [&] { staff = shop.fetch("Employee", MWQualifier::qualifierWithQualifierFormat("department = %@", research.get())); });
    EXPECT_EQ(texts(staff, "name"), (std::vector<std::string>{"Cid", "Dee"}));
    ASSERT_EQ(selects.size(), 1u);
    // The tables are those of the unqualified fetch (the flattened department name's join): the
    // condition is on the employee's own foreign key and joins nothing more.
    std::vector<std::string> plain = shop.selectsDuring([&] { shop.fetch("Employee"); });
    ASSERT_EQ(plain.size(), 1u);
    // Cuts out the text from FROM up to WHERE or ORDER, whichever comes first. A word that is
    // missing gives `npos`, the largest value, so `min` picks the other one; with neither, the
    // rest of the statement is taken. A statement without FROM would make `substr` throw, so the
    // count of one select is asserted first.
    auto tables = [](const std::string& select) {
        size_t from = select.find("FROM"), where = select.find("WHERE", from), order = select.find("ORDER", from);
        return select.substr(from, std::min(where, order) - from);
    };
    EXPECT_EQ(tables(selects[0]), tables(plain[0])) << selects[0] << "\n" << plain[0];
    // `t0` is the alias of the employee's own table, so the object was reduced to a comparison
    // with its key.
    EXPECT_NE(selects[0].find("t0.DEPARTMENT_ID ="), std::string::npos) << selects[0];
}

TEST_P(MWDatabaseFetchTest, AResultCacheAnswersOnlyFetchesItMayAnswer) {
    Shop shop(GetParam());
    // The first fetch costs one select and fills the cache that the next one is answered from.
    EXPECT_EQ(shop.selectsDuring([&] { EXPECT_EQ(texts(shop.fetch("Country"), "name"), (std::vector<std::string>{"France", "Japan"})); })
                  .size(),
              1u);
    EXPECT_TRUE(shop.selectsDuring([&] {
                        EXPECT_EQ(texts(shop.fetch("Country", MWQualifier::qualifierWithQualifierFormat("name = 'Japan'")), "name"),
                                  (std::vector<std::string>{"Japan"}));
                    })
                    .empty())
        << "filtered in memory";
    // A fetch that locks, refreshes or brings its own SQL must see the database.
    struct Case {
        // Each case is a label for failure messages and a function that changes one setting. The
        // lambdas capture nothing, which is what lets them be stored as plain function pointers.
        const char* what;
        void (*set)(MWFetchSpecification*);
    } cases[] = {
        {"locking", [](MWFetchSpecification* s) { s->setLocksObjects(true); }},
        {"refreshing", [](MWFetchSpecification* s) { s->setRefreshesRefetchedObjects(true); }},
        {"custom query",
         [](MWFetchSpecification* s) {
             s->setHints(BXDictionary::dictionaryWithPairs(
                 {{BXStr(MWCustomQueryExpressionHintKey.view()), BXStr("SELECT ID, NAME FROM COUNTRY")}}));
         }},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that the lock of the first case does not carry over and hide
        // what the later settings do.
        Ref<MWFetchSpecification> specification = shop.specification("Country");
        c.set(specification);
        Ref<BXArray> countries;
        EXPECT_EQ(shop.selectsDuring([&] { countries = shop.editingContext->objectsWithFetchSpecification(specification); }).size(), 1u)
            << c.what;
        EXPECT_EQ(countries->count(), 2u) << c.what;
        // A locking fetch can leave its transaction open. Rolling it back lets the next case start
        // without one; the test on the nesting level skips cases that opened none.
        if (shop.context->transactionNestingLevel() > 0) shop.context->rollbackTransaction();
    }
}

TEST_P(MWDatabaseFetchTest, AFetchLimitStopsTheFetchOrAsksTheHandler) {
    Shop shop(GetParam());
    Ref<MWFetchSpecification> limited = shop.specification("Employee");
    // Without the hint, the limit simply ends the fetch: the first three by name are Ann, Bob and
    // Cid.
    limited->setFetchLimit(3);
    EXPECT_EQ(texts(shop.editingContext->objectsWithFetchSpecification(limited), "name"),
              (std::vector<std::string>{"Ann", "Bob", "Cid"}));

    // With prompting, a handler that says yes is asked after the third object and each later one.
    FetchLimitHandler::staticClass()->addMethod(
        "editingContext:shouldContinueFetchingWithCurrentObjectCount:originalLimit:objectStore:",
        BXMethod(&FetchLimitHandler::shouldContinue));
    Ref<FetchLimitHandler> handler = make<FetchLimitHandler>();
    shop.editingContext->setMessageHandler(handler);
    // The same specification, limit included, is used again; the hint alone turns stopping into
    // asking.
    limited->setHints(BXDictionary::dictionaryWithPairs({{BXStr(MWPromptAfterFetchLimitHintKey.view()), BXNumber::numberWithBool(true)}}));
    EXPECT_EQ(shop.editingContext->objectsWithFetchSpecification(limited)->count(), 5u);
    // The handler is asked at 5 as well, although no sixth row exists: the question comes once the
    // count has reached the limit, before the fetch has found the rows to be at an end.
    EXPECT_EQ(handler->asked, (std::vector<unsigned>{3, 4, 5}));
}

TEST_P(MWDatabaseFetchTest, ARefreshingFetchMergesTheOutsideChangeIntoAChangedObject) {
    Shop shop(GetParam());
    Ref<BXObject> ann = shop.fetch("Employee")->objectAtIndex(0);
    Ref<MWGlobalID> annID(shop.editingContext->globalIDForObject(ann));
    // The change is announced before it is made, while the salary still reads 100, so the editing
    // context counts the object as changed when the refresh arrives.
    shop.editingContext->objectWillChange(ann);
    takeValue(ann, number(150), BXStr("salary"));
    shop.outside->updateValuesInRowDescribedByQualifier(
        BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Anna")}, {BXStr("salary"), number(999)}}),
        MWQualifier::qualifierWithQualifierFormat("id = 1"), shop.entity("Employee"));

    shop.fetch("Employee");
    EXPECT_EQ(text(ann, "name"), "Ann") << "a plain fetch keeps the snapshot in effect";
    Ref<MWFetchSpecification> refreshing = shop.specification("Employee");
    refreshing->setRefreshesRefetchedObjects(true);
    // Created after the plain fetch, so it records only what the refreshing fetch posts.
    InvalidationRecorder invalidated(shop.context);
    EXPECT_EQ(shop.editingContext->objectsWithFetchSpecification(refreshing)->objectAtIndex(0), ann.get());
    // All five rows are fetched again, but four equal their snapshots, so a single notification
    // with Ann's identifier is expected.
    EXPECT_EQ(invalidated.posted, (std::vector<std::string>{annID->description()->utf8()})) << "only the changed row";
    EXPECT_EQ(text(shop.context->database()->snapshotForGlobalID(annID), "name"), "Anna");
    EXPECT_EQ(text(ann, "name"), "Anna") << "the other writer's value";
    // The merge starts from Ann with 100. The other writer set Anna and 999, the object itself
    // 150. The name was changed on one side only and takes the new value; the salary was changed
    // on both sides, and the object's own value wins.
    EXPECT_EQ(text(ann, "salary"), "150") << "the object's own change";
}

TEST_P(MWDatabaseFetchTest, AfterInvalidatingAllObjectsTheNextTouchRefetches) {
    Shop shop(GetParam());
    Ref<BXObject> ann = shop.fetch("Employee")->objectAtIndex(0);
    shop.outside->updateValuesInRowDescribedByQualifier(BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Anna")}}),
                                                        MWQualifier::qualifierWithQualifierFormat("id = 1"),
                                                        shop.entity("Employee"));
    shop.context->invalidateAllObjects();
    // The object is turned back into a fault in place: `ann` is still the same pointer, and the
    // next read loads the new row into it.
    EXPECT_TRUE(MWFault::isFault(ann));
    EXPECT_EQ(shop.selectsDuring([&] { EXPECT_EQ(text(ann, "name"), "Anna"); }).size(), 1u);
}

TEST_P(MWDatabaseFetchTest, AFailedFetchLeavesNothingSuppressedOrFetching) {
    Shop shop(GetParam());
    // This fetch records the snapshot with the name Ann. The outside update then makes the row
    // differ from it, which is what the locking fetch must notice.
    shop.fetch("Employee");
    shop.outside->updateValuesInRowDescribedByQualifier(BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Anna")}}),
                                                        MWQualifier::qualifierWithQualifierFormat("id = 1"),
                                                        shop.entity("Employee"));
    Ref<MWFetchSpecification> locking = shop.specification("Employee");
    locking->setLocksObjects(true);
    std::string failure = raised([&] { shop.editingContext->objectsWithFetchSpecification(locking); });
    EXPECT_NE(failure.find("attempt to lock object that has out of date snapshot"), std::string::npos) << failure;
    // The count is read from a static function and does not belong to this Shop. Were it left
    // above zero by the exception, notifications would stay suppressed after this test too.
    EXPECT_EQ(MWObserverCenter::observerNotificationSuppressCount(), 0u);
    // The fetches so far shared one channel, so the one at index 0 is the channel whose fetch
    // failed.
    MWDatabaseChannel* channel = BXCast<MWDatabaseChannel>(shop.context->registeredChannels()->objectAtIndex(0));
    EXPECT_FALSE(channel->isFetchInProgress());
    EXPECT_FALSE(channel->isLocking());
    // The failed fetch was a locking one, so its transaction is ended before the context is used
    // for a plain fetch.
    shop.context->rollbackTransaction();
    EXPECT_EQ(shop.fetch("Employee")->count(), 5u) << "the next fetch runs";
}

}  // namespace

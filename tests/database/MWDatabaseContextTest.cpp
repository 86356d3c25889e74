// MWDatabaseContextTest.cpp - finding and making database contexts, and the snapshots of their
// transactions, which follow the transactions of a real connection (SQLite and PostgreSQL).
#include "MWDatabaseFixtures.h"

#include "control/MWEditingContext.h"
#include "control/MWKeyGlobalID.h"
#include "control/MWFetchSpecification.h"
#include "control/MWNull.h"
#include "control/MWObjectStoreCoordinator.h"
#include "control/MWTemporaryGlobalID.h"

namespace {

// Adds a database context with an open channel to the firm database. The inherited constructors
// let a test pass the adaptor's name or take the default. The order of the members matters: the
// context needs the database of the base class, and the channel needs the context.
struct FirmContext : FirmDatabase {
    using FirmDatabase::FirmDatabase;

    // The init method answers a pointer to the object that make() created. The temporary reference
    // lives until the end of the expression, by which time the member holds its own.
    Ref<MWDatabaseContext> context = Ref<MWDatabaseContext>(make<MWDatabaseContext>()->initWithDatabase(database));
    Ref<MWAdaptorChannel> channel = openChannel(context);

    // Static, as it runs while the members are still being initialized and uses nothing but its
    // argument. With the channel open, the adaptor context has a connection before a test begins
    // its first transaction.
    static Ref<MWAdaptorChannel> openChannel(MWDatabaseContext* context) {
        Ref<MWAdaptorChannel> channel = context->adaptorContext()->createAdaptorChannel();
        channel->openChannel();
        return channel;
    }
};

// The tests whose transactions the server runs, on each adaptor.
class MWDatabaseContextTransactionTest : public ::testing::TestWithParam<std::string> {};

#ifdef MW_TESTS_POSTGRESQL
// The parameter is the adaptor's name, which each test hands to FirmContext. The lambda also uses
// it as the suffix of the test's name, so it must consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Adaptors, MWDatabaseContextTransactionTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });
#else
// Without the PostgreSQL switch the same tests run on SQLite alone.
INSTANTIATE_TEST_SUITE_P(Adaptors, MWDatabaseContextTransactionTest, ::testing::Values("SQLite"),
                         [](const auto& info) { return info.param; });
#endif

// Two nested levels each record one snapshot. The inner commit only moves its snapshot outwards,
// and the outer commit brings both to the database. The comparisons use pointers, so it is the
// recorded dictionary itself that must come back, not an equal copy.
TEST_P(MWDatabaseContextTransactionTest, SnapshotsReachTheDatabaseWhenTheOutermostCommits) {
    FirmContext firm(GetParam());
    Ref<MWGlobalID> one = firm.globalID("Department", 1), two = firm.globalID("Department", 2);
    Ref<BXDictionary> first = firm.snapshot(1, "first"), second = firm.snapshot(2, "second");

    firm.context->beginTransaction();
    firm.context->recordSnapshot(first, one);
    firm.context->beginTransaction();
    firm.context->recordSnapshot(second, two);
    // The context's own lookup sees the snapshot of the innermost level at once, before any
    // commit.
    EXPECT_EQ(firm.context->snapshotForGlobalID(two).get(), second.get());
    EXPECT_FALSE(firm.database->snapshotForGlobalID(two)) << "the other contexts see nothing yet";
    firm.context->commitTransaction();
    // The local lookup looks only at the levels of the context, so this proves that the inner
    // level's snapshot was handed on and not lost with the level.
    EXPECT_EQ(firm.context->localSnapshotForGlobalID(two).get(), second.get()) << "merged into the outer level";
    EXPECT_FALSE(firm.database->snapshotForGlobalID(two));
    firm.context->commitTransaction();
    EXPECT_EQ(firm.context->transactionNestingLevel(), 0u);
    EXPECT_EQ(firm.database->snapshotForGlobalID(one).get(), first.get());
    EXPECT_EQ(firm.database->snapshotForGlobalID(two).get(), second.get());
    // After the outermost commit no level is left, so the local lookup finds nothing while the
    // general one goes on to the database.
    EXPECT_FALSE(firm.context->localSnapshotForGlobalID(two));
    EXPECT_EQ(firm.context->snapshotForGlobalID(two).get(), second.get()) << "from the database";

    // A rolled back level is dropped.
    Ref<MWGlobalID> three = firm.globalID("Department", 3);
    // The earlier transactions have ended, so this is an outermost level again, and rolling it
    // back leaves department 3 unknown to both the context and the database.
    firm.context->beginTransaction();
    firm.context->recordSnapshot(firm.snapshot(3), three);
    firm.context->rollbackTransaction();
    EXPECT_FALSE(firm.context->snapshotForGlobalID(three));
    EXPECT_FALSE(firm.database->snapshotForGlobalID(three));
}

// One identifier is forgotten and then recorded anew, another is only forgotten. If the commit
// recorded first and forgot afterwards, the fresh snapshot of the first would be lost.
TEST_P(MWDatabaseContextTransactionTest, ACommitForgetsBeforeItRecords) {
    FirmContext firm(GetParam());
    InvalidationRecorder recorder(firm.database);
    CountingSwitch off(false);  // so that each forget is posted
    Ref<MWGlobalID> kept = firm.globalID("Employee", 1), dropped = firm.globalID("Employee", 2);
    // The database takes snapshots directly, without a transaction. These are the old values that
    // the commit has to replace or remove.
    firm.database->recordSnapshot(firm.snapshot(1, "old"), kept);
    firm.database->recordSnapshot(firm.snapshot(2, "old"), dropped);
    Ref<BXDictionary> fresh = firm.snapshot(1, "new");

    firm.context->beginTransaction();
    firm.context->forgetSnapshotForGlobalID(kept);
    firm.context->recordSnapshot(fresh, kept);
    firm.context->forgetSnapshotForGlobalID(dropped);
    firm.context->commitTransaction();
    EXPECT_EQ(firm.database->snapshotForGlobalID(kept).get(), fresh.get()) << "recorded again after it was forgotten";
    EXPECT_FALSE(firm.database->snapshotForGlobalID(dropped));
    // One notice for each forgotten identifier, including the one that has a snapshot again at the
    // end.
    EXPECT_EQ(recorder.posted.size(), 2u);
}

// Checks the two conditions in turn: first that a transaction is open, then that neither argument
// is null. The messages are compared in full, so a change of wording in the context has to be made
// here too.
TEST(MWDatabaseContextTest, RecordingAndForgettingNeedATransaction) {
    FirmContext firm;
    Ref<MWGlobalID> one = firm.globalID("Department", 1);
    EXPECT_EQ(raised([&] { firm.context->recordSnapshot(firm.snapshot(1), one); }),
              "BXInvalidArgumentException: recordSnapshot:forGlobalID:: cannot record objects in a context when no "
              "transaction is in progress\n");
    EXPECT_EQ(raised([&] { firm.context->forgetSnapshotForGlobalID(one); }),
              "BXInvalidArgumentException: forgetSnapshotForGlobalID:: cannot forget objects in a context when no "
              "transaction is in progress\n");
    // With a transaction open, the errors that follow can only come from the null arguments.
    firm.context->beginTransaction();
    EXPECT_EQ(raised([&] { firm.context->recordSnapshot(nullptr, one); }),
              "BXInvalidArgumentException: recordSnapshot:forGlobalID:: snapshot may not be nil when snapshotting\n");
    EXPECT_EQ(raised([&] { firm.context->recordSnapshot(firm.snapshot(1), nullptr); }),
              "BXInvalidArgumentException: recordSnapshot:forGlobalID:: Global ID may not be nil when uniquing\n");
    // Both failed calls leave the transaction usable, and it is ended here in the regular way.
    firm.context->rollbackTransaction();
}

TEST(MWDatabaseContextTest, ToManySnapshotsOfALevelHideTheDatabasesAndFollowTheSwitch) {
    FirmContext firm;
    Ref<MWGlobalID> department = firm.globalID("Department", 1);
    Ref<BXArray> employees = BXArray::arrayWithObjects({firm.globalID("Employee", 5).get()});
    // A to-many list is recorded under the identifier of its source object and the name of the
    // relationship, here department 1 and "employees".
    firm.database->recordSnapshot(employees, department, BXStr("employees"));

    firm.context->beginTransaction();
    // The null object stands in for a list and marks the relationship in this level, so the lookup
    // stops here and does not go on to the database.
    firm.context->recordSnapshot(MWNull::null(), department, BXStr("employees"));
    EXPECT_FALSE(firm.context->snapshotForSourceGlobalID(department, BXStr("employees")))
        << "out of date in this transaction: the database's older list is not answered";
    firm.context->rollbackTransaction();
    // The mark goes with its level, and the database's list, which was never touched, is answered
    // again.
    EXPECT_EQ(firm.context->snapshotForSourceGlobalID(department, BXStr("employees")).get(), employees.get());

    // The switch is a static setting of the class, not of this context. With it off, the lookup
    // finds nothing although the database still holds the list.
    MWDatabaseContext::_setUseToManyCaching(false);
    EXPECT_FALSE(firm.context->snapshotForSourceGlobalID(department, BXStr("employees")));
    // Turned on again because the setting outlasts this test and would change the tests that run
    // after it.
    MWDatabaseContext::_setUseToManyCaching(true);
}

TEST(MWDatabaseContextTest, APessimisticStrategyMustBeChosenBeforeAnythingIsFetched) {
    FirmContext firm;
    // Nothing is recorded yet, so the strategy may change freely: to 1, the one the message below
    // calls 'Pessimistic', and back to 0.
    firm.context->setUpdateStrategy(1);
    firm.context->setUpdateStrategy(0);
    // A single snapshot in the database is enough to count as fetched, even though it did not come
    // through the context.
    firm.database->recordSnapshot(firm.snapshot(1), firm.globalID("Department", 1));
    EXPECT_NE(raised([&] { firm.context->setUpdateStrategy(1); })
                  .find("Unable to change update strategy to 'Pessimistic' once objects have been fetched."),
              std::string::npos);
    // The refused change leaves the strategy as it was.
    EXPECT_EQ(firm.context->updateStrategy(), 0);
}

// A delegate that lets only the identifiers of one entity be invalidated.
class InvalidationDelegate : public BXObject {
    BX_CLASS(InvalidationDelegate, BXObject)

public:
    // Set by the test between calls, so one delegate can refuse everything first and allow one
    // entity later.
    std::string allowedEntity;
    bool shouldInvalidate(MWDatabaseContext*, MWKeyGlobalID* globalID, BXDictionary*) {
        return globalID->entityName()->isEqualToString(allowedEntity);
    }
};

// Defines the run-time class that BX_CLASS declares. The test needs it for staticClass() and
// addMethod.
BX_DEFINE_CLASS(InvalidationDelegate, BXObject)

TEST(MWDatabaseContextTest, InvalidationForgetsWhatTheDelegateAllowsAndIsPostedByTheContext) {
    FirmContext firm;
    CountingSwitch on(true);
    // The delegate method is found by its selector name at run time and not through a C++
    // override, so it is added to the class before the delegate is set.
    InvalidationDelegate::staticClass()->addMethod("databaseContext:shouldInvalidateObjectWithGlobalID:snapshot:",
                                                   BXMethod(&InvalidationDelegate::shouldInvalidate));
    // Listens to the context and not to the database, so only notices that the context itself
    // posts are recorded.
    InvalidationRecorder recorder(firm.context);
    Ref<MWGlobalID> employee = firm.globalID("Employee", 1), department = firm.globalID("Department", 1);
    firm.database->recordSnapshot(firm.snapshot(1), employee);
    firm.database->recordSnapshot(firm.snapshot(1), department);
    Ref<BXArray> both = BXArray::arrayWithObjects({employee.get(), department.get()});

    auto delegate = make<InvalidationDelegate>();
    firm.context->setDelegate(delegate);
    // Neither identifier belongs to this entity, so the delegate refuses both and the snapshots
    // stay.
    delegate->allowedEntity = "Project";
    firm.context->invalidateObjectsWithGlobalIDs(both);
    EXPECT_TRUE(firm.database->snapshotForGlobalID(employee));
    EXPECT_TRUE(recorder.posted.empty()) << "nothing forgotten, nothing posted";
    // Now one of the two passes: the department's snapshot goes, and the employee's stays although
    // both were in the same call.
    delegate->allowedEntity = "Department";
    firm.context->invalidateObjectsWithGlobalIDs(both);
    EXPECT_TRUE(firm.database->snapshotForGlobalID(employee));
    EXPECT_FALSE(firm.database->snapshotForGlobalID(department));
    // The database's notice, posted again by the context for its coordinator.
    EXPECT_EQ(recorder.posted, std::vector<std::string>{"<MWKeyGlobalID Department (1)>"});

    // Invalidating everything drops the result caches and is announced even with nothing to forget.
    firm.context->setDelegate(nullptr);
    // Gives the entity a result cache, so that its absence after the invalidation proves
    // something.
    firm.database->setResultCache(BXArray::arrayWithObjects({employee.get()}), BXStr("Employee"));
    int announced = 0;
    // The block holds a reference to the local counter, so the observer must be removed before the
    // test returns.
    Ref<BXObject> token = BXNotificationCenter::defaultCenter()->addObserverForName(
        MWInvalidatedAllObjectsInStoreNotification, firm.context, [&announced](BXNotification*) { ++announced; });
    firm.context->invalidateAllObjects();
    // The second call finds no snapshots left, yet it must be announced like the first, which
    // makes two.
    firm.context->invalidateAllObjects();
    BXNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(announced, 2);
    EXPECT_FALSE(firm.database->hasSnapshots());
    EXPECT_FALSE(firm.database->resultCacheForEntityNamed(BXStr("Employee")));
}

TEST(MWDatabaseContextTest, AChangeNoticeOfTheContextDropsTheResultCachesOfTheEntitiesItNames) {
    FirmContext firm;
    CountingSwitch on(true);
    Ref<MWGlobalID> employee = firm.globalID("Employee", 1), department = firm.globalID("Department", 1);
    for (MWGlobalID* globalID : {employee.get(), department.get()}) firm.database->recordSnapshot(firm.snapshot(1), globalID);
    firm.database->setResultCache(BXArray::arrayWithObjects({employee.get()}), BXStr("Employee"));
    firm.database->setResultCache(BXArray::arrayWithObjects({department.get()}), BXStr("Department"));
    // Posted in the name of the context, as a store would report a change. It lists employee 9,
    // while the cached result holds employee 1: the entity decides which cache is dropped, not the
    // identifier.
    BXNotificationCenter::defaultCenter()->postNotificationName(
        MWObjectsChangedInStoreNotification, firm.context,
        BXDictionary::dictionaryWithPairs({{MWUpdatedKey, BXArray::arrayWithObjects({firm.globalID("Employee", 9).get()})}}));
    EXPECT_FALSE(firm.database->resultCacheForEntityNamed(BXStr("Employee")));
    // The notice names no department, so this cache is kept.
    EXPECT_TRUE(firm.database->resultCacheForEntityNamed(BXStr("Department")));
}

// Locks belong to the outermost transaction, not to the level that was open when they were
// registered. A commit or a rollback of that transaction ends them all, and they can also be given
// up one by one.
TEST_P(MWDatabaseContextTransactionTest, LocksLastUntilTheOutermostTransactionEnds) {
    FirmContext firm(GetParam());
    Ref<MWGlobalID> one = firm.globalID("Employee", 1);
    firm.context->beginTransaction();
    firm.context->registerLockedObjectWithGlobalID(one);
    firm.context->beginTransaction();
    firm.context->commitTransaction();
    EXPECT_TRUE(firm.context->isObjectLockedWithGlobalID(one, nullptr)) << "a nested commit keeps the locks";
    firm.context->commitTransaction();
    EXPECT_FALSE(firm.context->isObjectLockedWithGlobalID(one));

    firm.context->beginTransaction();
    // The identifiers run from 0 to 1000 and so include employee 1, the one checked after the
    // rollback.
    for (int id = 0; id < 1001; ++id) firm.context->registerLockedObjectWithGlobalID(firm.globalID("Employee", id));
    firm.context->rollbackTransaction();
    EXPECT_FALSE(firm.context->isObjectLockedWithGlobalID(one));
    // No transaction is open here. Unlike recording a snapshot, registering a lock does not need
    // one, and forgetLocksForObjectsWithGlobalIDs takes it back without a commit.
    firm.context->registerLockedObjectWithGlobalID(one);
    firm.context->forgetLocksForObjectsWithGlobalIDs(BXArray::arrayWithObjects({one.get()}));
    EXPECT_FALSE(firm.context->isObjectLockedWithGlobalID(one));
}

TEST(MWDatabaseContextTest, OwnsTheKeyIdentifiersObjectsAndFetchesOfItsDatabasesEntities) {
    FirmContext firm;
    Ref<MWGlobalID> employee = firm.globalID("Employee", 1);
    EXPECT_TRUE(firm.context->ownsGlobalID(employee));
    // A temporary identifier names no entity and no key, so there is nothing by which a context
    // could claim it.
    EXPECT_FALSE(firm.context->ownsGlobalID(make<MWTemporaryGlobalID>()));
    Ref<BXObject> key = BXNumber::numberWithInt(1);
    // The factory takes a plain array of pointers and a count. The reference in key keeps the
    // number alive while the array points to it.
    BXObject* keys[] = {key.get()};
    // The kind of identifier is not enough: no model of this database has the entity "Planet".
    EXPECT_FALSE(firm.context->ownsGlobalID(MWKeyGlobalID::globalIDWithEntityName(BXStr("Planet"), keys, 1)));
    EXPECT_EQ(firm.context->entityForGlobalID(employee), firm.entity("Employee"));
    EXPECT_EQ(firm.context->entityForGlobalID(firm.globalID("Department", 1)), firm.entity("Department"));
    EXPECT_TRUE(firm.context->handlesFetchSpecification(MWFetchSpecification::fetchSpecificationWithEntityName("Project")));
    EXPECT_FALSE(firm.context->handlesFetchSpecification(MWFetchSpecification::fetchSpecificationWithEntityName("Planet")));
    // Made with neither an editing context nor an identifier, so ownership cannot be read from a
    // registration or a global ID.
    Ref<BXObject> project =
        firm.entity("Project")->classDescriptionForInstances()->createInstanceWithEditingContext(nullptr, nullptr);
    EXPECT_TRUE(firm.context->ownsObject(project));
    // The text of an entity's name does not make a string one of that entity's objects.
    EXPECT_FALSE(firm.context->ownsObject(BXStr("Project")));
}

TEST(MWDatabaseContextTest, ACoordinatorGetsOneContextPerDatabaseOnDemand) {
    TemporaryDirectory directory;
    Ref<MWModel> model = FirmDatabase::firmModel(directory);
    auto group = make<MWModelGroup>();
    group->addModel(model);
    auto coordinator = make<MWObjectStoreCoordinator>();
    // The coordinator gets a model group of its own, and this is where the model for the entity
    // "Employee" is found when a context has to be made.
    setModelGroup(coordinator, group);

    // The coordinator asks for a store when none owns a fetch specification's entity.
    Ref<MWFetchSpecification> fetch = MWFetchSpecification::fetchSpecificationWithEntityName("Employee", nullptr, nullptr);
    MWCooperatingObjectStore* store = coordinator->objectStoreForFetchSpecification(fetch);
    auto context = BXCast<MWDatabaseContext>(store);
    // The cast answers null for any other kind of store, and the assertion stops the test before
    // the pointer is used.
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->database()->models()->containsObjectIdenticalTo(model));
    // Asking again by model gives the context made above and not a second one.
    EXPECT_EQ(MWDatabaseContext::registeredDatabaseContextForModel(model, coordinator).get(), context);

    // Asked for an identifier or an object, a coordinator without stores gets one the same way.
    for (bool byObject : {false, true}) {
        // A new coordinator for each pass, since the context made in the first would otherwise
        // answer the second request too.
        auto another = make<MWObjectStoreCoordinator>();
        setModelGroup(another, group);
        Ref<MWGlobalID> globalID = model->entityNamed(BXStr("Project"))->globalIDForRow(
            BXDictionary::dictionaryWithPairs({{BXStr("id"), BXNumber::numberWithInt(1)}}));
        Ref<BXObject> project =
            model->entityNamed(BXStr("Project"))->classDescriptionForInstances()->createInstanceWithEditingContext(nullptr, nullptr);
        MWCooperatingObjectStore* found =
            byObject ? another->objectStoreForObject(project) : another->objectStoreForGlobalID(globalID);
        EXPECT_TRUE(BXCast<MWDatabaseContext>(found)) << (byObject ? "object" : "identifier");
    }

    // A second model of the same database joins it; one of another database gets its own.
    TemporaryDirectory elsewhere;
    // Two more model objects, both of the same firm: one on the first directory and so the same
    // database, the other on a different directory.
    Ref<MWModel> sameDatabase = FirmDatabase::firmModel(directory), otherDatabase = FirmDatabase::firmModel(elsewhere);
    EXPECT_EQ(MWDatabaseContext::registeredDatabaseContextForModel(sameDatabase, coordinator).get(), context);
    Ref<MWDatabaseContext> other = MWDatabaseContext::registeredDatabaseContextForModel(otherDatabase, coordinator);
    EXPECT_NE(other.get(), context);
    // One store for each database: the model that joined the first context added none.
    EXPECT_EQ(coordinator->cooperatingObjectStores()->count(), 2u);

    // Through an editing context: its root store must be a coordinator or a context that takes the model.
    Ref<MWEditingContext> editingContext = Ref<MWEditingContext>(make<MWEditingContext>()->initWithParentObjectStore(coordinator));
    EXPECT_EQ(MWDatabaseContext::registeredDatabaseContextForModel(model, editingContext).get(), context);
    // The root store here is a database context itself, with no coordinator that could take in
    // another one.
    Ref<MWEditingContext> onContext = Ref<MWEditingContext>(make<MWEditingContext>()->initWithParentObjectStore(context));
    EXPECT_EQ(MWDatabaseContext::registeredDatabaseContextForModel(model, onContext).get(), context);
    // The model belongs to the database in the other directory, which this context does not serve,
    // so the request raises instead of answering a context that does not fit.
    EXPECT_EQ(raised([&] { (void)MWDatabaseContext::registeredDatabaseContextForModel(otherDatabase, onContext); }),
              "BXInternalInconsistencyException: registeredDatabaseContextForModel:editingContext:: Cannot register "
              "the database context for the model Firm");
}

// With no class to register, the coordinator's request for a store goes unanswered, although its
// model group does know the entity.
TEST(MWDatabaseContextTest, NoContextIsMadeWhileTheClassToRegisterIsNone) {
    TemporaryDirectory directory;
    auto group = make<MWModelGroup>();
    group->addModel(FirmDatabase::firmModel(directory));
    auto coordinator = make<MWObjectStoreCoordinator>();
    setModelGroup(coordinator, group);
    MWDatabaseContext::setContextClassToRegister(nullptr);
    Ref<MWFetchSpecification> fetch = MWFetchSpecification::fetchSpecificationWithEntityName("Employee", nullptr, nullptr);
    MWCooperatingObjectStore* store = coordinator->objectStoreForFetchSpecification(fetch);
    // The class is a static setting shared by all tests, so it is put back before anything is
    // checked. The store found without it was kept in a variable.
    MWDatabaseContext::setContextClassToRegister(MWDatabaseContext::staticClass());
    EXPECT_FALSE(store);
    // Only database context classes are accepted. MWDatabase is not one, and the error must name
    // the refused class.
    EXPECT_NE(raised([] { MWDatabaseContext::setContextClassToRegister(MWDatabase::staticClass()); }).find("MWDatabase"),
              std::string::npos);
}

}  // namespace

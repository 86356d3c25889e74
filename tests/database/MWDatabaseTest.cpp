// MWDatabaseTest.cpp - a database's models, contexts, snapshots, counts, result caches and renaming.
#include "MWDatabaseFixtures.h"

#include "control/MWNull.h"
#include "control/MWTemporaryGlobalID.h"

#include <map>

namespace {

// Exercises a database's bookkeeping through its own calls: snapshots are filed under global
// identifiers, counts decide when a snapshot is released, and a result cache takes counts on the
// identifiers it lists. Each test builds its own FirmDatabase, so nothing recorded in one reaches
// the next. An InvalidationRecorder tells the two ways a snapshot can go apart: forgetting posts
// the identifier, while the last decrement does not. Counting depends on a CountingSwitch, which
// has to be alive and on before the counts a test relies on are taken. The last tests turn to
// which models a database serves and which contexts it knows.
TEST(MWDatabaseTest, CountsReleaseASnapshotSilentlyAndOnlyWhileTheSwitchIsOn) {
    FirmDatabase firm;
    InvalidationRecorder recorder(firm.database);
    Ref<MWGlobalID> seven = firm.globalID("Employee", 7);
    {
        // The inner block ends this switch's life before the one that turns counting off is made.
        CountingSwitch on(true);
        firm.database->recordSnapshot(firm.snapshot(7), seven);
        EXPECT_EQ(firm.database->snapshotRetainCountForGlobalID(seven), 0) << "recording does not count";
        // The count goes 0, 1, 2 and back to 1, where the snapshot must still be there; the next
        // decrement reaches 0 and drops it.
        firm.database->incrementSnapshotCountForGlobalID(seven);
        firm.database->incrementSnapshotCountForGlobalID(seven);
        firm.database->decrementSnapshotCountForGlobalID(seven);
        EXPECT_TRUE(firm.database->snapshotForGlobalID(seven));
        firm.database->decrementSnapshotCountForGlobalID(seven);
        EXPECT_FALSE(firm.database->snapshotForGlobalID(seven));
        // A released snapshot reads 0, just like one that was recorded and never counted, so a
        // count of 0 does not tell whether a snapshot exists.
        EXPECT_EQ(firm.database->snapshotRetainCountForGlobalID(seven), 0);
        EXPECT_TRUE(recorder.posted.empty()) << "a released snapshot leaves silently";

        // Without a count, a decrement does nothing, even without a snapshot; a temporary
        // identifier is never counted; a key identifier without snapshot cannot be.
        firm.database->decrementSnapshotCountForGlobalID(seven);
        firm.database->incrementSnapshotCountForGlobalID(make<MWTemporaryGlobalID>());
        // The message contains the address of this very database, so the expected text has to be
        // put together at run time.
        EXPECT_EQ(raised([&] { firm.database->incrementSnapshotCountForGlobalID(seven); }),
                  "BXInternalInconsistencyException: incrementSnapshotCountForGlobalID:: MWDatabase " +
                      BXString::stringWithFormat("0x%x", firm.database.get())->utf8() +
                      " -- is unable to increment snapshot count for object with global ID <MWKeyGlobalID Employee (7)> - "
                      "no snapshot exists");
    }
    CountingSwitch off(false);
    // The snapshot has to be recorded anew, because the last decrement above released the first
    // one.
    firm.database->recordSnapshot(firm.snapshot(7), seven);
    firm.database->incrementSnapshotCountForGlobalID(seven);
    firm.database->decrementSnapshotCountForGlobalID(seven);
    EXPECT_TRUE(firm.database->snapshotForGlobalID(seven)) << "nothing is counted while the switch is off";
    // With the switch off the count reads -1, which keeps "not counting" apart from a counted 0.
    EXPECT_EQ(firm.database->snapshotRetainCountForGlobalID(seven), -1);
    firm.database->forgetSnapshotForGlobalID(seven);
    // The recorder has listened since the start of the test, so a single entry shows that only the
    // explicit forget posted, not the earlier release.
    EXPECT_EQ(recorder.posted, std::vector<std::string>{"<MWKeyGlobalID Employee (7)>"});
}

TEST(MWDatabaseTest, ForgettingDropsSnapshotsToManySnapshotsAndCountsAndPostsThem) {
    FirmDatabase firm;
    CountingSwitch on(true);
    InvalidationRecorder recorder(firm.database);
    Ref<MWGlobalID> one = firm.globalID("Department", 1), two = firm.globalID("Department", 2);
    // Each department gets a row snapshot, a count of 1 and a to-many snapshot, so that forgetting
    // has all three to remove. The row's content does not matter here, which is why both use the
    // same one.
    for (MWGlobalID* globalID : {one.get(), two.get()}) {
        firm.database->recordSnapshot(firm.snapshot(1), globalID);
        firm.database->incrementSnapshotCountForGlobalID(globalID);
        // The third argument makes this a to-many snapshot: the identifiers at the far end of the
        // named relationship, kept apart from the row snapshot of the same source.
        firm.database->recordSnapshot(BXArray::arrayWithObjects({firm.globalID("Employee", 5).get()}), globalID,
                                      BXStr("employees"));
    }
    firm.database->forgetSnapshotsForGlobalIDs(BXArray::array());
    EXPECT_TRUE(recorder.posted.empty()) << "an empty array posts nothing";

    // The count of 1 does not protect the snapshot: forgetting ignores counts, unlike a decrement.
    firm.database->forgetSnapshotsForGlobalIDs(BXArray::arrayWithObjects({one.get()}));
    EXPECT_FALSE(firm.database->snapshotForGlobalID(one));
    EXPECT_FALSE(firm.database->snapshotForSourceGlobalID(one, BXStr("employees")));
    EXPECT_EQ(firm.database->snapshotRetainCountForGlobalID(one), 0);
    EXPECT_TRUE(firm.database->snapshotForSourceGlobalID(two, BXStr("employees")));

    // The cache is set while the second department still has its snapshot, since an identifier
    // without one would be refused.
    firm.database->setResultCache(BXArray::arrayWithObjects({two.get()}), BXStr("Department"));
    firm.database->forgetAllSnapshots();
    EXPECT_FALSE(firm.database->hasSnapshots());
    EXPECT_FALSE(firm.database->snapshotForSourceGlobalID(two, BXStr("employees")));
    EXPECT_TRUE(firm.database->resultCacheForEntityNamed(BXStr("Department"))) << "result caches stay";
    // The first department is posted once only: it was already gone when all snapshots were
    // forgotten.
    EXPECT_EQ(recorder.posted,
              (std::vector<std::string>{"<MWKeyGlobalID Department (1)>", "<MWKeyGlobalID Department (2)>"}));
}

TEST(MWDatabaseTest, ToManySnapshotsMergeByRelationshipAndOutOfDateReadsAsNone) {
    FirmDatabase firm;
    Ref<MWGlobalID> department = firm.globalID("Department", 1);
    Ref<BXArray> employees = BXArray::arrayWithObjects({firm.globalID("Employee", 5).get()});
    firm.database->recordSnapshot(employees, department, BXStr("employees"));
    // The outer dictionary is keyed by source identifier, the inner one by relationship name. The
    // null object marks a to-many snapshot as out of date, and reading it below gives none.
    firm.database->recordToManySnapshots(BXDictionary::dictionaryWithPairs(
        {{department, BXDictionary::dictionaryWithPairs({{BXStr("projects"), MWNull::null()}})}}));
    EXPECT_EQ(firm.database->snapshotForSourceGlobalID(department, BXStr("employees")).get(), employees.get())
        << "a relationship not named in the merge is kept";
    EXPECT_FALSE(firm.database->snapshotForSourceGlobalID(department, BXStr("projects")));
    EXPECT_FALSE(firm.database->hasSnapshots()) << "to-many snapshots are no row snapshots";
}

TEST(MWDatabaseTest, RenamingMovesSnapshotsAndToManySnapshotsToTheNewIdentifier) {
    FirmDatabase firm;
    CountingSwitch on(true);
    // One identifier has a row snapshot and a to-many snapshot, the other only a to-many snapshot.
    // Renaming must therefore move to-many snapshots even where there is no row to move.
    Ref<MWGlobalID> inserted = make<MWTemporaryGlobalID>(), withoutRow = make<MWTemporaryGlobalID>();
    Ref<MWGlobalID> saved = firm.globalID("Department", 8), savedWithoutRow = firm.globalID("Department", 9);
    Ref<BXDictionary> snapshot = firm.snapshot(8);
    Ref<BXArray> employees = BXArray::arrayWithObjects({firm.globalID("Employee", 5).get()});
    firm.database->recordSnapshot(snapshot, inserted);
    for (MWGlobalID* globalID : {inserted.get(), withoutRow.get()})
        firm.database->recordSnapshot(employees, globalID, BXStr("employees"));

    // The dictionary leads from each old identifier to its new one.
    firm.database->globalIDChanged(BXDictionary::dictionaryWithPairs({{inserted, saved}, {withoutRow, savedWithoutRow}}));
    EXPECT_EQ(firm.database->snapshotForGlobalID(saved).get(), snapshot.get()) << "the same snapshot, not a copy";
    EXPECT_EQ(firm.database->snapshotRetainCountForGlobalID(saved), 0) << "counts are not carried over";
    EXPECT_FALSE(firm.database->snapshotForGlobalID(inserted));
    for (MWGlobalID* globalID : {saved.get(), savedWithoutRow.get()})
        EXPECT_EQ(firm.database->snapshotForSourceGlobalID(globalID, BXStr("employees")).get(), employees.get());
    for (MWGlobalID* globalID : {inserted.get(), withoutRow.get()})
        EXPECT_FALSE(firm.database->snapshotForSourceGlobalID(globalID, BXStr("employees")))
            << "nothing stays under an old identifier";
}

TEST(MWDatabaseTest, AResultCacheCountsItsIdentifiersAndGivesTheCountsBack) {
    FirmDatabase firm;
    CountingSwitch on(true);
    Ref<MWGlobalID> one = firm.globalID("Department", 1), two = firm.globalID("Department", 2);
    firm.database->recordSnapshot(firm.snapshot(1), one);
    firm.database->recordSnapshot(firm.snapshot(2), two);
    firm.database->incrementSnapshotCountForGlobalID(two);  // another holder of the second

    // The cache takes one count for each identifier it lists: the first goes from 0 to 1, the
    // second from 1 to 2.
    firm.database->setResultCache(BXArray::arrayWithObjects({one.get(), two.get()}), BXStr("Department"));
    EXPECT_EQ(firm.database->snapshotRetainCountForGlobalID(one), 1);
    EXPECT_EQ(firm.database->snapshotRetainCountForGlobalID(two), 2);
    // Dropping the cache takes the first from 1 to 0, which releases its snapshot, and the second
    // from 2 to 1, which keeps it.
    firm.database->invalidateResultCacheForEntityNamed(BXStr("Department"));
    EXPECT_FALSE(firm.database->resultCacheForEntityNamed(BXStr("Department")));
    EXPECT_FALSE(firm.database->snapshotForGlobalID(one)) << "nobody else held it";
    EXPECT_EQ(firm.database->snapshotRetainCountForGlobalID(two), 1);

    // An identifier without snapshot refuses the cache, and the counts already taken are given
    // back, keeping the snapshots that were kept before.
    Ref<MWGlobalID> missing = firm.globalID("Department", 3), uncounted = firm.globalID("Department", 4);
    firm.database->recordSnapshot(firm.snapshot(4), uncounted);
    EXPECT_NE(raised([&] {
                  firm.database->setResultCache(BXArray::arrayWithObjects({missing.get(), two.get(), uncounted.get()}),
                                                BXStr("Department"));
              }).find("is unable to increment snapshot count"),
              std::string::npos);
    EXPECT_EQ(firm.database->snapshotRetainCountForGlobalID(two), 1);
    EXPECT_EQ(firm.database->snapshotRetainCountForGlobalID(uncounted), 0);
    // An ordinary decrement to 0 would have released this snapshot, as it did for the first
    // department above. Undoing a refused cache must leave a snapshot that nobody had counted.
    EXPECT_TRUE(firm.database->snapshotForGlobalID(uncounted));
    EXPECT_FALSE(firm.database->resultCacheForEntityNamed(BXStr("Department")));

    firm.database->setResultCache(BXArray::arrayWithObjects({two.get()}), BXStr("Department"));
    // Without an entity name the call still gives the counts back: the second department goes from
    // 1 to 2 with the cache and returns to 1.
    firm.database->invalidateResultCache();
    EXPECT_EQ(firm.database->snapshotRetainCountForGlobalID(two), 1);
    EXPECT_FALSE(firm.database->resultCacheForEntityNamed(BXStr("Department")));
}

TEST(MWDatabaseTest, ManySnapshotsComeAndGoWithoutLosingAny) {
    FirmDatabase firm;
    std::map<int, bool> expected;
    for (int id = 0; id < 5000; ++id) {
        firm.database->recordSnapshot(firm.snapshot(id), firm.globalID("Employee", id));
        expected[id] = true;
    }
    // Removals in the middle of probe runs shift the entries after them back.
    for (int id = 0; id < 5000; id += 3) {
        // Every third identifier goes, 0 to 4998, which is 1667 of the 5000.
        firm.database->forgetSnapshotsForGlobalIDs(BXArray::arrayWithObjects({firm.globalID("Employee", id).get()}));
        expected[id] = false;
    }
    // New entries go in after the removals, so insertion is tried on a table that has already been
    // shifted.
    for (int id = 5000; id < 6000; ++id) {
        firm.database->recordSnapshot(firm.snapshot(id), firm.globalID("Employee", id));
        expected[id] = true;
    }
    size_t kept = 0;
    // Removed identifiers are looked up too, so an entry that comes back shows as well as one that
    // is lost.
    for (const auto& [id, present] : expected) {
        Ref<BXDictionary> snapshot = firm.database->snapshotForGlobalID(firm.globalID("Employee", id));
        ASSERT_EQ(static_cast<bool>(snapshot), present) << id;
        if (snapshot) {
            // Comparing the row's own id catches a snapshot that is found under the wrong
            // identifier.
            EXPECT_TRUE(snapshot->objectForKey("id")->isEqual(BXNumber::numberWithInt(id)));
        }
        kept += present;
    }
    // 3333 survivors and 1000 additions make 4333; the total would also show an entry left over
    // that no lookup reaches.
    EXPECT_EQ(firm.database->snapshots()->count(), kept);
}

TEST(MWDatabaseTest, ModelsAreServedWhenTheyNameTheAdaptorAndItsConnection) {
    FirmDatabase firm;
    EXPECT_EQ(firm.database->adaptor()->name()->utf8(), "SQLite");
    EXPECT_TRUE(firm.database->addModelIfCompatible(firm.model));
    EXPECT_EQ(firm.database->models()->count(), 1u) << "a model served already is not added again";

    // A second model of the same database, whose entity of a known name comes first now.
    Ref<MWModel> same = FirmDatabase::firmModel(firm.directory);
    EXPECT_TRUE(firm.database->addModelIfCompatible(same));
    EXPECT_EQ(firm.database->entityNamed("Employee"), same->entityNamed(BXStr("Employee")));
    Ref<MWModel> elsewhere = FirmDatabase::firmModel(firm.directory);
    // Only the connection differs here, and only the adaptor name in the next model, so each
    // refusal has a single cause.
    elsewhere->setConnectionDictionary(BXDictionary::dictionaryWithPairs({{BXStr("databasePath"), BXStr("/elsewhere.db")}}));
    Ref<MWModel> otherAdaptor = FirmDatabase::firmModel(firm.directory);
    otherAdaptor->setAdaptorName(BXStr("None"));
    EXPECT_FALSE(firm.database->addModelIfCompatible(elsewhere));
    EXPECT_FALSE(firm.database->addModelIfCompatible(otherAdaptor));

    firm.database->removeModel(same);
    // With the later model gone, the name leads to the first model's entity again.
    EXPECT_EQ(firm.database->entityNamed("Employee"), firm.entity("Employee"));
    EXPECT_EQ(raised([&] { firm.database->removeModel(same); }),
              "BXInvalidArgumentException: removeModel:: attempt to remove unregistered model from MWDatabase: Firm");
    EXPECT_EQ(raised([] { make<MWDatabase>()->initWithAdaptor(nullptr); }),
              "BXInvalidArgumentException: initWithAdaptor:: invalid nil value for adaptor\n");
}

TEST(MWDatabaseTest, ContextsAreRegisteredWithoutBeingKeptAlive) {
    FirmDatabase firm;
    EXPECT_FALSE(firm.database->registeredContexts()) << "none, not an empty array";
    // Initialising a context with a database registers it; the test makes no separate call for
    // that.
    Ref<MWDatabaseContext> first = Ref<MWDatabaseContext>(make<MWDatabaseContext>()->initWithDatabase(firm.database));
    Ref<MWDatabaseContext> second = Ref<MWDatabaseContext>(make<MWDatabaseContext>()->initWithDatabase(firm.database));
    Ref<BXArray> contexts = firm.database->registeredContexts();
    ASSERT_EQ(contexts->count(), 2u);
    EXPECT_EQ(contexts->objectAtIndex(0), first.get());
    EXPECT_NE(raised([&] { firm.database->registerContext(first); }).find("illegal attempt to register MWDatabaseContext"),
              std::string::npos);
    FirmDatabase other;
    // The context belongs to the first database, so another one must refuse both to register and
    // to unregister it.
    EXPECT_NE(raised([&] { other.database->registerContext(first); }).find("with different database value"),
              std::string::npos);
    EXPECT_NE(raised([&] { other.database->unregisterContext(first); }).find("illegal attempt to unregister unkown"),
              std::string::npos);

    // The array goes first, since it could otherwise keep the first context alive after its own
    // reference is cleared.
    contexts = nullptr;
    first = nullptr;
    contexts = firm.database->registeredContexts();
    ASSERT_EQ(contexts->count(), 1u);
    EXPECT_EQ(contexts->objectAtIndex(0), second.get());
}

}  // namespace

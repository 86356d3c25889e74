// MWEditingContextTest.cpp - editing contexts over a coordinator of two in-memory stores: fetching,
// faults, changes, delete rules, saving and rolling back, undo, nesting, merging, lifetimes.
#include "MWMemoryStore.h"
#include "MWTestDescriptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Keys = std::initializer_list<std::string_view>;

// Comparisons of these identifiers go through isEqual or their description text, so no test relies
// on two calls giving the same address.
Ref<MWGlobalID> gid(std::string_view entity, int key) { return keyGlobalID(entity, key); }

// An empty list gives an empty array, not null; the rows below use ids({}) for an employee who
// leads no project.
Ref<BXArray> ids(std::initializer_list<Ref<MWGlobalID>> globalIDs) {
    BXArray::Storage storage(globalIDs.begin(), globalIDs.end());
    return make<BXArray>(std::move(storage));
}

// A null value or one that is not a string comes back as "(none)", so a missing value fails a
// comparison with readable text and does not crash the test. A record whose name was not set reads
// the same way.
std::string text(BXObject* value) {
    auto string = BXCast<BXString>(value);
    return string ? string->utf8() : std::string("(none)");
}

// Reads through valueForKey, so calling this on a fault fires it. Several tests call it for that
// effect, to have an object loaded before the step they check. The local Ref keeps the value alive
// while text copies it.
std::string nameOf(BXObject* object) {
    Ref<BXObject> name = valueForKey(object, "name");
    return text(name);
}

// Departments and employees in one store, projects in another, behind one coordinator:
//   Research (1): Ada (1, leads Engine), Grace (2)      Sales (2): Linus (3)
// Departments cascade to their employees, an employee is nullified out of its department and
// denies its deletion while it leads projects.
struct Company {
    // The key lists are attributes, to-one relationships and to-many relationships, in that order.
    // The map gives the inverse key on the destination: a department's "employees" is the other
    // side of an employee's "department".
    Ref<MWTableDescription> department = make<MWTableDescription>("Department", Keys{"name"}, Keys{}, Keys{"employees"},
                                                                   std::map<std::string, std::string>{{"employees", "department"}});
    // This entity sits in the middle of the model: "department" points within its own store, while
    // "projects" leads to objects whose rows are in the other store.
    Ref<MWTableDescription> employee =
        make<MWTableDescription>("Employee", Keys{"name"}, Keys{"department"}, Keys{"projects"},
                                 std::map<std::string, std::string>{{"department", "employees"}, {"projects", "lead"}});
    // The fixture sets no delete rule on "lead"; the denial comes from the employee's "projects"
    // side.
    Ref<MWTableDescription> project = make<MWTableDescription>("Project", Keys{"title"}, Keys{"lead"}, Keys{},
                                                                std::map<std::string, std::string>{{"lead", "projects"}});
    Ref<MWMemoryStore> staff = make<MWMemoryStore>();
    Ref<MWMemoryStore> work = make<MWMemoryStore>();
    Ref<MWObjectStoreCoordinator> coordinator = make<MWObjectStoreCoordinator>();
    // Declared last, so it is released before the coordinator and stores above it. Tests also
    // assign nullptr here to end the context while the stores live on and can still be inspected.
    Ref<MWEditingContext> context;

    // Builds the model from the bottom up: delete rules, entities, rows, then the stores joined
    // under the coordinator, and last the context on top. The staff store ends up with five rows
    // (two departments, three employees) and the work store with one; the row counts checked in
    // the tests start from these numbers.
    Company() {
        department->setDeleteRule("employees", MWDeleteRuleCascade);
        employee->setDeleteRule("department", MWDeleteRuleNullify)->setDeleteRule("projects", MWDeleteRuleDeny);
        staff->addEntity(department);
        staff->addEntity(employee);
        work->addEntity(project);
        // Rows hold identifiers, not objects: one for a to-one relationship, an array of them for
        // a to-many. Both sides are written out by hand and have to agree, so Department 1 lists
        // Employees 1 and 2, and both of those rows name Department 1.
        staff->addRow(gid("Department", 1), row({{"name", BXStr("Research")}, {"employees", ids({gid("Employee", 1), gid("Employee", 2)})}}));
        staff->addRow(gid("Department", 2), row({{"name", BXStr("Sales")}, {"employees", ids({gid("Employee", 3)})}}));
        staff->addRow(gid("Employee", 1), row({{"name", BXStr("Ada")}, {"department", gid("Department", 1)}, {"projects", ids({gid("Project", 1)})}}));
        staff->addRow(gid("Employee", 2), row({{"name", BXStr("Grace")}, {"department", gid("Department", 1)}, {"projects", ids({})}}));
        staff->addRow(gid("Employee", 3), row({{"name", BXStr("Linus")}, {"department", gid("Department", 2)}, {"projects", ids({})}}));
        // The lead is an identifier belonging to the other store, and Employee 1 lists this
        // project in return. Following either key therefore crosses from one store to the other
        // through the coordinator.
        work->addRow(gid("Project", 1), row({{"title", BXStr("Engine")}, {"lead", gid("Employee", 1)}}));
        coordinator->addCooperatingObjectStore(staff);
        coordinator->addCooperatingObjectStore(work);
        context = newContext(coordinator);
    }

    // Static, so tests that build rows of their own can use it without a Company. The pairs read
    // key first, while setObject takes the value first.
    static Ref<BXDictionary> row(std::initializer_list<std::pair<std::string_view, Ref<BXObject>>> values) {
        auto dictionary = make<BXMutableDictionary>();
        for (const auto& [key, value] : values) dictionary->setObject(value, key);
        return dictionary;
    }
    // The parent may be a coordinator or another editing context, since both are passed here as
    // object stores; passing a context makes the new one nested.
    static Ref<MWEditingContext> newContext(MWObjectStore* parent) {
        auto context = make<MWEditingContext>();
        context->initWithParentObjectStore(parent);
        return context;
    }
    // Fetches without a qualifier, so all objects of the entity come back. They are sorted by a
    // name or title because tests pick results by index: departments arrive as Research, Sales,
    // which puts Research at index 0. A null context means the company's own.
    Ref<BXArray> fetch(std::string_view entity, MWEditingContext* in = nullptr) {
        // Projects have a title and no name, hence the choice of key; an entity with neither key
        // would not fit this helper.
        Ref<BXArray> orderings = BXArray::arrayWithObject(
            MWSortOrdering::sortOrderingWithKey(entity == "Project" ? "title" : "name", BXSelectorFromString("compareAscending:")));
        return (in ? in : context.get())
            ->objectsWithFetchSpecification(MWFetchSpecification::fetchSpecificationWithEntityName(entity, nullptr, orderings));
    }
    // Gives the context's object for an identifier without a fetch. It may still be a fault, so a
    // test that needs it loaded has to read a property first.
    Ref<BXObject> object(std::string_view entity, int key, MWEditingContext* in = nullptr) {
        return (in ? in : context.get())->faultForGlobalID(gid(entity, key));
    }
    // Looks at the row in the staff store directly and so shows what was really saved, whatever a
    // context holds. "(no row)" means the row is absent, as opposed to "(none)" for a row without
    // a name. Projects are in the other store and can't be looked up here.
    std::string storedName(std::string_view entity, int key) const {
        BXDictionary* values = staff->row(gid(entity, key));
        return values ? text(values->objectForKey("name")) : std::string("(no row)");
    }
};

TEST(MWEditingContextTest, AFetchedGraphLoadsItsRelationshipsOnFirstUseWithOneObjectPerIdentifier) {
    Company company;
    Ref<BXArray> departments = company.fetch("Department");
    ASSERT_EQ(departments->count(), 2u);
    // A borrowed pointer; the departments array stays in scope for the whole test and holds the
    // object.
    BXObject* research = departments->objectAtIndex(0);
    EXPECT_EQ(nameOf(research), "Research");
    EXPECT_EQ(company.context->globalIDForObject(research)->description()->utf8(),
              gid("Department", 1)->description()->utf8());

    auto employees = BXCast<BXArray>(valueForKey(research, "employees"));
    ASSERT_TRUE(employees);
    EXPECT_TRUE(MWFault::isFault(employees));
    // Taken after the department itself was loaded, so the check below shows that resolving the
    // array to two employee faults initializes no employee from its row.
    int before = company.staff->initializations;
    ASSERT_EQ(employees->count(), 2u);  // loads the array: two employee faults
    BXObject* ada = employees->objectAtIndex(0);
    EXPECT_TRUE(MWFault::isFault(ada));
    EXPECT_EQ(company.staff->initializations, before);
    // Compares addresses: the element of the array and the object registered under Employee 1 must
    // be one and the same.
    EXPECT_EQ(ada, company.context->objectForGlobalID(gid("Employee", 1)));
    EXPECT_EQ(nameOf(ada), "Ada");  // fires in place
    EXPECT_FALSE(MWFault::isFault(ada));
    EXPECT_EQ(valueForKey(ada, "department").get(), research);  // the same object back
    // A project of the other store, and its lead: the same employee object.
    auto projects = BXCast<BXArray>(valueForKey(ada, "projects"));
    ASSERT_TRUE(projects);
    ASSERT_EQ(projects->count(), 1u);
    EXPECT_EQ(text(valueForKey(projects->objectAtIndex(0), "title")), "Engine");
    // The way back from the work store to the staff store also ends at the existing object,
    // because the lead's identifier is already registered in this context.
    EXPECT_EQ(valueForKey(projects->objectAtIndex(0), "lead").get(), ada);
    // Firing faults and filling relationships must not count as editing.
    EXPECT_FALSE(company.context->hasChanges());
}

TEST(MWEditingContextTest, ChangesAreTrackedFromTheFirstChangeAndSavedThroughTheCoordinator) {
    Company company;
    Ref<BXObject> linus = company.object("Employee", 3);
    // A value set back to the committed one leaves the object unchanged once the event ends.
    takeValue(linus, BXStr("L."), "name");
    takeValue(linus, BXStr("Linus"), "name");
    // Ends the event. The name went from "Linus" to "L." and back, so it equals the committed
    // value and the object drops out of the updated ones.
    company.context->processRecentChanges();
    EXPECT_EQ(company.context->updatedObjects()->count(), 0u);
    takeValue(linus, BXStr("Linus T."), "name");
    // No call to processRecentChanges is needed first: asking for the updated objects already
    // takes the pending change into account.
    ASSERT_EQ(company.context->updatedObjects()->count(), 1u);
    EXPECT_EQ(company.context->updatedObjects()->objectAtIndex(0), linus.get());
    // The committed snapshot keeps the value from before the change until a save succeeds.
    EXPECT_EQ(text(company.context->committedSnapshotForObject(linus)->objectForKey("name")), "Linus");

    Ref<BXObject> sales = company.object("Department", 2);
    // A new record belongs to no context until insertObject registers it, which is also when it
    // gets its temporary identifier.
    auto hire = company.employee->newRecord();
    company.context->insertObject(hire);
    takeValue(hire, BXStr("Margaret"), "name");
    // Sets the hire's department and adds the hire to the department's employees in one step. Both
    // halves are checked after the save: the new row names Department 2, and that department's row
    // lists two employees, Employee 3 and the hire.
    addObjectToBothSidesOfRelationshipWithKey(sales, hire, BXStr("employees"));
    EXPECT_TRUE(company.context->globalIDForObject(hire)->isTemporary());
    EXPECT_EQ(company.context->insertedObjects()->count(), 1u);

    // Counted after everything the test needs has been loaded, so any increase would come from the
    // save itself.
    int initializations = company.staff->initializations;
    company.context->saveChanges();
    EXPECT_FALSE(company.context->hasChanges());
    EXPECT_EQ(company.storedName("Employee", 3), "Linus T.");
    // The store's announcement of this save is not merged back: nothing is refaulted or reloaded.
    EXPECT_FALSE(MWFault::isFault(linus));
    EXPECT_EQ(company.staff->initializations, initializations);
    // The inserted object has its permanent identifier, in the store and in the context.
    MWGlobalID* saved = company.context->globalIDForObject(hire);
    // Looked up again after the save, since the temporary identifier has been replaced. The checks
    // below use the new one in both directions, from object to identifier and back, and then as
    // the key of the stored row.
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->isTemporary());
    EXPECT_EQ(company.context->objectForGlobalID(saved), hire.get());
    ASSERT_TRUE(company.staff->row(saved));
    EXPECT_EQ(text(company.staff->row(saved)->objectForKey("name")), "Margaret");
    EXPECT_TRUE(company.staff->row(saved)->objectForKey("department")->isEqual(gid("Department", 2)));
    EXPECT_EQ(company.staff->row(gid("Department", 2))->arrayForKey("employees")->count(), 2u);
}

// Counts the changes it is told of.
class ChangeListener : public BXObject {
    // A plain object, not an enterprise object: observing takes no more than a method registered
    // under the right name.
    BX_CLASS(ChangeListener, BXObject)
    int changes = 0;
    // Reached by the name "objectWillChange:" once the test has registered it, so the parameter
    // has to stay even though it is ignored.
    void objectWillChange(BXObject*) { ++changes; }
};
BX_DEFINE_CLASS(ChangeListener, BXObject)

TEST(MWEditingContextTest, AContextObservesAnObjectFromItsFirstUseOn) {
    // The static initializer adds the method once per process, however often the test runs. It has
    // to come before the first change, which is delivered by that name.
    static const bool registered = [] {
        ChangeListener::staticClass()->addMethod("objectWillChange:", BXMethod(&ChangeListener::objectWillChange));
        return true;
    }();
    ASSERT_TRUE(registered);
    Company company;
    Ref<MWGenericRecord> record = company.employee->newRecord();
    Ref<ChangeListener> watcher = make<ChangeListener>();
    MWObserverCenter::addObserver(watcher, record);
    // Registers the record under an identifier that has no row in the store. Nothing is fetched
    // for it, and at this point the watcher is its one observer.
    company.context->recordObject(record, gid("Employee", 9));
    EXPECT_EQ(MWObserverCenter::observersForObject(record)->count(), 1u);  // recorded, not used
    // This read is the first use. It finds no name, yet it makes the context start observing,
    // which takes the count from one to two.
    EXPECT_EQ(nameOf(record), "(none)");
    Ref<BXArray> observers = MWObserverCenter::observersForObject(record);
    ASSERT_EQ(observers->count(), 2u);
    // The context comes first although the watcher was added earlier.
    EXPECT_EQ(observers->objectAtIndex(0), company.context.get());
    // The context and every other observer hear of the change.
    record->setPropertyValue(BXStr("Edsger"), BXStr("name"));
    EXPECT_TRUE(company.context->updatedObjects()->containsObjectIdenticalTo(record));
    EXPECT_EQ(watcher->changes, 1);
    // Forgetting takes the context off the observer list and clears the record's link to it. The
    // next change therefore reaches the watcher alone and raises its count to two.
    company.context->forgetObject(record);
    EXPECT_EQ(MWObserverCenter::observersForObject(record)->count(), 1u);
    EXPECT_FALSE(record->editingContext());
    record->setPropertyValue(BXStr("Alan"), BXStr("name"));
    EXPECT_EQ(watcher->changes, 2);
    // The observer center is shared by the whole process, so the test takes its own entry out
    // again.
    MWObserverCenter::removeObserver(watcher, record);
}

TEST(MWEditingContextTest, DeletesFollowTheDeleteRules) {
    // When saves is false the save has to raise. The length of goneAfterSave doubles as the
    // expected drop in rows: the cascade takes five rows to three, the nullify case five to four.
    struct Case {
        const char* name;
        const char* entity;
        int key;
        bool saves;
        std::vector<std::pair<const char*, int>> goneAfterSave;
    };
    const std::vector<Case> cases = {
        {"cascade: a department takes its employees", "Department", 2, true, {{"Department", 2}, {"Employee", 3}}},
        {"nullify: an employee leaves its department", "Employee", 2, true, {{"Employee", 2}}},
        {"deny: an employee who leads a project stays", "Employee", 1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh company per case, so one case's deletions can't affect the next one's row
        // counts.
        Company company;
        Ref<BXObject> victim = company.object(c.entity, c.key);
        Ref<BXObject> research = company.object("Department", 1);
        company.context->deleteObject(victim);
        // Ending the event applies the delete rules, so the cascade and the nullified relationship
        // can be checked before anything is saved.
        company.context->processRecentChanges();
        size_t rows = company.staff->rowCount();
        if (!c.saves) {
            // Caught by hand, not with EXPECT_THROW, because the exception's name and reason are
            // checked too. The reason has to quote the key that denied the delete.
            try {
                company.context->saveChanges();
                ADD_FAILURE() << "the save went through";
            } catch (const BXException& e) {
                EXPECT_TRUE(e.hasName(MWValidationException));
                EXPECT_NE(text(e.reason()).find("\"projects\""), std::string::npos) << text(e.reason());
            }
            EXPECT_EQ(company.staff->rowCount(), rows);
            // A refused save leaves the delete pending, and the victim is still the one deleted
            // object.
            EXPECT_EQ(company.context->deletedObjects()->count(), 1u);
            continue;
        }
        // Converted to std::string so that the text is compared and not the pointers. The two
        // saving cases leave different traces before the save: a nullified employee is missing
        // from the array, a cascade adds a second deleted object.
        if (std::string(c.entity) == "Employee") {
            auto employees = BXCast<BXArray>(valueForKey(research, "employees"));
            EXPECT_FALSE(employees->containsObjectIdenticalTo(victim));
        } else {
            EXPECT_EQ(company.context->deletedObjects()->count(), 2u);
        }
        company.context->saveChanges();
        for (const auto& [entity, key] : c.goneAfterSave) {
            EXPECT_FALSE(company.staff->row(gid(entity, key))) << entity << " " << key;
            EXPECT_FALSE(company.context->objectForGlobalID(gid(entity, key))) << entity << " " << key;
        }
        // The exact count shows that no other row went along with the expected ones.
        EXPECT_EQ(company.staff->rowCount(), rows - c.goneAfterSave.size());
    }
}

TEST(MWEditingContextTest, AStoreFailingToPerformRollsBackEveryStoreAndLeavesTheContextAsItWas) {
    Company company;
    Ref<BXObject> ada = company.object("Employee", 1);
    Ref<BXArray> projects = company.fetch("Project");
    ASSERT_EQ(projects->count(), 1u);
    takeValue(ada, BXStr("Ada L."), "name");
    // Changes an object of the second store, so that the save has work for both.
    takeValue(projects->objectAtIndex(0), BXStr("Analytical Engine"), "title");
    auto hire = company.employee->newRecord();
    company.context->insertObject(hire);
    takeValue(hire, BXStr("Charles"), "name");
    // Held in a Ref so that the identifier stays alive and its address can be compared after the
    // failed save.
    Ref<MWGlobalID> temporary(company.context->globalIDForObject(hire));
    size_t rows = company.staff->rowCount();

    // One store refuses, and the save has to fail as a whole: both stores count one rollback, and
    // neither counts a commit.
    company.work->failPerform(true);
    EXPECT_THROW(company.context->saveChanges(), BXException);
    EXPECT_EQ(company.staff->rollbacks, 1);
    EXPECT_EQ(company.work->rollbacks, 1);
    EXPECT_EQ(company.staff->commits + company.work->commits, 0);
    // The stores' rows and the context's changes and snapshots are as before the save.
    EXPECT_EQ(company.staff->rowCount(), rows);
    EXPECT_EQ(company.storedName("Employee", 1), "Ada");
    EXPECT_EQ(text(company.work->row(gid("Project", 1))->objectForKey("title")), "Engine");
    EXPECT_EQ(company.context->updatedObjects()->count(), 2u);
    EXPECT_EQ(company.context->insertedObjects()->count(), 1u);
    // The hire must keep its temporary identifier, since no permanent one was stored. The later
    // save relies on finding it still inserted.
    EXPECT_EQ(company.context->globalIDForObject(hire), temporary.get());
    EXPECT_EQ(text(company.context->committedSnapshotForObject(ada)->objectForKey("name")), "Ada");
    EXPECT_EQ(nameOf(ada), "Ada L.");

    company.work->failPerform(false);
    // Nothing is edited again: the same pending changes go through once the store performs, which
    // proves that the failure lost none of them.
    company.context->saveChanges();
    EXPECT_EQ(company.storedName("Employee", 1), "Ada L.");
    EXPECT_EQ(text(company.work->row(gid("Project", 1))->objectForKey("title")), "Analytical Engine");
    EXPECT_EQ(company.staff->rowCount(), rows + 1);
}

TEST(MWEditingContextTest, UndoTakesBackAnEventsChangesAndRedoDoesThemAgain) {
    Company company;
    Ref<BXObject> grace = company.object("Employee", 2);
    Ref<BXObject> research = company.object("Department", 1);
    takeValue(grace, BXStr("Grace H."), "name");
    // Closes an event and with it one undo step. The rename, the insertion and the delete each get
    // their own call, so three undos take them back one at a time, last first.
    company.context->processRecentChanges();
    auto hire = company.employee->newRecord();
    company.context->insertObject(hire);
    company.context->processRecentChanges();
    company.context->deleteObject(grace);  // nullified out of Research
    company.context->processRecentChanges();
    ASSERT_FALSE(BXCast<BXArray>(valueForKey(research, "employees"))->containsObjectIdenticalTo(grace));

    company.context->undo();  // the delete
    EXPECT_EQ(company.context->deletedObjects()->count(), 0u);
    EXPECT_TRUE(BXCast<BXArray>(valueForKey(research, "employees"))->containsObjectIdenticalTo(grace));
    company.context->undo();  // the insertion
    EXPECT_EQ(company.context->insertedObjects()->count(), 0u);
    // Undoing an insertion unregisters the object, so it has no identifier left. The test's own
    // Ref keeps the record alive, and the redo below inserts it again.
    EXPECT_FALSE(company.context->globalIDForObject(hire));
    company.context->undo();  // the change of name
    EXPECT_EQ(nameOf(grace), "Grace");
    // With all three steps undone the context matches the store again.
    EXPECT_FALSE(company.context->hasChanges());

    // Redo runs forwards through the same steps: the name, the insertion, then the delete with its
    // effect on the department's employees.
    company.context->redo();
    EXPECT_EQ(nameOf(grace), "Grace H.");
    company.context->redo();
    EXPECT_EQ(company.context->insertedObjects()->count(), 1u);
    company.context->redo();
    EXPECT_EQ(company.context->deletedObjects()->count(), 1u);
    EXPECT_FALSE(BXCast<BXArray>(valueForKey(research, "employees"))->containsObjectIdenticalTo(grace));
    company.context->saveChanges();
    // The redone delete is a real one: saving removes the row.
    EXPECT_EQ(company.storedName("Employee", 2), "(no row)");
}

TEST(MWEditingContextTest, UndoingADeleteKeepsTheChangesMadeBeforeIt) {
    Company company;
    Ref<BXObject> grace = company.object("Employee", 2);
    takeValue(grace, BXStr("Grace H."), "name");
    // Splits the rename from the delete. Without this call both would fall in one event, and the
    // single undo below could take back the rename as well.
    company.context->processRecentChanges();
    company.context->deleteObject(grace);
    company.context->processRecentChanges();
    company.context->undo();
    EXPECT_EQ(company.context->deletedObjects()->count(), 0u);
    // Once the delete is undone the object has to return to the updated ones, or the save would
    // skip its new name.
    EXPECT_TRUE(company.context->updatedObjects()->containsObjectIdenticalTo(grace));
    company.context->saveChanges();
    EXPECT_EQ(company.storedName("Employee", 2), "Grace H.");
}

TEST(MWEditingContextTest, RevertRefaultAndRefetchDiscardOrReload) {
    Company company;
    Ref<BXObject> ada = company.object("Employee", 1);
    Ref<BXObject> linus = company.object("Employee", 3);
    // Loads the object by reading its name, so that refault has something to turn back into a
    // fault.
    EXPECT_EQ(nameOf(linus), "Linus");
    takeValue(ada, BXStr("changed"), "name");
    company.context->insertObject(company.employee->newRecord());
    company.context->refault();  // Linus only: Ada has changes
    EXPECT_TRUE(MWFault::isFault(linus));
    EXPECT_FALSE(MWFault::isFault(ada));
    company.context->deleteObject(company.object("Employee", 2));
    // One call takes back three kinds of pending change: the new name, the inserted record and the
    // delete.
    company.context->revert();
    EXPECT_EQ(nameOf(ada), "Ada");
    EXPECT_EQ(company.context->deletedObjects()->count(), 0u);
    EXPECT_FALSE(company.context->hasChanges());
    // Replaces the row in the store itself, without going through a context. The loaded object
    // still has the old name until refetch makes it a fault again and the next read loads the new
    // row.
    company.staff->addRow(gid("Employee", 1), Company::row({{"name", BXStr("Ada (new)")}, {"projects", ids({})}}));
    company.context->refetch();
    EXPECT_TRUE(MWFault::isFault(ada));
    EXPECT_EQ(nameOf(ada), "Ada (new)");
}

TEST(MWEditingContextTest, SettingsDeferDeletesLockBeforeChangesAndKeepObjectsConnected) {
    {
        SCOPED_TRACE("deletes propagated only when saving");
        Company company;
        company.context->setPropagatesDeletesAtEndOfEvent(false);
        company.context->deleteObject(company.object("Department", 2));
        company.context->processRecentChanges();
        // Just the department so far. With the default setting the cascade would have made it two
        // by the end of the event.
        EXPECT_EQ(company.context->deletedObjects()->count(), 1u);
        company.context->saveChanges();
        EXPECT_FALSE(company.staff->row(gid("Employee", 3)));  // the cascade ran when saving
    }
    {
        SCOPED_TRACE("locking before the first change");
        Company company;
        company.context->setLocksObjectsBeforeFirstModification(true);
        Ref<BXObject> grace = company.object("Employee", 2);
        takeValue(grace, BXStr("Grace H."), "name");
        takeValue(grace, BXStr("Grace M. H."), "name");
        // Two changes to one object take a single lock, requested before the first of them.
        ASSERT_EQ(company.staff->locked.size(), 1u);
        EXPECT_TRUE(company.staff->locked[0]->isEqual(gid("Employee", 2)));
        // This record was not registered with the context, so there is no identifier to lock and
        // the call raises.
        EXPECT_THROW(company.context->lockObject(company.employee->newRecord()), BXException);
    }
    {
        SCOPED_TRACE("objects left connected when the context goes away");
        Company company;
        company.context->setInvalidatesObjectsWhenFreed(false);
        Ref<BXObject> ada = company.object("Employee", 1);
        Ref<BXObject> research = valueForKey(ada, "department");
        // Ends the context while the test still holds both objects. With the setting off they keep
        // their values, so the relationship still leads to the same department.
        company.context = nullptr;
        EXPECT_EQ(valueForKey(ada, "department").get(), research.get());
        clearProperties(ada);  // the application breaks the cycle itself
    }
    // Runs the same two violations under both settings; the first pass leaves the setting alone
    // and so also checks the default.
    for (bool stops : {true, false}) {
        SCOPED_TRACE(stops ? "stopping at the first failure (the default)" : "validating everything before raising");
        Company company;
        if (!stops) company.context->setStopsValidationAfterFirstError(false);
        Ref<BXObject> linus = company.object("Employee", 3);
        // Gives a second employee a project to lead, so that deleting both employees breaks the
        // deny rule twice. Collecting all errors then yields two exceptions, stopping early yields
        // none in the list.
        takeValue(linus, BXArray::arrayWithObject(company.object("Project", 1)), "projects");
        company.context->deleteObject(company.object("Employee", 1));
        company.context->deleteObject(linus);
        try {
            company.context->saveChanges();
            ADD_FAILURE() << "the save went through";
        } catch (const BXException& e) {
            EXPECT_TRUE(e.hasName(MWValidationException));
            BXDictionary* info = e.userInfo();
            // The user info or its list may be missing when validation stops at the first failure;
            // both cases count as zero.
            auto all = info ? BXCast<BXArray>(info->objectForKey(MWAdditionalExceptionsKey)) : nullptr;
            EXPECT_EQ(all ? all->count() : 0u, stops ? 0u : 2u);
        }
    }
    {
        SCOPED_TRACE("snapshot counts are the owning store's");
        Company company;
        company.context->retainSnapshotForGlobalID(gid("Employee", 1));
        company.context->retainSnapshotForGlobalID(gid("Employee", 1));
        // Two retains through the context and one release through the coordinator leave a count of
        // one in the staff store, so all three work on the same counter. A project's count is
        // separate and stays at zero.
        company.coordinator->releaseSnapshotForGlobalID(gid("Employee", 1));
        EXPECT_EQ(company.staff->snapshotRetainCountForGlobalID(gid("Employee", 1)), 1);
        EXPECT_EQ(company.context->snapshotRetainCountForGlobalID(gid("Project", 1)), 0);
    }
    {
        SCOPED_TRACE("reset forgets everything");
        Company company;
        Ref<BXObject> linus = company.object("Employee", 3);
        takeValue(linus, BXStr("L."), "name");
        // The object outlives the reset because the test holds it, but it no longer belongs to a
        // context, and the rename can't be undone any more.
        company.context->reset();
        EXPECT_FALSE(company.context->hasChanges());
        EXPECT_EQ(company.context->registeredObjects()->count(), 0u);
        EXPECT_FALSE(BXCast<MWEnterpriseObject>(linus)->editingContext());
        EXPECT_FALSE(company.context->undoManager()->canUndo());
    }
}

TEST(MWEditingContextTest, ANestedContextWorksOnItsOwnObjectsAndSavesIntoItsParent) {
    Company company;
    // Its parent is the company's context, not the coordinator, so its fetches and saves go
    // through that context. The root store is still the coordinator at the bottom.
    Ref<MWEditingContext> child = Company::newContext(company.context);
    EXPECT_EQ(child->rootObjectStore(), company.coordinator.get());
    Ref<BXObject> parentAda = company.object("Employee", 1);
    takeValue(parentAda, BXStr("Ada (parent)"), "name");  // the child sees unsaved changes

    Ref<BXObject> childAda = company.object("Employee", 1, child);
    ASSERT_TRUE(childAda);
    // Same identifier, different objects: a context has its own instance, so edits in the child
    // can't show in the parent before a save.
    EXPECT_NE(childAda.get(), parentAda.get());
    EXPECT_EQ(nameOf(childAda), "Ada (parent)");
    Ref<BXObject> childResearch = valueForKey(childAda, "department");
    EXPECT_EQ(child->globalIDForObject(childResearch)->description()->utf8(), gid("Department", 1)->description()->utf8());
    // Object identity holds within the child: the way from the employee to the department and back
    // ends at the child's own instance.
    EXPECT_EQ(BXCast<BXArray>(valueForKey(childResearch, "employees"))->objectAtIndex(0), childAda.get());

    takeValue(childAda, BXStr("Ada (child)"), "name");
    auto hire = company.employee->newRecord();
    child->insertObject(hire);
    takeValue(hire, BXStr("Barbara"), "name");
    addObjectToBothSidesOfRelationshipWithKey(childResearch, hire, BXStr("employees"));
    // Checked before the child saves: neither the rename nor the insertion has reached the parent.
    EXPECT_EQ(nameOf(parentAda), "Ada (parent)");
    EXPECT_EQ(company.context->insertedObjects()->count(), 0u);

    // Saving a nested context applies its changes to the parent's objects as unsaved changes
    // there. The parent's employee is renamed and an inserted object appears in the parent, while
    // the store's row stays as it was.
    child->saveChanges();
    EXPECT_FALSE(child->hasChanges());
    EXPECT_EQ(nameOf(parentAda), "Ada (child)");
    ASSERT_EQ(company.context->insertedObjects()->count(), 1u);
    BXObject* parentHire = company.context->insertedObjects()->objectAtIndex(0);
    EXPECT_EQ(nameOf(parentHire), "Barbara");
    // The relationship must have been translated to the parent's department; pointing at the
    // child's instance would mix the two object graphs.
    EXPECT_EQ(valueForKey(parentHire, "department").get(), company.object("Department", 1).get());
    EXPECT_EQ(company.storedName("Employee", 1), "Ada");  // nothing saved to the store yet

    // An object the parent never used, changed in a child: the parent takes the change and saves it.
    takeValue(company.object("Employee", 3, child), BXStr("Linus (child)"), "name");
    child->saveChanges();
    EXPECT_EQ(nameOf(company.context->objectForGlobalID(gid("Employee", 3))), "Linus (child)");

    company.context->saveChanges();
    EXPECT_EQ(company.storedName("Employee", 1), "Ada (child)");
    EXPECT_EQ(company.storedName("Employee", 3), "Linus (child)");
    // Five rows to begin with, plus the one hire that passed through both contexts.
    EXPECT_EQ(company.staff->rowCount(), 6u);
}

TEST(MWEditingContextTest, StoreChangesRefaultUnchangedObjectsAndKeepOnlyTheKeysAChangedObjectChanged) {
    Company company;
    // Two attributes on one entity let two contexts change different keys of the same row, which
    // is what the merge has to tell apart.
    auto engineer = make<MWTableDescription>("Engineer", Keys{"name", "title"}, Keys{}, Keys{});
    company.staff->addEntity(engineer);
    company.staff->addRow(gid("Engineer", 7), Company::row({{"name", BXStr("Ken")}, {"title", BXStr("engineer")}}));
    company.staff->addRow(gid("Engineer", 8), Company::row({{"name", BXStr("Dennis")}, {"title", BXStr("engineer")}}));
    Ref<BXObject> ken = company.object("Engineer", 7), dennis = company.object("Engineer", 8);
    // Loads this object and leaves it unchanged, while the other one gets a pending change. The
    // two are to be treated differently when the other context's save is announced.
    EXPECT_EQ(nameOf(dennis), "Dennis");
    takeValue(ken, BXStr("Kenneth"), "name");

    // Another context changes both rows and saves.
    Ref<MWEditingContext> other = Company::newContext(company.coordinator);
    takeValue(company.object("Engineer", 7, other), BXStr("principal"), "title");
    takeValue(company.object("Engineer", 8, other), BXStr("Dennis R."), "name");
    // Both contexts share the coordinator, so this save is announced to the first one and merged
    // there.
    other->saveChanges();

    EXPECT_TRUE(MWFault::isFault(dennis));
    EXPECT_EQ(nameOf(dennis), "Dennis R.");
    EXPECT_EQ(nameOf(ken), "Kenneth");
    // The key changed here keeps its local value, and the key changed elsewhere takes the store's:
    // "Kenneth" with "principal".
    EXPECT_EQ(text(valueForKey(ken, "title")), "principal");
    // The snapshot has to move along with the merge. Had it kept "engineer", the merged title
    // would differ from it and look like a local change in the next save.
    EXPECT_EQ(text(company.context->committedSnapshotForObject(ken)->objectForKey("title")), "principal");
    company.context->saveChanges();  // writes the name only: the other writer's title stays
    EXPECT_EQ(text(company.staff->row(gid("Engineer", 7))->objectForKey("title")), "principal");
    EXPECT_EQ(company.storedName("Engineer", 7), "Kenneth");

    // Invalidating everything refaults every unchanged object.
    BXNotificationCenter::defaultCenter()->postNotificationName(MWInvalidatedAllObjectsInStoreNotification, company.staff);
    // The save above left this object without changes, so it is no longer held back from
    // refaulting.
    EXPECT_TRUE(MWFault::isFault(ken));
}

TEST(MWEditingContextTest, FaultsOutlivingTheirContextRaiseWhenTheyFireAndDestroyingLoadsNothing) {
    Company company;
    Ref<BXObject> unloaded = company.object("Employee", 2);
    Ref<BXObject> loaded = company.object("Department", 1);
    // Taken out while the context is alive: the array is still a fault, and the test's Ref lets it
    // outlive the context.
    Ref<BXObject> employees = valueForKey(loaded, "employees");
    int initializations = company.staff->initializations;
    company.context = nullptr;  // clears the loaded object's properties without firing a fault
    EXPECT_EQ(company.staff->initializations, initializations);
    EXPECT_TRUE(MWFault::isFault(employees));
    // The department's reference was cleared, yet the array object itself is still a fault in the
    // test's hands.
    EXPECT_FALSE(valueForKey(loaded, "employees"));
    EXPECT_FALSE(BXCast<MWEnterpriseObject>(unloaded)->editingContext());
    ASSERT_TRUE(MWFault::isFault(unloaded));
    EXPECT_THROW(nameOf(unloaded), BXException);
    // A failed firing must leave the fault as it was, not a half-filled object that would pass for
    // a loaded one.
    EXPECT_TRUE(MWFault::isFault(unloaded));
    EXPECT_THROW(BXCast<BXArray>(employees)->count(), BXException);
}

// Answers the editing context's questions by name and remembers what it was told.
class Adviser : public BXObject {
    // One class serves as delegate, message handler and editor; the part it plays depends on where
    // the test attaches it and which of its methods is called by name.
    BX_CLASS(Adviser, BXObject)
    std::vector<std::string> told;
    Ref<BXArray> cannedObjects;
    // Off to begin with, so invalidation is allowed until a test asks for objects to be kept.
    bool keepObjects = false;
    void willSave(MWEditingContext*) { told.push_back("will save"); }
    // A null answer lets the fetch go ahead; an array takes its place as the result.
    Ref<BXArray> shouldFetch(MWEditingContext*, MWFetchSpecification*) { return cannedObjects; }
    // The flag is inverted because the question is whether to invalidate: keeping objects means
    // answering no.
    bool shouldInvalidate(MWEditingContext*, BXObject*, MWGlobalID*) { return !keepObjects; }
    void presentErrorMessage(MWEditingContext*, BXString* message) { told.push_back("error: " + message->utf8()); }
};
BX_DEFINE_CLASS(Adviser, BXObject)

TEST(MWEditingContextTest, TheDelegateAndTheMessageHandlerAreAskedAndToldByName) {
    // Must run before the advisers are attached and used, as the context finds these methods by
    // the names given here. A method's signature has to match the arguments that its name stands
    // for.
    static const bool registered = [] {
        BXClass* cls = Adviser::staticClass();
        cls->addMethod("editingContextWillSaveChanges:", BXMethod(&Adviser::willSave));
        cls->addMethod("editingContext:shouldFetchObjectsDescribedByFetchSpecification:", BXMethod(&Adviser::shouldFetch));
        cls->addMethod("editingContext:shouldInvalidateObject:globalID:", BXMethod(&Adviser::shouldInvalidate));
        cls->addMethod("editingContext:presentErrorMessage:", BXMethod(&Adviser::presentErrorMessage));
        return true;
    }();
    (void)registered;
    Company company;
    auto adviser = make<Adviser>(), editor = make<Adviser>();
    company.context->setDelegate(adviser);
    company.context->setMessageHandler(adviser);
    company.context->addEditor(editor);
    // Adding the same editor twice has no further effect: there is still one entry, and later a
    // single "will save".
    company.context->addEditor(editor);
    EXPECT_EQ(company.context->editors()->count(), 1u);

    adviser->cannedObjects = BXArray::arrayWithObject(BXStr("canned"));
    EXPECT_EQ(company.fetch("Department")->count(), 1u);  // the delegate's answer, no fetch
    adviser->cannedObjects = nullptr;
    EXPECT_EQ(company.fetch("Department")->count(), 2u);

    Ref<BXObject> linus = company.object("Employee", 3);
    // Loads the object first; a fault could not show whether invalidation was held back.
    EXPECT_EQ(nameOf(linus), "Linus");
    adviser->keepObjects = true;  // a store change leaves Linus loaded
    BXNotificationCenter::defaultCenter()->postNotificationName(MWInvalidatedAllObjectsInStoreNotification, company.staff);
    EXPECT_FALSE(MWFault::isFault(linus));

    company.context->deleteObject(company.object("Employee", 1));  // leads a project: denied
    EXPECT_THROW(company.context->saveChanges(), BXException);
    // The delegate is told of the save before validation refuses it, so "will save" is recorded
    // even though the save fails. The error then arrives through the message handler, not the
    // editor.
    ASSERT_EQ(adviser->told.size(), 2u);
    EXPECT_EQ(adviser->told[0], "will save");
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test.
    EXPECT_EQ(adviser->told[1].rfind("error: ", 0), 0u);
    EXPECT_NE(adviser->told[1].find("\"projects\""), std::string::npos);
    EXPECT_EQ(editor->told, std::vector<std::string>{"will save"});
    // The advisers are declared after the company and are released before it, so they are detached
    // while they still exist.
    company.context->removeEditor(editor);
    EXPECT_EQ(company.context->editors()->count(), 0u);
    company.context->setDelegate(nullptr);
    company.context->setMessageHandler(nullptr);
}

// A tree of two classes: parties are people or companies, each a C++ class of its own, and an
// invoice points at a party through an identifier that does not say which.
class Person : public MWCustomObject {
    BX_CLASS(Person, MWCustomObject)
    Ref<BXString> name() const { return readProperty(_name); }
    // Written through writeProperty, as the getter reads through readProperty, and not by
    // assigning the field directly.
    void setName(BXString* name) { writeProperty(_name, name); }

private:
    Ref<BXString> _name;
};
BX_DEFINE_CLASS(Person, MWCustomObject)

class Firm : public MWCustomObject {
    // The same shape as the class above, but the two share no base below MWCustomObject, so an
    // object can't pass for both and the class check below is decisive.
    BX_CLASS(Firm, MWCustomObject)
    Ref<BXString> name() const { return readProperty(_name); }
    void setName(BXString* name) { writeProperty(_name, name); }

private:
    Ref<BXString> _name;
};
BX_DEFINE_CLASS(Firm, MWCustomObject)

TEST(MWEditingContextTest, AToOneFaultIntoAnInheritanceTreeFiresAsTheRowsOwnClass) {
    // Makes the property reachable by key: "name" for reading and "setName:" for writing, the
    // latter wrapped by MWSetter.
    static const bool registered = [] {
        Person::staticClass()->addMethod("name", BXMethod(&Person::name));
        Person::staticClass()->addMethod("setName:", MWSetter(&Person::setName));
        Firm::staticClass()->addMethod("name", BXMethod(&Firm::name));
        Firm::staticClass()->addMethod("setName:", MWSetter(&Firm::setName));
        return true;
    }();
    (void)registered;
    auto person = make<MWTableDescription>("Person", Keys{"name"}, Keys{}, Keys{});
    auto firm = make<MWTableDescription>("Firm", Keys{"name"}, Keys{}, Keys{});
    // Ties each entity to its own C++ class, so that a loaded row becomes a Person or a Firm and
    // not a generic record.
    person->setInstanceClass(Person::staticClass());
    firm->setInstanceClass(Firm::staticClass());
    auto invoice = make<MWTableDescription>("Invoice", Keys{"amount"}, Keys{"party"}, Keys{});
    auto store = make<MWMemoryStore>();
    // The second argument puts both entities under the shared root "Party", the name that the open
    // identifiers below refer to.
    store->addEntity(person, "Party");
    store->addEntity(firm, "Party");
    store->addEntity(invoice);
    // Builds an identifier that names the row's actual entity, as used for storing the rows.
    auto final = [](const char* sub, int key) {
        Ref<BXNumber> number = BXNumber::numberWithInt(key);
        // The call takes the address of an array of key values; with a single key, one local
        // pointer serves as that array. The number above keeps the value alive during the call.
        BXObject* value = number;
        return MWKeySubclassGlobalID::globalIDWithEntityName(BXStr("Party"), BXStr(sub), nullptr, &value, 1);
    };
    // Builds an identifier that gives the root and the key but leaves the actual entity null. The
    // keys are distinct across the tree (1 is a Person, 2 a Firm), so the key alone is enough to
    // find the row.
    auto open = [](int key) {
        Ref<BXNumber> number = BXNumber::numberWithInt(key);
        BXObject* value = number;
        return MWKeySubclassGlobalID::globalIDWithEntityName(BXStr("Party"), nullptr, BXStr("Party"), &value, 1);
    };
    store->addRow(final("Person", 1), Company::row({{"name", BXStr("Alan")}}));
    store->addRow(final("Firm", 2), Company::row({{"name", BXStr("Bletchley Ltd")}}));
    // The invoice refers to its party by an open identifier, although the party's row was stored
    // under a final one. Loading has to bring the two together.
    store->addRow(gid("Invoice", 1), Company::row({{"amount", BXNumber::numberWithInt(10)}, {"party", open(1)}}));
    store->addRow(gid("Invoice", 2), Company::row({{"amount", BXNumber::numberWithInt(20)}, {"party", open(2)}}));
    auto coordinator = make<MWObjectStoreCoordinator>();
    coordinator->addCooperatingObjectStore(store);
    Ref<MWEditingContext> context = Company::newContext(coordinator);

    struct Case {
        int invoice;
        BXClass* cls;
        const char* name;
    };
    for (const Case& c : {Case{1, Person::staticClass(), "Alan"}, Case{2, Firm::staticClass(), "Bletchley Ltd"}}) {
        SCOPED_TRACE(c.name);
        Ref<BXObject> party = valueForKey(context->faultForGlobalID(gid("Invoice", c.invoice)), "party");
        ASSERT_TRUE(party);
        EXPECT_TRUE(MWFault::isFault(party));
        // Asked before the name is read: the object already answers with the class of its row,
        // though the invoice's identifier did not give it.
        EXPECT_TRUE(party->isMemberOfClass(c.cls));
        // The open and the final identifier both lead to this one object. Otherwise reaching the
        // same party by another route could produce a second instance.
        EXPECT_EQ(context->objectForGlobalID(open(c.invoice)), party.get());
        EXPECT_EQ(context->objectForGlobalID(final(c.cls == Person::staticClass() ? "Person" : "Firm", c.invoice)),
                  party.get());
        EXPECT_EQ(nameOf(party), c.name);
        EXPECT_FALSE(MWFault::isFault(party));
        // Reading the name fills the same object in place, and its class stays what it was.
        EXPECT_TRUE(party->isMemberOfClass(c.cls));
    }
}

}  // namespace

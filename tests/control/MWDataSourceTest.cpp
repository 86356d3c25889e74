// MWDataSourceTest.cpp - the abstract data source, array data sources and master-detail chains.
#include "MWTestArchiveDirectory.h"
#include "MWTestDescriptions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A table description that makes generic records and knows the descriptions its relationships
// lead to.
class LinkedDescription : public MWTableDescription {
public:
    using MWTableDescription::MWTableDescription;
    // Plain pointers, because employees and departments lead to each other and owning references
    // would make a cycle. Whoever fills the map must keep the descriptions alive, as the fixture
    // does.
    std::map<std::string, MWClassDescription*> destinations;
    Ref<MWClassDescription> classDescriptionForDestinationKey(BXString* key) const override {
        auto it = destinations.find(key->utf8());
        // A key that is not in the map answers null, not an error. Employees, for example, know
        // "department" but answer null for "employees".
        return it == destinations.end() ? nullptr : Ref<MWClassDescription>(it->second);
    }
    Ref<BXObject> createInstanceWithEditingContext(MWEditingContext*, MWGlobalID*) const override {
        // The override is const, but newRecord is called on a non-const description, hence the
        // cast. Both arguments are ignored: the record comes back without being put into any
        // context.
        return const_cast<LinkedDescription*>(this)->newRecord();
    }
};

// Departments have employees; an employee has one department.
class MWDataSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Filled here and not in the constructors because each description needs the address of
        // the other.
        departments->destinations["employees"] = employees;
        employees->destinations["department"] = departments;
        sales = record(departments, "Sales");
        ada = record(employees, "Ada");
        bo = record(employees, "Bo");
        // Sets both ends, Ada among the employees of Sales and Sales as her department. Bo stays
        // without a department, so a test can add him and see the change.
        addObjectToBothSidesOfRelationshipWithKey(sales, ada, BXStr("employees"));
        master->setArray(BXArray::arrayWithObject(sales));
    }
    // Related records hold each other; clearing their relationships lets them go.
    void TearDown() override {
        // The archive test registers a description with the class itself, which outlives the
        // fixture; without this a later test could find the description of an earlier one.
        MWClassDescription::invalidateClassDescriptionCache();
        for (const Ref<MWGenericRecord>& r : made) clearProperties(r);
        // Objects made through createObject are not in the fixture's list, so they are reached
        // through the context they were inserted into.
        for (const Ref<BXObject>& o : context->insertedObjects()) clearProperties(o);
    }
    Ref<MWGenericRecord> record(LinkedDescription* description, std::string_view name) {
        // Every record is also kept in the list, so that TearDown can reach it whatever the test
        // does with it.
        Ref<MWGenericRecord> r = made.emplace_back(description->newRecord());
        takeValue(r, BXStr(name), "name");
        return r;
    }
    static std::vector<std::string> names(BXArray* objects) {
        std::vector<std::string> out;
        // The cast is not checked, so each object given here must have a string as its name; a
        // record fresh from createObject has none yet.
        for (const auto& o : *objects) out.push_back(BXCast<BXString>(valueForKey(o, "name"))->utf8());
        return out;
    }

    // The lists are, in order, attributes, to-one relationships and to-many relationships; the map
    // gives for each relationship its inverse on the other side.
    Ref<LinkedDescription> employees = make<LinkedDescription>(
        "Employee", std::initializer_list<std::string_view>{"name"}, std::initializer_list<std::string_view>{"department"},
        std::initializer_list<std::string_view>{}, std::map<std::string, std::string>{{"department", "employees"}});
    Ref<LinkedDescription> departments = make<LinkedDescription>(
        "Department", std::initializer_list<std::string_view>{"name"}, std::initializer_list<std::string_view>{},
        std::initializer_list<std::string_view>{"employees"}, std::map<std::string, std::string>{{"employees", "department"}});
    std::vector<Ref<MWGenericRecord>> made;
    Ref<MWEditingContext> context = make<MWEditingContext>();
    // Members are initialized in the order they are declared, so departments and context must stay
    // above this line.
    Ref<MWArrayDataSource> master = Ref<MWArrayDataSource>(make<MWArrayDataSource>()->initWithClassDescription(departments, context));
    Ref<MWGenericRecord> sales, ada, bo;
};

TEST_F(MWDataSourceTest, TheAbstractDataSourceRequiresItsOperationsOfSubclasses) {
    auto source = make<MWDataSource>();
    auto key = BXStr("employees");
    // Holds plain pointers; the local key and the fixture's records keep the arguments alive
    // through the loop. Each entry has one argument for each colon in its selector.
    const std::vector<std::pair<const char*, std::vector<BXObject*>>> required = {
        {"fetchObjects", {}},
        {"insertObject:", {ada.get()}},
        {"deleteObject:", {ada.get()}},
        {"dataSourceQualifiedByKey:", {key.get()}},
        {"qualifyWithRelationshipKey:ofObject:", {key.get(), sales.get()}},
    };
    for (const auto& [operation, arguments] : required) {
        SCOPED_TRACE(operation);
        try {
            (void)source->performSelector(BXSelectorFromString(operation), BXArguments(arguments));
            ADD_FAILURE() << "did not raise";
        } catch (const BXException& e) {
            EXPECT_TRUE(e.hasName(BXInternalInconsistencyException));
            // The reason must contain the selector as it was sent, colons included, so that the
            // message tells which operation a subclass still lacks.
            EXPECT_NE(e.reason()->utf8().find(operation), std::string::npos) << e.reason()->utf8();
        }
    }
    EXPECT_EQ(source->classDescriptionForObjects(), nullptr);
    EXPECT_EQ(source->editingContext(), nullptr);
    EXPECT_EQ(source->createObject(), nullptr);  // nothing to make it with
}

TEST_F(MWDataSourceTest, AnArrayDataSourceKeepsItsOwnObjectsAndDeletesByIdentity) {
    auto first = BXStr("twin"), second = BXStr("twin");  // equal, not identical
    auto given = make<BXMutableArray>();
    given->addObject(first);
    given->addObject(second);
    auto source = make<MWArrayDataSource>();
    (void)source->performSelector(BXSelectorFromString("setArray:"), {given.get()});
    given->removeAllObjects();  // the data source kept its own
    Ref<BXArray> fetched = source->fetchObjects();
    ASSERT_EQ(fetched->count(), 2u);

    // Both strings are equal, so a removal by equality could take the first one. The first being
    // at index 0 below shows that the pointer was compared.
    source->deleteObject(second);
    source->deleteObject(BXStr("twin"));  // equal but not held: ignored
    source->insertObject(ada);
    fetched = source->fetchObjects();
    // Two at the start, less the second twin, none for the string that is not held, plus Ada: two
    // again.
    ASSERT_EQ(fetched->count(), 2u);
    EXPECT_EQ(fetched->objectAtIndex(0), first.get());
    EXPECT_EQ(fetched->objectAtIndex(1), ada.get());
    EXPECT_THROW(source->insertObject(nullptr), BXException);
    // A null array empties the data source. fetchObjects still answers an array and not null, so
    // callers can use the result without a test.
    source->setArray(nullptr);
    EXPECT_TRUE(source->fetchObjects()->isEmpty());
}

TEST_F(MWDataSourceTest, CreatedObjectsGoIntoTheEditingContextNotTheDataSource) {
    // This local hides the fixture's list of the same name, so the new object is not in that list;
    // TearDown finds it among the context's inserted objects.
    Ref<BXObject> made = master->createObject();
    ASSERT_TRUE(made);
    EXPECT_EQ(classDescription(made), departments.get());
    EXPECT_TRUE(context->insertedObjects()->containsObjectIdenticalTo(made));
    // Still only Sales: creating puts the object into the context, and adding it to the data
    // source is a separate insertObject.
    EXPECT_EQ(master->fetchObjects()->count(), 1u);

    Ref<BXObject> byName = master->performSelector(BXSelectorFromString("createObject"));
    EXPECT_TRUE(context->insertedObjects()->containsObjectIdenticalTo(byName));
}

TEST_F(MWDataSourceTest, ADetailDataSourceFollowsItsMasterObjectsRelationship) {
    // This fixes the key and the master data source but no master object yet;
    // qualifyWithRelationshipKey chooses that later and may be called again for another object.
    Ref<MWDataSource> detail = master->dataSourceQualifiedByKey(BXStr("employees"));
    auto employeesOf = BXCast<MWDetailDataSource>(detail.get());
    ASSERT_TRUE(employeesOf);
    EXPECT_EQ(employeesOf->masterDataSource(), master.get());
    // Worked out from the chain: the master's description is departments, whose destination for
    // "employees" is the employee description. The editing context is the master's too.
    EXPECT_EQ(detail->classDescriptionForObjects(), employees.get());
    EXPECT_EQ(detail->editingContext(), context.get());

    // Not qualified yet: nothing to answer, nowhere to insert.
    EXPECT_TRUE(detail->fetchObjects()->isEmpty());
    // Unlike fetching, inserting without a master object raises, since the object would otherwise
    // be lost without notice.
    EXPECT_THROW(detail->insertObject(bo), BXException);

    (void)detail->performSelector(BXSelectorFromString("qualifyWithRelationshipKey:ofObject:"),
                                  {BXStr("employees").get(), sales.get()});
    EXPECT_EQ(employeesOf->masterObject(), sales.get());
    EXPECT_EQ(names(detail->fetchObjects()), (std::vector<std::string>{"Ada"}));

    detail->insertObject(bo);  // both sides
    EXPECT_EQ(names(detail->fetchObjects()), (std::vector<std::string>{"Ada", "Bo"}));
    EXPECT_EQ(valueForKey(bo, "department"), sales.get());
    detail->deleteObject(ada);
    EXPECT_EQ(names(detail->fetchObjects()), (std::vector<std::string>{"Bo"}));
    // Deleting from the detail undoes both sides: Ada leaves the list and loses her department,
    // but the record itself lives on and is used again below.
    EXPECT_FALSE(valueForKey(ada, "department"));

    // A detail of the detail: a to-one relationship answers its one object.
    Ref<MWDataSource> departmentOf = detail->dataSourceQualifiedByKey(BXStr("department"));
    // Two steps along the chain: departments lead by "employees" to employees, and those lead by
    // "department" back to departments.
    EXPECT_EQ(departmentOf->classDescriptionForObjects(), departments.get());
    EXPECT_EQ(departmentOf->editingContext(), context.get());
    // The object is given by hand; the detail of the detail does not pick one from the objects its
    // own master fetches.
    departmentOf->qualifyWithRelationshipKey(BXStr("department"), bo);
    EXPECT_EQ(names(departmentOf->fetchObjects()), (std::vector<std::string>{"Sales"}));
    departmentOf->qualifyWithRelationshipKey(BXStr("department"), ada);  // none
    EXPECT_TRUE(departmentOf->fetchObjects()->isEmpty());

    // Made from the detail: an employee, in the editing context.
    Ref<BXObject> hired = detail->createObject();
    EXPECT_EQ(classDescription(hired), employees.get());
    EXPECT_TRUE(context->insertedObjects()->containsObjectIdenticalTo(hired));
}

TEST_F(MWDataSourceTest, ADetailOfAMasterClassDescriptionAnswersItsDestinations) {
    auto detail = make<MWDetailDataSource>();
    (void)detail->performSelector(BXSelectorFromString("initWithMasterClassDescription:detailKey:"),
                                  {departments.get(), BXStr("employees").get()});
    // Made from a description alone, the detail has no data source to ask, so there is no editing
    // context either, while the destination class is still known.
    EXPECT_EQ(detail->masterDataSource(), nullptr);
    EXPECT_EQ(detail->classDescriptionForObjects(), employees.get());
    EXPECT_EQ(detail->editingContext(), nullptr);
    // The detail key stays "employees" and is now looked up in the new description.
    detail->setMasterClassDescription(employees);
    EXPECT_EQ(detail->classDescriptionForObjects(), nullptr);  // employees have no "employees"
}

TEST_F(MWDataSourceTest, AMasterDetailChainIsArchivedAndReadBack) {
    MWTestArchiveDirectory::registerOperations();
    // The data source read back must answer this very description object, so it has to be findable
    // outside the archive. TearDown drops the registration.
    MWClassDescription::registerClassDescription(departments, nullptr);
    auto directory = make<MWTestArchiveDirectory>();
    // The context is known to the directory under a name, so the chain read back can be joined to
    // this same context and not to a copy.
    directory->known["context"] = context;
    Ref<MWDataSource> detail = master->dataSourceQualifiedByKey(BXStr("employees"));
    detail->qualifyWithRelationshipKey(BXStr("employees"), sales);  // the master object is not archived

    auto archiver = make<MWKeyValueArchiver>();
    archiver->setDelegate(directory);
    archiver->encodeObject(detail, "source");
    // The archive goes through text and back before it is read, so whatever it holds must survive
    // being written as a property list.
    Ref<BXObject> text = BXPropertyListFromString(BXPropertyListText(archiver->dictionary()));
    auto unarchiver = make<MWKeyValueUnarchiver>();
    unarchiver->initWithDictionary(BXCast<BXDictionary>(text.get()));
    // The delegate must be in place before decoding starts, since the context can only come from
    // the directory.
    unarchiver->setDelegate(directory);
    Ref<BXObject> read = unarchiver->decodeObjectForKey("source");

    auto back = BXCast<MWDetailDataSource>(read.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->detailKey()->view(), "employees");
    EXPECT_EQ(back->masterObject(), nullptr);
    auto backMaster = BXCast<MWArrayDataSource>(back->masterDataSource());
    ASSERT_TRUE(backMaster);
    // A new data source must have been built from the archive; getting the old pointer back would
    // mean nothing was decoded.
    EXPECT_NE(backMaster, master.get());
    EXPECT_EQ(backMaster->classDescriptionForObjects(), departments.get());
    EXPECT_EQ(back->editingContext(), context.get());
    EXPECT_EQ(back->classDescriptionForObjects(), employees.get());

    // With a coder, the same but the editing context.
    Ref<BXObject> decoded = BXUnarchiver::unarchiveObjectWithData(BXArchiver::archivedDataWithRootObject(detail));
    auto coded = BXCast<MWDetailDataSource>(decoded.get());
    ASSERT_TRUE(coded);
    EXPECT_EQ(coded->detailKey()->view(), "employees");
    ASSERT_TRUE(BXCast<MWArrayDataSource>(coded->masterDataSource()));
    // The employee description is reached from the decoded master's description through the detail
    // key, so this also checks that the master kept its own description.
    EXPECT_EQ(coded->classDescriptionForObjects(), employees.get());
    // No directory takes part here, so there is nothing to supply a context and the decoded chain
    // is left without one.
    EXPECT_EQ(coded->editingContext(), nullptr);
}

}  // namespace

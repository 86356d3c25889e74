// MWStoredProcedureTest.cpp - stored procedures: name rules, reading on first use, writing, editing.
#include "MWModelFixtures.h"

#include "control/MWObserverCenter.h"
#include "plinth/BXPropertyList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Counts the change announcements of the objects it watches.
class ChangeCounter : public BXObject {
    BX_CLASS(ChangeCounter, BXObject)
public:
    unsigned changes = 0;
    void objectWillChange(BXObject*) { ++changes; }
    // Makes the counter's method callable by its selector name. The guard lets each new Watch call
    // this again without adding the method twice.
    static void registerOperations() {
        static bool done = false;
        if (done) return;
        done = true;
        staticClass()->addMethod("objectWillChange:", BXMethod(&ChangeCounter::objectWillChange));
    }
};
BX_DEFINE_CLASS(ChangeCounter, BXObject)

// Watches one object for the length of a test.
class Watch {
public:
    // The operation is registered before the counter becomes an observer, so an announcement sent
    // by name can already find it. Each Watch has a counter of its own, which starts at zero.
    explicit Watch(BXObject* object) : _object(object), _counter(make<ChangeCounter>()) {
        ChangeCounter::registerOperations();
        MWObserverCenter::addObserver(_counter, _object);
    }
    // This body runs before the members are destroyed, so the counter is still alive while it is
    // taken off the observer center.
    ~Watch() { MWObserverCenter::removeObserver(_counter, _object); }
    unsigned changes() const { return _counter->changes; }

private:
    // Not owned, so the object must outlive the Watch. The tests declare the Watch after the Ref
    // that keeps the object alive; locals are destroyed in reverse order, the Watch first.
    BXObject* _object;
    Ref<ChangeCounter> _counter;
};

// A null string becomes "none", so a missing value shows up as a failed comparison instead of a
// null dereference.
std::string text(const BXString* string) { return string ? string->utf8() : "none"; }

// A null array gives an empty list. The cast is unchecked, so the array must hold nothing but
// attributes.
std::vector<std::string> argumentNames(const BXArray* arguments) {
    std::vector<std::string> names;
    if (arguments)
        for (const auto& argument : *arguments) names.push_back(text(static_cast<MWAttribute*>(argument.get())->name()));
    return names;
}

TEST(MWStoredProcedureTest, NamesFollowTheCharacterRulesAndCanNameFiles) {
    struct Case {
        // A std::string with its own length, because one case has a NUL in the middle that a plain
        // C string would end at.
        std::string name;
        const char* problem;  // none: valid
    };
    // The first character has its own rule, and it is reported first: "$" is fine in "count$" but
    // not at the start, and "-x" gets the message about the initial character although "-" is
    // refused further on as well, as in "a-b".
    const Case cases[] = {
        {"NextID", nullptr},
        {"9lives", nullptr},
        {"hr.fetch.v2", nullptr},  // dots anywhere, also first
        {".hidden", nullptr},
        {"...", nullptr},
        {"#temp", nullptr},
        {"@home", nullptr},
        {"_x", nullptr},
        {"Über", nullptr},
        {"count$", nullptr},
        {"$count", "illegal initial character"},
        {"-x", "illegal initial character"},
        {"has space", "stored procedure names must contain only alphanumeric characters"},
        {"a-b", "stored procedure names must contain only alphanumeric characters"},
        {"a/b", "stored procedure names must contain only alphanumeric characters"},
        {std::string("a\0b", 3), "stored procedure names must contain only alphanumeric characters"},
        {".", "stored procedure names cannot be \".\" or \"..\""},
        {"..", "stored procedure names cannot be \".\" or \"..\""},
        {"", "stored procedure names cannot be nil or empty"},
    };
    Ref<MWStoredProcedure> procedure = make<MWStoredProcedure>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // validateName returns the exception instead of raising it, and null means the name is
        // valid. This procedure was put in no model, so the cases exercise the rules for the text
        // alone.
        Ref<BXException> invalid = procedure->validateName(BXStr(c.name));
        if (!c.problem) {
            EXPECT_FALSE(invalid);
            continue;
        }
        ASSERT_TRUE(invalid);
        EXPECT_TRUE(invalid->hasName(MWValidationException));
        EXPECT_EQ(invalid->reason()->utf8(), "invalid name \"" + c.name + "\": " + c.problem);
        // Setting such a name raises the same and changes nothing.
        Ref<MWStoredProcedure> named = make<MWStoredProcedure>();
        EXPECT_EQ(raisedReason([&] { named->initWithName(BXStr(c.name)); }), invalid->reason()->utf8());
        EXPECT_FALSE(named->name());
    }
    // A null name shares its reason with the empty one, but the message shows it as (null) where
    // the empty name shows nothing between the quotes.
    EXPECT_EQ(raisedReason([&] { make<MWStoredProcedure>()->initWithName(nullptr); }),
              "invalid name \"(null)\": stored procedure names cannot be nil or empty");
}

TEST(MWStoredProcedureTest, ProceduresAreReadOnFirstUse) {
    Ref<MWModel> model = readFixture("Org.mwmodeld");
    MWEntity* employee = model->entityNamed("Employee");
    MWStoredProcedure* fetchAll = employee->storedProcedureForOperation(MWFetchAllProcedureOperation);
    ASSERT_TRUE(fetchAll);
    // Pointers are compared: the lookup by operation and the lookup by name must give the same
    // object, not two readings of one file.
    EXPECT_EQ(fetchAll, model->storedProcedureNamed("Employees.fetchAll"));
    EXPECT_EQ(fetchAll->model(), model.get());
    EXPECT_EQ(text(fetchAll->externalName()), "hr.fetch_employees");
    EXPECT_EQ(text(fetchAll->userInfo()->stringForKey("owner")), "payroll");
    // Sorted by name, although the file lists them the other way round.
    Ref<BXArray> arguments = fetchAll->arguments();
    EXPECT_EQ(argumentNames(arguments), (std::vector<std::string>{"department", "minimumSalary"}));
    auto department = static_cast<MWAttribute*>(arguments->objectAtIndex(0));
    EXPECT_EQ(department->storedProcedure(), fetchAll);
    EXPECT_EQ(text(department->columnName()), "dept");
    EXPECT_EQ(department->parameterDirection(), 1);

    MWStoredProcedure* next = employee->storedProcedureForOperation(MWNextPrimaryKeyProcedureOperation);
    ASSERT_TRUE(next);
    EXPECT_EQ(text(next->name()), "NextEmployeeNumber");
    EXPECT_FALSE(next->externalName());  // empty in the file
    EXPECT_FALSE(next->arguments());
    EXPECT_FALSE(next->userInfo());

    // Each file is read only when its procedure is asked for: a broken one does not keep the
    // model or the other procedures from being read, and raises when it is.
    TemporaryDirectory temp;
    std::string copy = copyFixture(temp, "Org.mwmodeld");
    // The fixture itself stays as it is; the file is overwritten in a copy. The stream is a
    // temporary that closes at the end of this statement, so the text is on disk before the model
    // is read.
    std::ofstream(copy + "/Employees.fetchAll.storedProcedure") << "{name = \"Employees fetchAll\"; }";
    Ref<MWModel> broken = readModel(copy);
    EXPECT_TRUE(broken->storedProcedureNamed("NextEmployeeNumber"));
    try {
        broken->storedProcedureNamed("Employees.fetchAll");
        FAIL() << "no exception";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(MWValidationException));
        EXPECT_EQ(e.reason()->utf8(),
                  "invalid name \"Employees fetchAll\": stored procedure names must contain only alphanumeric characters");
    }
}

TEST(MWStoredProcedureTest, ProceduresAreWrittenBackWithSortedArguments) {
    TemporaryDirectory temp;
    Ref<MWModel> model = readFixture("Org.mwmodeld");
    model->writeToFile(BXStr(temp / "Org.mwmodeld"));

    // The file is read as a plain property list, not through a model. Reading a model sorts the
    // arguments too, and would hide a file written in the wrong order.
    Ref<BXDictionary> fetchAll = BXDictionaryWithContentsOfFile(temp / "Org.mwmodeld/Employees.fetchAll.storedProcedure");
    ASSERT_TRUE(fetchAll);
    std::vector<std::string> written;
    for (const auto& argument : *fetchAll->arrayForKey("arguments"))
        written.push_back(text(static_cast<BXDictionary*>(argument.get())->stringForKey("name")));
    EXPECT_EQ(written, (std::vector<std::string>{"department", "minimumSalary"}));
    EXPECT_EQ(text(fetchAll->stringForKey("externalName")), "hr.fetch_employees");
    Ref<BXDictionary> next = BXDictionaryWithContentsOfFile(temp / "Org.mwmodeld/NextEmployeeNumber.storedProcedure");
    ASSERT_TRUE(next);
    // A value that is none is left out of the file altogether; there is no key with an empty
    // string or array.
    EXPECT_FALSE(next->objectForKey("externalName"));
    EXPECT_FALSE(next->objectForKey("arguments"));

    Ref<MWModel> reread = readModel(temp / "Org.mwmodeld");
    MWStoredProcedure* procedure = reread->entityNamed("Employee")->storedProcedureForOperation(MWFetchAllProcedureOperation);
    ASSERT_TRUE(procedure);
    // The two procedures belong to different models and are different objects, so their
    // descriptions are compared.
    EXPECT_TRUE(BXEqualObjects(procedure->description(), model->storedProcedureNamed("Employees.fetchAll")->description()));
}

TEST(MWStoredProcedureTest, RenamingChecksTheModelAndMovesTheFile) {
    TemporaryDirectory temp;
    Ref<MWModel> model = readFixture("Org.mwmodeld");
    MWStoredProcedure* next = model->storedProcedureNamed("NextEmployeeNumber");
    Watch watch(next);

    // Inside a model the name must also be unused by the other procedures, so a name that passes
    // the character rules can still be refused.
    Ref<BXException> taken = next->validateName(BXStr("Employees.fetchAll"));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->reason()->utf8(), "name \"Employees.fetchAll\" is already used by a different stored procedure");
    EXPECT_EQ(raisedReason([&] { next->setName(BXStr("Employees.fetchAll")); }), taken->reason()->utf8());
    // A procedure's own name does not count as taken, and setting it again is no change. The zero
    // below covers both this call and the refused rename before it.
    next->setName(BXStr("NextEmployeeNumber"));
    EXPECT_EQ(watch.changes(), 0u);
    EXPECT_EQ(text(next->name()), "NextEmployeeNumber");

    next->setName(BXStr("Next.v2"));
    EXPECT_EQ(watch.changes(), 1u);
    EXPECT_EQ(model->storedProcedureNamed("Next.v2"), next);
    model->writeToFile(BXStr(temp / "Org.mwmodeld"));
    EXPECT_TRUE(exists(temp / "Org.mwmodeld/Next.v2.storedProcedure"));
    EXPECT_FALSE(exists(temp / "Org.mwmodeld/NextEmployeeNumber.storedProcedure"));
    Ref<MWModel> reread = readModel(temp / "Org.mwmodeld");
    // The entity's reference follows the rename: read back from the files, its operation leads to
    // the procedure under the new name.
    EXPECT_EQ(reread->entityNamed("Employee")->storedProcedureForOperation(MWNextPrimaryKeyProcedureOperation),
              reread->storedProcedureNamed("Next.v2"));
}

TEST(MWStoredProcedureTest, EditingKeepsEmptyValuesAsNone) {
    Ref<MWStoredProcedure> procedure = make<MWStoredProcedure>();
    procedure->initWithName(BXStr("NEXT_EMPLOYEE_ID"));
    // Created after initWithName, so the first naming is not among the counted changes.
    Watch watch(procedure);

    procedure->setExternalName(BXStr("next_employee_id"));
    // A new string object with equal text: values are compared, not pointers, so the second call
    // announces nothing.
    procedure->setExternalName(BXStr("next_employee_id"));
    EXPECT_EQ(watch.changes(), 1u);
    procedure->setExternalName(BXStr(""));
    EXPECT_FALSE(procedure->externalName());

    Ref<MWAttribute> first = make<MWAttribute>();
    first->setName(BXStr("EMP_ID"));
    first->setStoredProcedure(procedure);
    Ref<BXArray> arguments = BXArray::arrayWithObjects({first});
    procedure->setArguments(arguments);
    // Taken after the first setArguments, so the checks below do not depend on how many changes
    // were announced up to here.
    unsigned before = watch.changes();
    procedure->setArguments(arguments);  // the very same array
    EXPECT_EQ(watch.changes(), before);

    procedure->setUserInfo(BXDictionary::dictionary());
    procedure->setUserInfo(BXDictionary::dictionary());
    EXPECT_EQ(watch.changes(), before + 2);  // always announced
    EXPECT_FALSE(procedure->userInfo());

    // The arguments are renamed along with the procedure. Underscores go, the first word becomes
    // lower case and later words are capitalised: NEXT_EMPLOYEE_ID gives nextEmployeeId and EMP_ID
    // gives empId.
    procedure->beautifyName();
    EXPECT_EQ(text(procedure->name()), "nextEmployeeId");
    EXPECT_EQ(text(first->name()), "empId");
    auto plist = make<BXMutableDictionary>();
    procedure->encodeIntoPropertyList(plist);
    // The external name and the user info were set to empty values, which count as none, so
    // neither is written.
    EXPECT_EQ(plist->count(), 2u);  // "name" and "arguments"

    // An argument that leaves the procedure no longer names it as its parent.
    procedure->setArguments(BXArray::array());
    EXPECT_FALSE(procedure->arguments());
    EXPECT_FALSE(first->storedProcedure());
}

}  // namespace

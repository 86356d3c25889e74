// MWToolDemo.cpp - `mwtool demo`: the example database built from scratch, then fetches from it.
//
// The demo copies the example model into its folder (so that the SQLite file it names lands
// beside it), creates the schema, loads a few hundred rows with keys from the adaptor, and runs
// a series of fetches, printing each qualifier, its SQL and its rows.
#include "MWToolRows.h"
#include "MWToolSupport.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "control/MWFetchSpecification.h"
#include "plinth/BXCalendarDate.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXNumber.h"
#include "plinth/BXTimeZone.h"
#include "sql/MWSQLExpression.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

// The example model: installed beside the program (<prefix>/share/MWAccess/examples), else in
// the source tree this program was built from.
fs::path exampleModel() {
    // With an error code the call does not throw when the link cannot be read; the path is then
    // empty, which is why the code is checked before the installed folder is used.
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    // Two steps up lead from the program to its prefix: /usr/local/bin/mwtool gives /usr/local,
    // and the share folder is looked for below that.
    fs::path installed = program.parent_path().parent_path() / "share/MWAccess/examples/Company.mwmodeld";
    if (!error && fs::is_directory(installed)) return installed;
    return fs::path(MW_EXAMPLES_SOURCE_DIR) / "Company.mwmodeld";
}

// A folder named by the user is created with its parents, or reused if it exists. Without an
// argument a new one is made in the temporary folder. Neither is removed afterwards, so the
// command printed at the end has a database to work on.
fs::path demoFolder(const MWToolInvocation& invocation) {
    if (!invocation.arguments.empty()) {
        fs::path folder = invocation.arguments[0];
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) throw MWToolUserError("cannot create folder " + folder.string() + ": " + error.message());
        return folder;
    }
    std::string pattern = (fs::temp_directory_path() / "mwtool-demo-XXXXXX").string();
    // On success mkdtemp has written the real name into the pattern, which is then returned as the
    // folder.
    if (!::mkdtemp(pattern.data())) throw MWToolUserError("cannot create a folder like " + pattern);
    return pattern;
}

// A small deterministic generator, so that every run loads the same rows.
class Sample {
public:
    // Returns a number from 0 to bound - 1, so bound must not be zero. The state wraps around at
    // 64 bits, which is well defined for unsigned numbers. The low bits of such a generator repeat
    // after short periods, so the result is taken from the upper 31 bits.
    unsigned next(unsigned bound) {
        _state = _state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((_state >> 33) % bound);
    }
    template <size_t N>
    const char* pick(const char* const (&names)[N]) { return names[next(N)]; }

private:
    // Each draw moves this state on, so adding, removing or reordering draws changes all the
    // values drawn afterwards, and with them the rows that the showcases find.
    uint64_t _state = 20261224;
};

// The number of names is the bound of the draw, so adding one changes which names are picked. The
// showcases look for Kay and for names with L, and the test for Wirth, so those have to stay.
const char* const firstNames[] = {"Ada", "Alan", "Barbara", "Claude", "Donald", "Edsger", "Frances", "Grace",
                                  "John", "Ken", "Leslie", "Margaret", "Niklaus", "Radia", "Sophie", "Tony"};
const char* const lastNames[] = {"Allen", "Backus", "Codd", "Dijkstra", "Hamilton", "Hopper", "Kay", "Knuth",
                                 "Lamport", "Liskov", "Lovelace", "McCarthy", "Perlman", "Ritchie", "Turing", "Wirth"};
const char* const departments[] = {"Engineering", "Finance", "Marketing", "Research", "Sales", "Support"};
const char* const projects[] = {"Apollo", "Borealis", "Cobalt", "Delta", "Ember", "Fjord",
                                "Granite", "Harbor", "Iris", "Juniper", "Kestrel", "Lumen"};
const char* const roles[] = {"lead", "developer", "reviewer", "analyst"};

// Inserts rows through one channel in one transaction, each with a key from the adaptor
// unless the row has one.
class Loader {
public:
    // The total only serves the progress display. Model and channel are held as plain pointers and
    // must outlive the loader.
    Loader(MWModel* model, MWAdaptorChannel* channel, size_t total)
        : _model(model), _channel(channel), _progress("loading sample rows", total) {}

    // The key is added to the caller's own row before it is inserted, and is returned so that
    // later rows can refer to this one.
    Ref<BXNumber> insert(const char* entityName, BXMutableDictionary* row) {
        MWEntity* entity = _model->entityNamed(entityName);
        // An id already in the row is kept, and an entity without an id attribute is never given a
        // key.
        if (!row->objectForKey("id") && entity->attributeNamed("id"))
            if (Ref<BXDictionary> key = _channel->primaryKeyForNewRowWithEntity(entity))
                row->addEntriesFromDictionary(key);
        _channel->insertRow(row, entity);
        _progress.advance();
        // Reached only when insertRow has not thrown, so the count covers rows that went in.
        ++_count;
        return Ref<BXNumber>(BXCast<BXNumber>(row->objectForKey("id")));
    }
    size_t count() const { return _count; }

private:
    MWModel* _model;
    MWAdaptorChannel* _channel;
    MWToolProgress _progress;
    size_t _count = 0;
};

constexpr unsigned employeeCount = 240;
constexpr unsigned customerCount = 60;
constexpr unsigned assignmentsPerEmployee = 2;

// The order follows the references: employees need the department keys, and assignments need the
// keys of both employees and projects, so those are collected as the rows are inserted.
size_t loadSampleData(MWModel* model, MWAdaptorChannel* channel) {
    Sample sample;
    // A named zone keeps the loaded dates independent of the zone set on the machine.
    Ref<BXTimeZone> zone = BXTimeZone::timeZoneWithName("Europe/Zurich");
    // This must match the number of insert calls below, or the progress display would end early or
    // late. It comes to 6 + 12 + 240 * 3 + 60 = 798.
    const size_t total = std::size(departments) + std::size(projects) + employeeCount * (1 + assignmentsPerEmployee) +
                         customerCount;
    Loader loader(model, channel, total);
    auto row = [] { return make<BXMutableDictionary>(); };

    std::vector<Ref<BXNumber>> departmentIDs;
    for (const char* name : departments) {
        auto department = row();
        department->setObject(BXStr(name), "name");
        // The amount runs from 100000.50 to 999999.50. It is built as text so that the decimal
        // value is exact and never passes through a binary fraction.
        department->setObject(BXDecimalNumber::decimalNumberWithString(std::to_string(100000 + sample.next(900000)) + ".50"),
                              "budget");
        departmentIDs.push_back(loader.insert("Department", department));
    }
    std::vector<Ref<BXNumber>> projectIDs;
    for (unsigned i = 0; i < std::size(projects); ++i) {
        auto project = row();
        project->setObject(BXStr(projects[i]), "title");
        // The first six projects start in 2024 and the other six in 2025, while the month follows
        // the index: i = 7 gives 1 August 2025.
        project->setObject(BXCalendarDate::dateWithYear(2024 + i / 6, 1 + i % 12, 1, 9, 0, 0, zone), "startDate");
        projectIDs.push_back(loader.insert("Project", project));
    }
    std::vector<Ref<BXNumber>> employeeIDs;
    for (unsigned i = 0; i < employeeCount; ++i) {
        auto employee = row();
        std::string first = sample.pick(firstNames), last = sample.pick(lastNames);
        employee->setObject(BXStr("E"), "kind");
        employee->setObject(BXStr(first), "firstName");
        employee->setObject(BXStr(last), "lastName");
        employee->setObject(BXStr(first + "." + last + std::to_string(i) + "@Example.com"), "email");
        // Departments are dealt out in turn, so each of the 6 gets 40 employees. Employee i and
        // employee i % 6 share a department, which is what makes the choice of manager below fit.
        employee->setObject(departmentIDs[i % departmentIDs.size()], "departmentID");
        // The first employee of each department manages it; the others report to that one.
        if (i >= departmentIDs.size()) employee->setObject(employeeIDs[i % departmentIDs.size()], "managerID");
        // The fraction is drawn from 10 to 99 so that it has two digits; a single digit 5 would
        // read as .5 and not as .05.
        employee->setObject(
            BXDecimalNumber::decimalNumberWithString(std::to_string(3000 + sample.next(9000)) + "." +
                                                     std::to_string(10 + sample.next(90))),
            "salary");
        // Days stop at 28, so the date exists in every month, February included.
        employee->setObject(BXCalendarDate::dateWithYear(2010 + sample.next(15), 1 + sample.next(12),
                                                         1 + sample.next(28), 8, 30, 0, zone),
                            "hireDate");
        employeeIDs.push_back(loader.insert("Employee", employee));
    }
    for (unsigned i = 0; i < customerCount; ++i) {
        auto customer = row();
        customer->setObject(BXStr("C"), "kind");
        customer->setObject(BXStr(sample.pick(firstNames)), "firstName");
        customer->setObject(BXStr(sample.pick(lastNames)), "lastName");
        // Limits are whole thousands from 1000.00 to 50000.00, so some of them reach the 45000
        // that a showcase asks for.
        customer->setObject(BXDecimalNumber::decimalNumberWithString(std::to_string(1000 * (1 + sample.next(50))) + ".00"),
                            "creditLimit");
        customer->setObject(BXCalendarDate::dateWithYear(2015 + sample.next(10), 1 + sample.next(12), 1, 12, 0, 0, zone),
                            "customerSince");
        loader.insert("Customer", customer);
    }
    for (unsigned i = 0; i < employeeCount; ++i) {
        unsigned first = sample.next(std::size(projects));
        for (unsigned k = 0; k < assignmentsPerEmployee; ++k) {
            auto assignment = row();
            assignment->setObject(employeeIDs[i], "employeeID");
            // The second project lies five places after the first, wrapping at the end, so an
            // employee never gets the same one twice: first = 9 gives 9 and (9 + 5) % 12 = 2.
            assignment->setObject(projectIDs[(first + k * 5) % projectIDs.size()], "projectID");
            assignment->setObject(BXStr(sample.pick(roles)), "role");
            loader.insert("Assignment", assignment);
        }
    }
    return loader.count();
}

// The sorts are written as --sort takes them on the command line. The limit restricts what is
// printed and not what is fetched, so the full number of rows can still be reported.
struct Showcase {
    const char* title;
    const char* entity;
    const char* qualifier;
    std::vector<std::string> sorts;
    std::vector<const char*> columns;
    unsigned limit;
};

// The qualifiers depend on names and ranges in the sample data above. The test looks for the
// Apollo condition and for the row count of the Sales one, so changing those means changing the
// test too.
const Showcase showcases[] = {
    {"The best-paid employees: a qualifier and a descending sort", "Employee", "salary > 11000", {"salary:desc"},
     {"firstName", "lastName", "salary", "yearlySalary"}, 5},
    {"Customers with a large credit limit: a sub-entity sharing the PERSON table", "Customer", "creditLimit >= 45000",
     {"creditLimit:desc", "lastName"}, {"firstName", "lastName", "creditLimit", "customerSince"}, 5},
    {"Names that start with L, sorted ignoring case", "Employee", "lastName like 'L*'", {"lastName:ci", "firstName"},
     {"firstName", "lastName", "email"}, 6},
    {"A join along a relationship path: whose manager is called Kay", "Employee",
     "manager.lastName = 'Kay' and salary < 5000", {"lastName"}, {"firstName", "lastName", "managerID", "salary"}, 6},
    {"The many-to-many path through the assignments: who works on Apollo", "Employee",
     "projects.title = 'Apollo' and department.name = 'Research'", {"lastName", "firstName"},
     {"firstName", "lastName", "departmentName"}, 6},
    {"A flattened attribute: the department's name read into the employee", "Employee",
     "departmentName = 'Sales' and hireDate != nil", {"hireDate:desc"}, {"lastName", "departmentName", "hireDate"}, 5},
};

void show(const Showcase& showcase, MWModel* model, MWAdaptorChannel* channel) {
    MWEntity* entity = MWToolEntityNamed(model, showcase.entity);
    Ref<MWQualifier> qualifier = MWToolQualifier(showcase.qualifier, entity);
    Ref<BXArray> orderings = MWToolSortOrderings(showcase.sorts, entity);
    Ref<MWFetchSpecification> fetch = MWFetchSpecification::fetchSpecificationWithEntityName(entity->name(), qualifier, orderings);
    // This statement is made for display. The rows come from the channel, which is given the same
    // qualifier and orderings, so the two have to be kept in step.
    Ref<MWSQLExpression> select = MWToolSelectExpression(fetch, entity, false);
    Ref<BXArray> rows = channel->fetchRows(entity, qualifier, orderings);

    std::cout << "\n== " << showcase.title << "\n"
              << "qualifier: " << showcase.entity << " where " << showcase.qualifier << "\n"
              << "SQL:       " << select->statement()->utf8() << "\n"
              << MWToolBindingsText(select);
    auto shown = make<BXMutableArray>();
    // Copies the first rows up to the limit and stops early when fewer were found, so the count
    // below can tell whether some were left out.
    for (size_t i = 0; i < rows->count() && i < showcase.limit; ++i) shown->addObject(rows->objectAtIndex(i));
    auto columns = make<BXMutableArray>();
    for (const char* column : showcase.columns) columns->addObject(BXStr(column));
    MWToolPrintTable(std::cout, shown, columns);
    std::cout << "(" << rows->count() << (rows->count() == 1 ? " row" : " rows");
    if (rows->count() > shown->count()) std::cout << ", " << shown->count() << " shown";
    std::cout << ")\n";
}

}  // namespace

// The old database has to go before the schema is created, and the model has to be written before
// it can be opened from the demo folder. The fetches come last, once the rows are committed.
int MWToolDemo(const MWToolInvocation& invocation) {
    fs::path folder = demoFolder(invocation);
    fs::path modelPath = folder / "Company.mwmodeld";
    MWToolModel example = MWToolOpenModel(exampleModel().string());
    // A database left by an earlier run in the same folder is replaced.
    if (BXString* database = example.model->connectionDictionary()->stringForKey("databasePath"))
        fs::remove(folder / database->utf8());
    example.model->writeToFile(BXStr(modelPath.string()));
    // The work continues on a model read from the copy, just as a later mwtool command on that
    // path would read it, so the rows end up in the database beside it.
    MWToolModel opened = MWToolOpenModel(modelPath.string());
    MWModel* model = opened.model;
    std::cout << "Example database in " << folder.string() << "\n";

    Ref<MWAdaptorChannel> channel = MWAdaptorChannel::openChannelForModel(model);
    Ref<MWAdaptor> adaptor = channel->adaptorContext()->adaptor();
    Ref<MWSQLExpression> generator = MWSQLExpression::expressionOfClass(adaptor->expressionClass());
    Ref<BXArray> statements =
        generator->schemaCreationStatementsForEntities(model->entities(), MWToolSchemaOptions(false, true));
    size_t loaded = 0;
    {
        // The schema and the rows share one transaction, and commit() is reached only if every
        // statement and every insert has succeeded.
        MWAdaptorContext::Transaction transaction(channel->adaptorContext());
        for (MWSQLExpression* statement : BXEach<MWSQLExpression>(statements)) channel->evaluateExpression(statement);
        loaded = loadSampleData(model, channel);
        transaction.commit();
    }
    std::cout << "Created the schema (" << statements->count() << " statements) and loaded " << loaded
              << " rows of departments, people, projects and assignments.\n";

    for (const Showcase& showcase : showcases) show(showcase, model, channel);
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    // The full path of the running program is printed so that the command works even when mwtool
    // is not on the search path; the bare name stands in if the link cannot be read.
    std::cout << "\nTry it yourself:\n  " << (error ? fs::path("mwtool") : program).string() << " fetch " << modelPath.string()
              << " Employee \"salary > 12000\" --sort salary:desc --limit 3\n";
    return 0;
}

// AdaptorSQLiteBench.cpp - the SQLite adaptor against the raw SQLite C API, on the benchmark's EMPLOYEE table.
//
// Both sides work on the same file, a fresh copy of the generated data (1,000 departments and
// 100,000 employees of the shared workload generator) for every run, and time only the measured
// section, inside one transaction:
//
// - fetch: every employee row, through `selectAttributes` and `fetchRowWithZone` of a channel of
//   the adaptor loaded from its bundle (rows of the entity's layout, SALARY an exact decimal and
//   HIRE_DATE a calendar date), against one prepared SELECT whose rows are copied into structs
//   (strings owned, SALARY a double);
// - insert: 100,000 new employees made as rows with keys from `primaryKeyForNewRowWithEntity`
//   and inserted through `performAdaptorOperations`, against 100,000 structs with keys counted
//   up from the largest one, inserted with one prepared INSERT reset and re-bound per row.
//
// Each side runs five times, the runs of all four interleaved; the medians are compared. Prints `ratio adaptor-fetch-sqlite
// VALUE` and `ratio adaptor-insert-sqlite VALUE` (adaptor / raw; lower is better).
#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "adaptor/MWAdaptorOperation.h"
#include "model/MWAccess.h"
#include "plinth/Plinth.h"
#include "sql/MWSQLExpression.h"

#include "BenchColumns.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int departmentCount = 1000;
constexpr int employeeCount = 100000;

void check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

void execute(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// The generated data in a fresh file, made once per process in a temporary directory.
struct Data {
    std::string directory;
    std::string pristine;
    std::string work;

    Data() {
        std::string pattern = (std::filesystem::temp_directory_path() / "adaptor-sqlite-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::exit(1);
        directory = pattern;
        pristine = directory + "/pristine.db";
        work = directory + "/work.db";
        generate();
    }
    ~Data() { std::filesystem::remove_all(directory); }

    void generate() {
        static const char* const locations[] = {"Amsterdam", "Berlin", "Chicago", "Dublin", "Edinburgh",
                                                "Frankfurt", "Geneva",  "Houston", "Izmir",  "Jakarta"};
        sqlite3* db = nullptr;
        check(sqlite3_open(pristine.c_str(), &db), db, "open");
        execute(db,
                "CREATE TABLE DEPARTMENT (DEPT_ID INTEGER PRIMARY KEY, NAME VARCHAR(40) NOT NULL, BUDGET NUMERIC(12,2), "
                "LOCATION VARCHAR(40));"
                "CREATE TABLE EMPLOYEE (EMP_ID INTEGER PRIMARY KEY, FIRST_NAME VARCHAR(30) NOT NULL, LAST_NAME VARCHAR(30) "
                "NOT NULL, SALARY NUMERIC(10,2), HIRE_DATE TIMESTAMP, DEPT_ID INTEGER REFERENCES DEPARTMENT(DEPT_ID));"
                "CREATE INDEX EMPLOYEE_DEPT_ID_IDX ON EMPLOYEE(DEPT_ID); BEGIN");
        bench::SplitMix64 random(42);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO DEPARTMENT VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
        for (int d = 1; d <= departmentCount; ++d) {
            char name[16];
            std::snprintf(name, sizeof name, "Dept %04d", d);
            sqlite3_bind_int(insert, 1, d);
            sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, static_cast<double>(100000000 + random.below(900000000)) / 100.0);
            sqlite3_bind_text(insert, 4, locations[random.below(10)], -1, SQLITE_STATIC);
            check(sqlite3_step(insert), db, "department");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // The employees are the generator's draws after the departments', as the value benchmarks read them.
        bench::EmployeeColumns employees(employeeCount, 1);
        sqlite3_prepare_v2(db, "INSERT INTO EMPLOYEE VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        for (size_t i = 0; i < employees.ids.size(); ++i) {
            sqlite3_bind_int64(insert, 1, static_cast<long long>(i + 1));
            sqlite3_bind_text(insert, 2, employees.firstNames[i].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, employees.lastNames[i].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 4, std::strtod(employees.salaries[i].c_str(), nullptr));
            sqlite3_bind_text(insert, 5, employees.hireDates[i].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 6, static_cast<long long>(i % departmentCount + 1));
            check(sqlite3_step(insert), db, "employee");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        execute(db, "COMMIT; ANALYZE");
        sqlite3_close(db);
    }

    // A fresh copy of the generated data for one run.
    void copy() const {
        std::filesystem::copy_file(pristine, work, std::filesystem::copy_options::overwrite_existing);
    }
};

Data& data() {
    static Data made;
    return made;
}

// The Employee entity of the workloads, in a model for the SQLite adaptor on the work file.
Ref<MWModel> employeeModel() {
    auto attribute = [](const char* name, const char* column, const char* valueClass, const char* valueType, int width,
                        int precision, int scale) {
        auto plist = make<BXMutableDictionary>();
        plist->setObject(BXStr(name), "name");
        plist->setObject(BXStr(column), "columnName");
        plist->setObject(BXStr(valueClass), "valueClassName");
        if (*valueType) plist->setObject(BXStr(valueType), "valueType");
        if (width) plist->setObject(BXNumber::numberWithInt(width), "width");
        if (precision) plist->setObject(BXNumber::numberWithInt(precision), "precision");
        if (scale) plist->setObject(BXNumber::numberWithInt(scale), "scale");
        plist->setObject(BXStr("GMT"), "serverTimeZone");
        return plist;
    };
    auto attributes = BXArray::arrayWithObjects({
        attribute("id", "EMP_ID", "BXNumber", "q", 0, 0, 0).get(),
        attribute("firstName", "FIRST_NAME", "BXString", "", 30, 0, 0).get(),
        attribute("lastName", "LAST_NAME", "BXString", "", 30, 0, 0).get(),
        attribute("salary", "SALARY", "BXDecimalNumber", "", 0, 10, 2).get(),
        attribute("hireDate", "HIRE_DATE", "BXCalendarDate", "", 0, 0, 0).get(),
        attribute("departmentID", "DEPT_ID", "BXNumber", "q", 0, 0, 0).get(),
    });
    auto entity = make<BXMutableDictionary>();
    entity->setObject(BXStr("Employee"), "name");
    entity->setObject(BXStr("EMPLOYEE"), "externalName");
    entity->setObject(BXStr("MWGenericRecord"), "className");
    entity->setObject(attributes, "attributes");
    entity->setObject(BXArray::arrayWithStrings({"id"}), "primaryKeyAttributes");
    entity->setObject(BXArray::arrayWithStrings({"firstName", "lastName", "salary", "hireDate", "departmentID"}), "classProperties");
    auto model = make<MWModel>();
    model->setName(BXStr("Workloads"));
    model->setAdaptorName(BXStr("SQLite"));
    model->setConnectionDictionary(BXDictionary::dictionaryWithPairs({{BXStr("databasePath"), BXStr(data().work)}}));
    model->_addEntityWithPropertyList(entity);
    return model;
}

// One connection of the adaptor, opened outside the measured section.
struct Connection {
    Ref<MWModel> model = employeeModel();
    MWEntity* employee = model->entityNamed(BXStr("Employee"));
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithModel(model);
    Ref<MWAdaptorContext> context = adaptor->createAdaptorContext();
    Ref<MWAdaptorChannel> channel = context->createAdaptorChannel();

    Connection() { channel->openChannel(); }
    ~Connection() { channel->closeChannel(); }
};

// The primary-key support schema generation makes for the entity, added to the pristine file.
void addPrimaryKeySupport() {
    static bool added = false;
    if (added) return;
    added = true;
    std::filesystem::copy_file(data().pristine, data().work, std::filesystem::copy_options::overwrite_existing);
    Connection connection;
    Ref<MWSQLExpression> any = MWSQLExpression::expressionOfClass(connection.adaptor->expressionClass());
    Ref<BXArray> group = BXArray::arrayWithObject(connection.employee);
    for (MWSQLExpression* statement : BXEach<MWSQLExpression>(any->primaryKeySupportStatementsForEntityGroup(group)))
        connection.channel->evaluateExpression(statement);
    connection.channel->closeChannel();
    std::filesystem::copy_file(data().work, data().pristine, std::filesystem::copy_options::overwrite_existing);
}

struct RawEmployee {
    long long id;
    std::string firstName;
    std::string lastName;
    double salary;
    std::string hireDate;
    long long departmentID;
};

std::string columnText(sqlite3_stmt* statement, int column) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                       static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

void AdaptorFetch(benchmark::State& state) {
    addPrimaryKeySupport();
    for (auto _ : state) {
        state.PauseTiming();
        data().copy();
        std::vector<Ref<BXMutableDictionary>> rows;
        rows.reserve(employeeCount);
        {
            Connection connection;
            long long sum = 0;
            state.ResumeTiming();
            connection.context->beginTransaction();
            MWEntity* employee = connection.employee;
            connection.channel->selectAttributes(employee->attributesToFetch(),
                                                 MWFetchSpecification::fetchSpecificationWithEntityName(employee->name(), nullptr, nullptr),
                                                 false, employee);
            while (Ref<BXMutableDictionary> row = connection.channel->fetchRowWithZone()) {
                sum += static_cast<BXNumber*>(row->objectForKey(std::string_view("id")))->longLongValue();
                rows.push_back(std::move(row));
            }
            connection.context->commitTransaction();
            state.PauseTiming();
            if (rows.size() != employeeCount) state.SkipWithError("the adaptor fetched a wrong number of rows");
            benchmark::DoNotOptimize(sum);
        }
        rows.clear();
        state.ResumeTiming();
    }
}

void RawFetch(benchmark::State& state) {
    addPrimaryKeySupport();
    for (auto _ : state) {
        state.PauseTiming();
        data().copy();
        std::vector<RawEmployee> rows;
        rows.reserve(employeeCount);
        sqlite3* db = nullptr;
        check(sqlite3_open(data().work.c_str(), &db), db, "open");
        long long sum = 0;
        state.ResumeTiming();
        execute(db, "BEGIN");
        sqlite3_stmt* select = nullptr;
        check(sqlite3_prepare_v2(db, "SELECT EMP_ID, FIRST_NAME, LAST_NAME, SALARY, HIRE_DATE, DEPT_ID FROM EMPLOYEE", -1, &select,
                                 nullptr),
              db, "select");
        while (sqlite3_step(select) == SQLITE_ROW) {
            rows.push_back({sqlite3_column_int64(select, 0), columnText(select, 1), columnText(select, 2),
                            sqlite3_column_double(select, 3), columnText(select, 4), sqlite3_column_int64(select, 5)});
            sum += rows.back().id;
        }
        sqlite3_finalize(select);
        execute(db, "COMMIT");
        state.PauseTiming();
        sqlite3_close(db);
        if (rows.size() != employeeCount) state.SkipWithError("the raw fetch read a wrong number of rows");
        benchmark::DoNotOptimize(sum);
        rows.clear();
        state.ResumeTiming();
    }
}

const char* const insertFirstNames[] = {"Ada", "Blaise", "Edsger", "Grace", "Alan", "Barbara", "Donald", "Ken"};
const char* const insertLastNames[] = {"Lovelace", "Pascal", "Dijkstra", "Hopper", "Turing",
                                       "Liskov", "Knuth", "Thompson", "Sutherland", "Stroustrup"};

void AdaptorInsert(benchmark::State& state) {
    addPrimaryKeySupport();
    // The values the rows are made of, as the raw side has its literals.
    std::vector<Ref<BXString>> firstNames, lastNames;
    for (const char* name : insertFirstNames) firstNames.push_back(BXStr(name));
    for (const char* name : insertLastNames) lastNames.push_back(BXStr(name));
    std::vector<Ref<BXDecimalNumber>> salaries;
    for (int i = 0; i < 100; ++i) salaries.push_back(BXDecimalNumber::decimalNumberWithMantissa(50000 + i, 0, false));
    Ref<BXCalendarDate> hired = BXCalendarDate::dateWithYear(2025, 1, 1, 0, 0, 0, BXTimeZone::timeZoneWithName("GMT"));
    std::vector<Ref<BXNumber>> departments;
    for (int d = 1; d <= departmentCount; ++d) departments.push_back(BXNumber::numberWithLongLong(d));
    for (auto _ : state) {
        state.PauseTiming();
        data().copy();
        {
            Connection connection;
            MWEntity* employee = connection.employee;
            state.ResumeTiming();
            connection.context->beginTransaction();
            auto operations = BXMutableArray::arrayWithCapacity(employeeCount);
            for (int i = 0; i < employeeCount; ++i) {
                auto row = make<BXMutableDictionary>();
                row->addEntriesFromDictionary(connection.channel->primaryKeyForNewRowWithEntity(employee));
                row->setObject(firstNames[static_cast<size_t>(i % 8)], "firstName");
                row->setObject(lastNames[static_cast<size_t>(i % 10)], "lastName");
                row->setObject(salaries[static_cast<size_t>(i % 100)], "salary");
                row->setObject(hired, "hireDate");
                row->setObject(departments[static_cast<size_t>(i % departmentCount)], "departmentID");
                auto operation = make<MWAdaptorOperation>();
                operation->initWithEntity(employee);
                operation->setAdaptorOperator(MWAdaptorInsertOperator);
                operation->setChangedValues(row);
                operations->addObject(operation);
            }
            connection.channel->performAdaptorOperations(operations);
            connection.context->commitTransaction();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void RawInsert(benchmark::State& state) {
    addPrimaryKeySupport();
    for (auto _ : state) {
        state.PauseTiming();
        data().copy();
        sqlite3* db = nullptr;
        check(sqlite3_open(data().work.c_str(), &db), db, "open");
        state.ResumeTiming();
        execute(db, "BEGIN");
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT COALESCE(MAX(EMP_ID), 0) FROM EMPLOYEE", -1, &statement, nullptr);
        check(sqlite3_step(statement), db, "keys");
        long long key = sqlite3_column_int64(statement, 0) + 1;
        sqlite3_finalize(statement);
        // The new employees as objects first, as the adaptor side makes its rows.
        std::vector<RawEmployee> employees;
        employees.reserve(employeeCount);
        for (int i = 0; i < employeeCount; ++i)
            employees.push_back({key++, insertFirstNames[i % 8], insertLastNames[i % 10], 50000.0 + i % 100,
                                 "2025-01-01 00:00:00", i % departmentCount + 1});
        check(sqlite3_prepare_v2(db, "INSERT INTO EMPLOYEE (EMP_ID, FIRST_NAME, LAST_NAME, SALARY, HIRE_DATE, DEPT_ID) VALUES (?, ?, ?, ?, ?, ?)",
                                 -1, &statement, nullptr),
              db, "insert");
        for (const RawEmployee& e : employees) {
            sqlite3_bind_int64(statement, 1, e.id);
            sqlite3_bind_text(statement, 2, e.firstName.c_str(), static_cast<int>(e.firstName.size()), SQLITE_STATIC);
            sqlite3_bind_text(statement, 3, e.lastName.c_str(), static_cast<int>(e.lastName.size()), SQLITE_STATIC);
            sqlite3_bind_double(statement, 4, e.salary);
            sqlite3_bind_text(statement, 5, e.hireDate.c_str(), static_cast<int>(e.hireDate.size()), SQLITE_STATIC);
            sqlite3_bind_int64(statement, 6, e.departmentID);
            check(sqlite3_step(statement), db, "insert");
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        execute(db, "COMMIT");
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

BENCHMARK(AdaptorFetch)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(RawFetch)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(AdaptorInsert)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(RawInsert)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// Keeps the time of every repetition of each benchmark, to take the medians.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) _times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string& name) {
        std::vector<double>& times = _times[name];
        if (times.empty()) return 0;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> _times;
};

}  // namespace

int main(int argc, char** argv) {
    BXSetProcessArguments(argc, argv);
    // The repetitions of the four benchmarks interleave, so that a shared machine's load falls on
    // both sides of each ratio alike.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double fetch[] = {reporter.median("AdaptorFetch"), reporter.median("RawFetch")};
    double insert[] = {reporter.median("AdaptorInsert"), reporter.median("RawInsert")};
    if (fetch[0] <= 0 || fetch[1] <= 0 || insert[0] <= 0 || insert[1] <= 0) return 1;
    std::printf("ratio adaptor-fetch-sqlite %.2f\n", fetch[0] / fetch[1]);
    std::printf("ratio adaptor-insert-sqlite %.2f\n", insert[0] / insert[1]);
    return 0;
}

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
// The raw connection is opened with the adaptor's flags and settings (no per-call mutex, foreign
// keys enforced), so both sides ask SQLite for the same work.
//
// Each side runs five times, the runs of all four interleaved; the medians are compared. Prints `ratio adaptor-fetch-sqlite
// VALUE` and `ratio adaptor-insert-sqlite VALUE` (adaptor / raw; lower is better).
#include "sql/MWSQLExpression.h"

#include "AdaptorWorkload.h"
#include "BenchColumns.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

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
        sqlite3* db = nullptr;
        check(sqlite3_open(pristine.c_str(), &db), db, "open");
        execute(db, bench::workloadSchema);
        execute(db, "BEGIN");
        bench::SplitMix64 random(42);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO DEPARTMENT VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
        for (int d = 1; d <= bench::departmentCount; ++d) {
            char name[16];
            std::snprintf(name, sizeof name, "Dept %04d", d);
            sqlite3_bind_int(insert, 1, d);
            sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, static_cast<double>(100000000 + random.below(900000000)) / 100.0);
            sqlite3_bind_text(insert, 4, bench::departmentLocations[random.below(10)], -1, SQLITE_STATIC);
            check(sqlite3_step(insert), db, "department");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // The employees are the generator's draws after the departments', as the value benchmarks read them.
        bench::EmployeeColumns employees(bench::employeeCount, 1);
        sqlite3_prepare_v2(db, "INSERT INTO EMPLOYEE VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        for (size_t i = 0; i < employees.ids.size(); ++i) {
            sqlite3_bind_int64(insert, 1, static_cast<long long>(i + 1));
            sqlite3_bind_text(insert, 2, employees.firstNames[i].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, employees.lastNames[i].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 4, std::strtod(employees.salaries[i].c_str(), nullptr));
            sqlite3_bind_text(insert, 5, employees.hireDates[i].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 6, static_cast<long long>(i % bench::departmentCount + 1));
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
    return bench::workloadModel("SQLite", BXDictionary::dictionaryWithPairs({{BXStr("databasePath"), BXStr(data().work)}}));
}

// The primary-key support schema generation makes for the entity, added to the pristine file.
void addPrimaryKeySupport() {
    static bool added = false;
    if (added) return;
    added = true;
    std::filesystem::copy_file(data().pristine, data().work, std::filesystem::copy_options::overwrite_existing);
    {
        bench::AdaptorSession session(employeeModel());
        Ref<MWSQLExpression> any = MWSQLExpression::expressionOfClass(session.adaptor->expressionClass());
        Ref<BXArray> group = BXArray::arrayWithObject(session.employee);
        for (MWSQLExpression* statement : BXEach<MWSQLExpression>(any->primaryKeySupportStatementsForEntityGroup(group)))
            session.channel->evaluateExpression(statement);
    }
    std::filesystem::copy_file(data().work, data().pristine, std::filesystem::copy_options::overwrite_existing);
}

// A fresh copy of the generated data, with the primary-key support, for one run.
void freshCopy() {
    addPrimaryKeySupport();
    data().copy();
}

std::string columnText(sqlite3_stmt* statement, int column) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                       static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// The raw side: a connection to the work file, opened and closed outside the timing, with the
// adaptor's settings: no mutex on each call (a connection is used by one thread at a time), foreign
// keys enforced, LIKE case-sensitive.
struct RawSQLite {
    sqlite3* db = nullptr;

    RawSQLite() {
        check(sqlite3_open_v2(data().work.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr), db,
              "open");
        execute(db, "PRAGMA foreign_keys = ON; PRAGMA case_sensitive_like = ON");
    }
    ~RawSQLite() { sqlite3_close(db); }

    void begin() { execute(db, "BEGIN"); }
    void commit() { execute(db, "COMMIT"); }

    long long fetch(std::vector<bench::RawEmployee>& rows) {
        long long sum = 0;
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
        return sum;
    }

    void insert() {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT COALESCE(MAX(EMP_ID), 0) FROM EMPLOYEE", -1, &statement, nullptr);
        check(sqlite3_step(statement), db, "keys");
        long long key = sqlite3_column_int64(statement, 0) + 1;
        sqlite3_finalize(statement);
        // The new employees as objects first, as the adaptor side makes its rows.
        std::vector<bench::RawEmployee> employees;
        employees.reserve(bench::employeeCount);
        for (int i = 0; i < bench::employeeCount; ++i)
            employees.push_back({key++, bench::insertFirstNames[i % 8], bench::insertLastNames[i % 10], 50000.0 + i % 100,
                                 "2025-01-01 00:00:00", i % bench::departmentCount + 1});
        check(sqlite3_prepare_v2(db, "INSERT INTO EMPLOYEE (EMP_ID, FIRST_NAME, LAST_NAME, SALARY, HIRE_DATE, DEPT_ID) VALUES (?, ?, ?, ?, ?, ?)",
                                 -1, &statement, nullptr),
              db, "insert");
        for (const bench::RawEmployee& e : employees) {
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
    }
};

}  // namespace

int main(int argc, char** argv) {
    return bench::adaptorBenchmarkMain<RawSQLite, employeeModel>(argc, argv, "sqlite", freshCopy);
}

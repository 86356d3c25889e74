// AdaptorPostgreSQLBench.cpp - the PostgreSQL adaptor against raw libpq, on the benchmark's EMPLOYEE table.
//
// Both sides work on the throwaway server that tests/postgresql/server.sh starts (its socket
// directory in MW_POSTGRESQL_SOCKET_DIR; ./run bench starts it), on a fresh database made from a
// template of the generated data (1,000 departments and 100,000 employees of the shared workload
// generator, loaded with COPY, analysed) for every run, and time only the measured section,
// inside one transaction:
//
// - fetch: every employee row, through `selectAttributes` and `fetchRowWithZone` of a channel of
//   the adaptor loaded from its bundle (rows of the entity's layout, SALARY an exact decimal and
//   HIRE_DATE a calendar date), against one SELECT whose rows are copied into structs (strings
//   owned, SALARY a double);
// - insert: 100,000 new employees through `performAdaptorOperations` with keys from
//   `primaryKeyForNewRowWithEntity` (the sequence schema generation makes), against one prepared
//   INSERT sent in pipeline mode as the adaptor sends a batch: parts of a thousand rows, each
//   ended by a sync, two parts in flight (the next part is sent before the results of the one
//   before are read), with keys counted up from the largest one.
//
// Each side runs five times, the runs of all four interleaved; the medians are compared. Prints
// `ratio adaptor-fetch-postgresql VALUE` and `ratio adaptor-insert-postgresql VALUE` (adaptor /
// raw; lower is better), and the client CPU time and fetched rows' heap beside them.
#include "sql/MWSQLExpression.h"

#include "AdaptorWorkload.h"
#include "BenchColumns.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* workDatabase = "workloads";
constexpr const char* pristineDatabase = "workloads_pristine";

std::string socketDirectory() {
    const char* directory = std::getenv("MW_POSTGRESQL_SOCKET_DIR");
    if (!directory) {
        std::fprintf(stderr, "MW_POSTGRESQL_SOCKET_DIR is not set: run beside the throwaway server "
                             "(tests/postgresql/server.sh, as ./run bench does)\n");
        std::exit(1);
    }
    return directory;
}

PGconn* connect(const char* database) {
    std::string conninfo = "host=" + socketDirectory() + " user=mw dbname=" + database;
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "connecting to %s: %s", database, PQerrorMessage(conn));
        std::exit(1);
    }
    return conn;
}

void execute(PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(conn));
        std::exit(1);
    }
    PQclear(result);
}

// Sends COPY text rows.
void copyRows(PGconn* conn, const std::string& copy, const std::string& rows) {
    PGresult* started = PQexec(conn, copy.c_str());
    if (PQresultStatus(started) != PGRES_COPY_IN || PQputCopyData(conn, rows.data(), static_cast<int>(rows.size())) != 1 ||
        PQputCopyEnd(conn, nullptr) != 1) {
        std::fprintf(stderr, "%s: %s", copy.c_str(), PQerrorMessage(conn));
        std::exit(1);
    }
    PQclear(started);
    PGresult* done = PQgetResult(conn);
    if (PQresultStatus(done) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "%s: %s", copy.c_str(), PQerrorMessage(conn));
        std::exit(1);
    }
    PQclear(done);
    while (PGresult* more = PQgetResult(conn)) PQclear(more);
}

// The Employee entity of the workloads, in a model for the PostgreSQL adaptor on the work database.
Ref<MWModel> employeeModel() {
    return bench::workloadModel("PostgreSQL", BXDictionary::dictionaryWithPairs({{BXStr("host"), BXStr(socketDirectory())},
                                                                                  {BXStr("userName"), BXStr("mw")},
                                                                                  {BXStr("databaseName"), BXStr(workDatabase)}}));
}

// The generated data in the template database, with the primary-key support schema generation
// makes for the entity; made once per process.
void makePristine() {
    static bool made = false;
    if (made) return;
    made = true;
    PGconn* server = connect("postgres");
    execute(server, std::string("DROP DATABASE IF EXISTS ") + workDatabase);
    execute(server, std::string("DROP DATABASE IF EXISTS ") + pristineDatabase);
    execute(server, std::string("CREATE DATABASE ") + pristineDatabase);
    PQfinish(server);

    PGconn* conn = connect(pristineDatabase);
    execute(conn, bench::workloadSchema);
    bench::SplitMix64 random(42);
    std::string rows;
    for (int d = 1; d <= bench::departmentCount; ++d) {
        char line[96];
        unsigned long long cents = 100000000 + random.below(900000000);
        std::snprintf(line, sizeof line, "%d\tDept %04d\t%llu.%02llu\t%s\n", d, d, cents / 100, cents % 100,
                      bench::departmentLocations[random.below(10)]);
        rows += line;
    }
    copyRows(conn, "COPY DEPARTMENT FROM STDIN", rows);
    // The employees are the generator's draws after the departments', as the value benchmarks read them.
    bench::EmployeeColumns employees(bench::employeeCount, 1);
    rows.clear();
    for (size_t i = 0; i < employees.ids.size(); ++i)
        rows += std::to_string(i + 1) + '\t' + employees.firstNames[i] + '\t' + employees.lastNames[i] + '\t' +
                employees.salaries[i] + '\t' + employees.hireDates[i] + '\t' + std::to_string(i % bench::departmentCount + 1) + '\n';
    copyRows(conn, "COPY EMPLOYEE FROM STDIN", rows);
    execute(conn, "ANALYZE");
    PQfinish(conn);

    // The adaptor's key sequence, as schema generation makes it, in the template too.
    server = connect("postgres");
    execute(server, std::string("CREATE DATABASE ") + workDatabase + " TEMPLATE " + pristineDatabase);
    PQfinish(server);
    {
        bench::AdaptorSession session(employeeModel());
        Ref<MWSQLExpression> any = MWSQLExpression::expressionOfClass(session.adaptor->expressionClass());
        for (MWSQLExpression* statement :
             BXEach<MWSQLExpression>(any->primaryKeySupportStatementsForEntityGroup(BXArray::arrayWithObject(session.employee))))
            session.channel->evaluateExpression(statement);
    }
    server = connect("postgres");
    execute(server, std::string("DROP DATABASE ") + pristineDatabase);
    execute(server, std::string("ALTER DATABASE ") + workDatabase + " RENAME TO " + pristineDatabase);
    PQfinish(server);
}

// A fresh copy of the generated data for one run.
void freshDatabase() {
    makePristine();
    PGconn* server = connect("postgres");
    execute(server, std::string("DROP DATABASE IF EXISTS ") + workDatabase);
    execute(server, std::string("CREATE DATABASE ") + workDatabase + " TEMPLATE " + pristineDatabase);
    PQfinish(server);
}

// Reads the results of the statements sent since the last sync, and the sync's own.
void readPipelineResults(PGconn* conn, int statements) {
    for (int i = 0; i < statements; ++i) {
        PGresult* result = PQgetResult(conn);
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            std::fprintf(stderr, "insert: %s", PQerrorMessage(conn));
            std::exit(1);
        }
        PQclear(result);
        PQgetResult(conn);  // the end of the statement's results
    }
    PQclear(PQgetResult(conn));  // the sync
}

// The raw side: a connection to the work database, made and ended outside the timing.
struct RawPostgreSQL {
    PGconn* conn = connect(workDatabase);

    ~RawPostgreSQL() { PQfinish(conn); }

    void begin() { execute(conn, "BEGIN"); }
    void commit() { execute(conn, "COMMIT"); }

    long long fetch(std::vector<bench::RawEmployee>& rows) {
        long long sum = 0;
        PGresult* result = PQexec(conn, "SELECT EMP_ID, FIRST_NAME, LAST_NAME, SALARY, HIRE_DATE, DEPT_ID FROM EMPLOYEE");
        int count = PQresultStatus(result) == PGRES_TUPLES_OK ? PQntuples(result) : 0;
        for (int row = 0; row < count; ++row) {
            rows.push_back({std::strtoll(PQgetvalue(result, row, 0), nullptr, 10),
                            std::string(PQgetvalue(result, row, 1), static_cast<size_t>(PQgetlength(result, row, 1))),
                            std::string(PQgetvalue(result, row, 2), static_cast<size_t>(PQgetlength(result, row, 2))),
                            std::strtod(PQgetvalue(result, row, 3), nullptr),
                            std::string(PQgetvalue(result, row, 4), static_cast<size_t>(PQgetlength(result, row, 4))),
                            std::strtoll(PQgetvalue(result, row, 5), nullptr, 10)});
            sum += rows.back().id;
        }
        PQclear(result);
        return sum;
    }

    void insert() {
        PGresult* max = PQexec(conn, "SELECT COALESCE(MAX(EMP_ID), 0) FROM EMPLOYEE");
        long long key = std::strtoll(PQgetvalue(max, 0, 0), nullptr, 10) + 1;
        PQclear(max);
        PQclear(PQprepare(conn, "insert",
                          "INSERT INTO EMPLOYEE (EMP_ID, FIRST_NAME, LAST_NAME, SALARY, HIRE_DATE, DEPT_ID) "
                          "VALUES ($1, $2, $3, $4, $5, $6)",
                          6, nullptr));
        PQenterPipelineMode(conn);
        constexpr int part = 1000;
        int unread = 0;  // rows of the part sent before the last one, whose results wait
        for (int first = 0; first < bench::employeeCount; first += part) {
            int end = std::min(first + part, bench::employeeCount);
            for (int i = first; i < end; ++i) {
                char id[24], salary[24], department[24];
                std::snprintf(id, sizeof id, "%lld", key++);
                std::snprintf(salary, sizeof salary, "%d", 50000 + i % 100);
                std::snprintf(department, sizeof department, "%d", i % bench::departmentCount + 1);
                const char* values[] = {id, bench::insertFirstNames[i % 8], bench::insertLastNames[i % 10], salary,
                                        "2025-01-01 00:00:00", department};
                PQsendQueryPrepared(conn, "insert", 6, values, nullptr, nullptr, 0);
            }
            PQpipelineSync(conn);
            if (unread > 0) readPipelineResults(conn, unread);
            unread = end - first;
        }
        readPipelineResults(conn, unread);
        PQexitPipelineMode(conn);
    }
};

}  // namespace

int main(int argc, char** argv) {
    return bench::adaptorBenchmarkMain<RawPostgreSQL, employeeModel>(argc, argv, "postgresql", freshDatabase);
}

// AdaptorWorkload.h - what the adaptor benchmarks share: the workloads' Employee entity, the rows
// the insert workload makes, the adaptor side of both workloads, and the program that runs them.
//
// Each adaptor benchmark (Adaptor<Name>Bench.cpp) runs the fetch of every EMPLOYEE row and the
// insert of 100,000 new ones through its adaptor, against its database's raw C API, each on a
// fresh copy of the generated data and inside one transaction. It gives `adaptorBenchmarkMain`
// its raw side, its model and its fresh copy.
//
// Besides the wall-time ratios, each benchmark prints the client CPU time of the insert (the
// server's time, which dominates a client-server insert's wall time, hides the client's own
// work) and the heap the fetched rows hold, both as ratios against the raw side.
#ifndef BENCH_ADAPTORWORKLOAD_H
#define BENCH_ADAPTORWORKLOAD_H

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "adaptor/MWAdaptorOperation.h"
#include "access/MWAccess.h"
#include "plinth/Plinth.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

constexpr int departmentCount = 1000;
constexpr int employeeCount = 100000;

// The tables of the generated data, and the locations its departments draw from.
inline const char* const workloadSchema =
    "CREATE TABLE DEPARTMENT (DEPT_ID INTEGER PRIMARY KEY, NAME VARCHAR(40) NOT NULL, BUDGET NUMERIC(12,2), "
    "LOCATION VARCHAR(40));"
    "CREATE TABLE EMPLOYEE (EMP_ID INTEGER PRIMARY KEY, FIRST_NAME VARCHAR(30) NOT NULL, LAST_NAME VARCHAR(30) "
    "NOT NULL, SALARY NUMERIC(10,2), HIRE_DATE TIMESTAMP, DEPT_ID INTEGER REFERENCES DEPARTMENT(DEPT_ID));"
    "CREATE INDEX EMPLOYEE_DEPT_ID_IDX ON EMPLOYEE(DEPT_ID)";
inline const char* const departmentLocations[] = {"Amsterdam", "Berlin", "Chicago", "Dublin", "Edinburgh",
                                                  "Frankfurt", "Geneva",  "Houston", "Izmir",  "Jakarta"};

inline const char* const insertFirstNames[] = {"Ada", "Blaise", "Edsger", "Grace", "Alan", "Barbara", "Donald", "Ken"};
inline const char* const insertLastNames[] = {"Lovelace", "Pascal", "Dijkstra", "Hopper", "Turing",
                                              "Liskov", "Knuth", "Thompson", "Sutherland", "Stroustrup"};

// An employee as the raw side keeps it: strings owned, SALARY a double.
struct RawEmployee {
    long long id;
    std::string firstName;
    std::string lastName;
    double salary;
    std::string hireDate;
    long long departmentID;
};

// The Employee entity of the workloads (dates in GMT), in a model for the adaptor.
inline Ref<MWModel> workloadModel(const char* adaptorName, BXDictionary* connectionDictionary) {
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
    model->setAdaptorName(BXStr(adaptorName));
    model->setConnectionDictionary(connectionDictionary);
    model->_addEntityWithPropertyList(entity);
    return model;
}

// One connection of the adaptor of the model, with an open channel.
struct AdaptorSession {
    Ref<MWModel> model;
    MWEntity* employee;
    Ref<MWAdaptor> adaptor;
    Ref<MWAdaptorContext> context;
    Ref<MWAdaptorChannel> channel;

    explicit AdaptorSession(Ref<MWModel> forModel)
        : model(std::move(forModel)), employee(model->entityNamed(BXStr("Employee"))),
          adaptor(MWAdaptor::adaptorWithModel(model)), context(adaptor->createAdaptorContext()),
          channel(context->createAdaptorChannel()) {
        channel->openChannel();
    }
    ~AdaptorSession() { channel->closeChannel(); }
};

// Every employee row through the channel into `rows`; answers the sum of the keys.
inline long long fetchEmployees(MWAdaptorChannel* channel, MWEntity* employee, std::vector<Ref<BXMutableDictionary>>& rows) {
    long long sum = 0;
    channel->selectAttributes(employee->attributesToFetch(),
                              MWFetchSpecification::fetchSpecificationWithEntityName(employee->name(), nullptr, nullptr),
                              false, employee);
    while (Ref<BXMutableDictionary> row = channel->fetchRowWithZone()) {
        sum += static_cast<BXNumber*>(row->objectForKey(std::string_view("id")))->longLongValue();
        rows.push_back(std::move(row));
    }
    return sum;
}

// The values the insert workload's rows are made of, made before the measured section as the
// raw side has its literals; `operations` makes the 100,000 insert operations, keys from the channel.
struct InsertValues {
    std::vector<Ref<BXString>> firstNames, lastNames;
    std::vector<Ref<BXDecimalNumber>> salaries;
    Ref<BXCalendarDate> hired = BXCalendarDate::dateWithYear(2025, 1, 1, 0, 0, 0, BXTimeZone::timeZoneWithName("GMT"));
    std::vector<Ref<BXNumber>> departments;

    InsertValues() {
        for (const char* name : insertFirstNames) firstNames.push_back(BXStr(name));
        for (const char* name : insertLastNames) lastNames.push_back(BXStr(name));
        for (int i = 0; i < 100; ++i) salaries.push_back(BXDecimalNumber::decimalNumberWithMantissa(50000 + i, 0, false));
        for (int d = 1; d <= departmentCount; ++d) departments.push_back(BXNumber::numberWithLongLong(d));
    }

    Ref<BXArray> operations(MWAdaptorChannel* channel, MWEntity* employee) const {
        auto operations = BXMutableArray::arrayWithCapacity(employeeCount);
        for (int i = 0; i < employeeCount; ++i) {
            auto row = make<BXMutableDictionary>();
            row->addEntriesFromDictionary(channel->primaryKeyForNewRowWithEntity(employee));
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
        return operations;
    }
};

// The adaptor side of both workloads: a connection of the adaptor of the model `model` answers,
// with an open channel, and the values of the insert workload's rows.
template <Ref<MWModel> (*model)()>
struct AdaptorSide {
    AdaptorSession session{model()};
    InsertValues values;

    void begin() { session.context->beginTransaction(); }
    void commit() { session.context->commitTransaction(); }
    long long fetch(std::vector<Ref<BXMutableDictionary>>& rows) { return fetchEmployees(session.channel, session.employee, rows); }
    void insert() { session.channel->performAdaptorOperations(values.operations(session.channel, session.employee)); }
};

// The bytes the heap has handed out and not taken back.
inline double heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Every employee row through a side into rows of type `Row`, on a fresh copy of the generated
// data. A side (the adaptor's, or a raw one of the database's C API) connects in its constructor
// and disconnects in its destructor, both outside the timing; `begin` and `commit` its
// transaction, `fetch` fills the rows and answers the sum of the keys, `insert` makes the 100,000
// new employees, keys counted up from the largest one, and inserts them. The counter "heap" is
// what the fetched rows hold of the heap (whatever the side keeps of the fetch included), their
// vector's storage counted too.
template <typename Side, typename Row>
void fetchRuns(benchmark::State& state, void (*fresh)(), const char* wrongCount) {
    for (auto _ : state) {
        state.PauseTiming();
        fresh();
        std::vector<Row> rows;
        rows.reserve(employeeCount);
        {
            Side side;
            double heapBefore = heapInUse();
            state.ResumeTiming();
            side.begin();
            long long sum = side.fetch(rows);
            side.commit();
            state.PauseTiming();
            state.counters["heap"] = heapInUse() - heapBefore + static_cast<double>(rows.capacity() * sizeof(Row));
            if (rows.size() != employeeCount) state.SkipWithError(wrongCount);
            benchmark::DoNotOptimize(sum);
        }
        rows.clear();
        state.ResumeTiming();
    }
}

// The insert workload through a side (see `fetchRuns`), on a fresh copy of the generated data.
template <typename Side>
void insertRuns(benchmark::State& state, void (*fresh)()) {
    for (auto _ : state) {
        state.PauseTiming();
        fresh();
        {
            Side side;
            state.ResumeTiming();
            side.begin();
            side.insert();
            side.commit();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

// Keeps the wall time, the CPU time of the benchmark's thread and the heap counter of every
// repetition of each benchmark, to take the medians.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    enum Measure { Wall, CPU, Heap };

    MedianReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string& name = run.run_name.function_name;
            _values[{name, Wall}].push_back(run.GetAdjustedRealTime());
            _values[{name, CPU}].push_back(run.GetAdjustedCPUTime());
            if (auto heap = run.counters.find("heap"); heap != run.counters.end()) _values[{name, Heap}].push_back(heap->second);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string& name, Measure measure = Wall) {
        std::vector<double>& values = _values[{name, measure}];
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

private:
    std::map<std::pair<std::string, Measure>, std::vector<double>> _values;
};

// Runs the adaptor of the model `model` answers and the raw side `Raw` (see `fetchRuns`) through
// both workloads, five times each, on a fresh copy of the generated data that `fresh` makes before
// every run, the runs of all four interleaved so that a shared machine's load falls on both sides
// of each ratio alike. Prints `ratio adaptor-fetch-<name> VALUE` and `ratio adaptor-insert-<name>
// VALUE` (wall time), `ratio adaptor-insert-<name>-cpu VALUE` (the client's CPU time) and `ratio
// adaptor-fetch-memory-<name> VALUE` (the heap the fetched rows hold), each of the medians,
// adaptor / raw; lower is better. Answers the process's exit status: failure when any side did
// not run.
template <typename Raw, Ref<MWModel> (*model)()>
int adaptorBenchmarkMain(int argc, char** argv, const char* name, void (*fresh)()) {
    BXSetProcessArguments(argc, argv);
    using Adaptor = AdaptorSide<model>;
    auto adaptorFetch = [fresh](benchmark::State& state) {
        fetchRuns<Adaptor, Ref<BXMutableDictionary>>(state, fresh, "the adaptor fetched a wrong number of rows");
    };
    auto rawFetch = [fresh](benchmark::State& state) {
        fetchRuns<Raw, RawEmployee>(state, fresh, "the raw fetch read a wrong number of rows");
    };
    auto adaptorInsert = [fresh](benchmark::State& state) { insertRuns<Adaptor>(state, fresh); };
    auto rawInsert = [fresh](benchmark::State& state) { insertRuns<Raw>(state, fresh); };
    for (benchmark::internal::Benchmark* registered : {benchmark::RegisterBenchmark("AdaptorFetch", adaptorFetch),
                                                       benchmark::RegisterBenchmark("RawFetch", rawFetch),
                                                       benchmark::RegisterBenchmark("AdaptorInsert", adaptorInsert),
                                                       benchmark::RegisterBenchmark("RawInsert", rawInsert)})
        registered->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    using Measure = MedianReporter::Measure;
    struct Ratio {
        const char* format;
        const char* adaptor;
        const char* raw;
        Measure measure;
    };
    const Ratio ratios[] = {{"ratio adaptor-fetch-%s %.2f\n", "AdaptorFetch", "RawFetch", Measure::Wall},
                            {"ratio adaptor-insert-%s %.2f\n", "AdaptorInsert", "RawInsert", Measure::Wall},
                            {"ratio adaptor-insert-%s-cpu %.2f\n", "AdaptorInsert", "RawInsert", Measure::CPU},
                            {"ratio adaptor-fetch-memory-%s %.2f\n", "AdaptorFetch", "RawFetch", Measure::Heap}};
    int status = 0;
    for (const Ratio& ratio : ratios) {
        double adaptor = reporter.median(ratio.adaptor, ratio.measure), raw = reporter.median(ratio.raw, ratio.measure);
        if (adaptor <= 0 || raw <= 0) status = 1;
        else std::printf(ratio.format, name, adaptor / raw);
    }
    return status;
}

}  // namespace bench

#endif

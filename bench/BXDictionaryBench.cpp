// BXDictionaryBench.cpp - looking up string keys in a dictionary by std::string_view.
//
// Rows, snapshots and model property lists are dictionaries keyed by names, and the access layer
// looks names up with text it already has (a std::string_view), without making a string. This
// compares BXDictionary::objectForKey(std::string_view) over a row-sized dictionary of column
// names with the standard library's best equivalent: a std::unordered_map<std::string, ...> with
// a transparent hash, so that it too is searched with the view and makes no string. Prints
// `ratio dictionary-lookup-vs-unordered_map VALUE` (ours / baseline).
#include "plinth/Plinth.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct TransparentHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

using Baseline = std::unordered_map<std::string, Ref<BXObject>, TransparentHash, std::equal_to<>>;

struct Table {
    std::vector<std::string> keys;
    Ref<BXMutableDictionary> dictionary = make<BXMutableDictionary>();
    Baseline baseline;

    Table() {
        // Column and attribute names of a wide row, short and long (beyond the small-string size).
        const char* names[] = {"ID", "NAME", "FIRST_NAME", "LAST_NAME", "DEPT_ID", "MANAGER_ID", "HIRE_DATE",
                               "SALARY", "COMMISSION_PCT", "EMAIL", "PHONE_NUMBER", "JOB_ID", "LOCATION_ID",
                               "STREET_ADDRESS", "POSTAL_CODE", "CITY", "STATE_PROVINCE", "COUNTRY_ID",
                               "employeeIdentifier", "departmentName", "lastModificationTimestamp", "isActive",
                               "accountBalance", "preferredContactMethod"};
        for (const char* name : names) {
            keys.emplace_back(name);
            Ref<BXObject> value = BXStr(name);
            dictionary->setObject(value, std::string_view(name));
            baseline.emplace(name, value);
        }
    }
};

const Table& table() {
    static const Table* const t = new Table;
    return *t;
}

void DictionaryLookup(benchmark::State& state) {
    const Table& t = table();
    for (auto _ : state)
        for (const std::string& key : t.keys) benchmark::DoNotOptimize(t.dictionary->objectForKey(std::string_view(key)));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.keys.size()));
}

void UnorderedMapLookup(benchmark::State& state) {
    const Table& t = table();
    for (auto _ : state)
        for (const std::string& key : t.keys) {
            auto it = t.baseline.find(std::string_view(key));
            benchmark::DoNotOptimize(it == t.baseline.end() ? nullptr : it->second.get());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.keys.size()));
}

BENCHMARK(DictionaryLookup)->MinTime(0.3);
BENCHMARK(UnorderedMapLookup)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "dictionary-lookup-vs-unordered_map", "DictionaryLookup",
                                  "UnorderedMapLookup");
}

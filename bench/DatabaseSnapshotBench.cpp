// DatabaseSnapshotBench.cpp - the cost of keeping a snapshot per fetched row in a database.
//
// A fetch records the snapshot of every row in its database under the row's global identifier
// and looks it up again to decide which snapshot is in effect. This records 100,000 snapshots in a
// fresh database and then looks each up, against a std::unordered_map from the same identifiers
// (hashed and compared as the identifiers hash and compare themselves) to the same snapshots
// doing the same. Prints `ratio database-snapshots-vs-unordered-map VALUE` (ours / baseline).
#include "adaptor/MWAdaptor.h"
#include "access/MWAccess.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace {

constexpr int rowCount = 100000;

struct Rows {
    std::vector<Ref<MWGlobalID>> globalIDs;
    Ref<BXDictionary> snapshot = BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("x")}});
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithName(BXStr("None"));

    Rows() {
        Ref<BXString> entityName = BXStr("Employee");
        for (int i = 0; i < rowCount; ++i) {
            Ref<BXObject> key = BXNumber::numberWithInt(i);
            BXObject* keys[] = {key.get()};
            globalIDs.emplace_back(MWKeyGlobalID::globalIDWithEntityName(entityName, keys, 1));
        }
    }
};

const Rows& rows() {
    static const Rows* const r = new Rows;
    return *r;
}

void DatabaseSnapshots(benchmark::State& state) {
    const Rows& r = rows();
    for (auto _ : state) {
        Ref<MWDatabase> database = make<MWDatabase>();
        database->initWithAdaptor(r.adaptor);
        for (const auto& globalID : r.globalIDs) database->recordSnapshot(r.snapshot, globalID);
        for (const auto& globalID : r.globalIDs) benchmark::DoNotOptimize(database->snapshotForGlobalID(globalID).get());
    }
}

void UnorderedMap(benchmark::State& state) {
    const Rows& r = rows();
    for (auto _ : state) {
        std::unordered_map<Ref<MWGlobalID>, Ref<BXDictionary>, BXObjectHash, BXObjectEqual> snapshots;
        for (const auto& globalID : r.globalIDs) snapshots[globalID] = r.snapshot;
        for (const auto& globalID : r.globalIDs) {
            auto found = snapshots.find(globalID);
            Ref<BXDictionary> snapshot = found == snapshots.end() ? nullptr : found->second;
            benchmark::DoNotOptimize(snapshot.get());
        }
    }
}

BENCHMARK(DatabaseSnapshots)->Unit(benchmark::kMillisecond);
BENCHMARK(UnorderedMap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "database-snapshots-vs-unordered-map", "DatabaseSnapshots", "UnorderedMap");
}

// ModelReadThreadsBench.cpp - what reading a built entity costs when several threads read it.
//
// The database layer asks an entity for its snapshot keys, layouts and key maps for every row it
// fetches, from as many threads as fetch. Once built, those answers are published for reading
// without the model lock, so four threads reading one entity should each pay what one thread
// pays alone. This builds an entity of 50 attributes once and asks it for its snapshot keys from
// one thread, then from four at once. Prints `ratio snapshot-keys-4-threads-vs-1-thread VALUE`
// (the time of one call with four threads over the time with one; near 1 is what it should be).
#include "access/MWAccess.h"

#include "BenchEntity.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int attributeCount = 50;

MWEntity* builtEntity() {
    static MWEntity* const entity = [] {
        Ref<MWEntity> made = bench::measurementEntity(attributeCount);
        made->dbSnapshotKeys();  // built once, before any thread reads it
        return made.leak();      // lives until the process ends
    }();
    return entity;
}

void readSnapshotKeys(benchmark::State& state) {
    MWEntity* entity = builtEntity();
    for (auto _ : state) benchmark::DoNotOptimize(entity->dbSnapshotKeys());
}

void SnapshotKeysOneThread(benchmark::State& state) { readSnapshotKeys(state); }
void SnapshotKeysFourThreads(benchmark::State& state) { readSnapshotKeys(state); }

constexpr int readers = 4;

BENCHMARK(SnapshotKeysOneThread)->Threads(1)->UseRealTime();
BENCHMARK(SnapshotKeysFourThreads)->Threads(readers)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The keys must be the entity's, or the comparison means nothing.
    if (builtEntity()->dbSnapshotKeys()->count() != attributeCount) return 1;
    // A threaded run reports its wall time over the calls of all its threads; times the number of
    // threads, that is the time one call takes a reader.
    return bench::MWBenchmarkMain(argc, argv, "snapshot-keys-4-threads-vs-1-thread", "SnapshotKeysFourThreads",
                                  "SnapshotKeysOneThread", 1.0 / readers);
}

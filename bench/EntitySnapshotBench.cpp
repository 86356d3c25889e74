// EntitySnapshotBench.cpp - the cost of turning a fetched adaptor row into a snapshot.
//
// For every fetched row the database layer makes a snapshot keyed by the entity's snapshot
// keys. The entity works out, once, its fetch list, its adaptor-row and snapshot layouts and
// the subset mapping between them; after that a snapshot is made from a row slot by slot, with
// no lookup or hashing by key. This builds that layout once for an entity of 50 attributes and
// compares making a snapshot from one of its rows through the mapping against the least any
// copy could cost: copying the same 50 values into a std::vector. Prints
// `ratio snapshot-from-row-vs-vector-copy VALUE` (ours / baseline).
#include "access/MWAccess.h"

#include "BenchEntity.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using internal::MWKnownKeySubsetMapping;
using internal::MWMutableKnownKeyDictionary;

constexpr int attributeCount = 50;

struct Fetch {
    Ref<MWEntity> entity;
    Ref<MWKnownKeySubsetMapping> mapping;
    Ref<MWMutableKnownKeyDictionary> row;
    std::vector<Ref<BXObject>> values;

    Fetch() {
        entity = bench::measurementEntity(attributeCount);
        // Built once: the layouts and the mapping every row of the entity shares.
        mapping = entity->_snapshotToAdaptorRowSubsetMapping();
        for (int i = 0; i < attributeCount; ++i) values.emplace_back(BXNumber::numberWithInt(1000 + i));
        row = MWMutableKnownKeyDictionary::newWithInitializer(entity->_adaptorDictionaryInitializer(), values);
    }
};

const Fetch& fetch() {
    static const Fetch* const f = new Fetch;
    return *f;
}

void SnapshotFromRow(benchmark::State& state) {
    const Fetch& f = fetch();
    for (auto _ : state) {
        Ref<MWMutableKnownKeyDictionary> snapshot = MWMutableKnownKeyDictionary::newDictionaryFromDictionary(f.row, f.mapping);
        benchmark::DoNotOptimize(snapshot.get());
    }
}

void VectorCopy(benchmark::State& state) {
    const Fetch& f = fetch();
    for (auto _ : state) {
        std::vector<Ref<BXObject>> copy(f.values.begin(), f.values.end());
        benchmark::DoNotOptimize(copy.data());
    }
}

BENCHMARK(SnapshotFromRow);
BENCHMARK(VectorCopy);

}  // namespace

int main(int argc, char** argv) {
    const Fetch& f = fetch();
    // The snapshot must hold every value of the row, or the comparison means nothing.
    if (MWMutableKnownKeyDictionary::newDictionaryFromDictionary(f.row, f.mapping)->count() != attributeCount) return 1;
    return bench::MWBenchmarkMain(argc, argv, "snapshot-from-row-vs-vector-copy", "SnapshotFromRow", "VectorCopy");
}

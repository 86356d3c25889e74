// AdaptorRowBench.cpp - the cost of a fetched row as an adaptor channel builds it.
//
// A concrete channel hands each fetched row to its channel as one value per column, in the
// order of the attributes it selected (MWAdaptorChannel::dictionaryWithObjects). For the
// entity's own fetch list the channel keeps the row layout it worked out for that list and
// places the values into a known-key row of the entity's adaptor-row layout: one allocation,
// nothing hashed. This compares building such rows for an entity of 12 attributes against the
// least any row could cost: copying the same values into a std::vector. Prints
// `ratio adaptor-row-build-vs-vector-copy VALUE` (ours / baseline).
#include "access/MWAccess.h"

#include "adaptor/MWAdaptorChannel.h"

#include "BenchEntity.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int attributeCount = 12;

struct Fetch {
    Ref<MWEntity> entity = bench::measurementEntity(attributeCount);
    Ref<BXArray> attributes = entity->attributesToFetch();
    // The shared operations need no context; a fetch of a concrete channel calls the same one.
    Ref<MWAdaptorChannel> channel = make<MWAdaptorChannel>();
    std::vector<Ref<BXObject>> owned;
    std::vector<BXObject*> values;

    Fetch() {
        for (int i = 0; i < attributeCount; ++i) owned.emplace_back(BXNumber::numberWithInt(1000 + i));
        for (const auto& value : owned) values.push_back(value.get());
    }
};

Fetch& fetch() {
    static Fetch* const f = new Fetch;
    return *f;
}

void AdaptorRowBuild(benchmark::State& state) {
    Fetch& f = fetch();
    for (auto _ : state) {
        Ref<BXMutableDictionary> row = f.channel->dictionaryWithObjects(f.values, f.attributes);
        benchmark::DoNotOptimize(row.get());
    }
}

void VectorCopy(benchmark::State& state) {
    const Fetch& f = fetch();
    for (auto _ : state) {
        std::vector<Ref<BXObject>> row(f.values.begin(), f.values.end());
        benchmark::DoNotOptimize(row.data());
    }
}

BENCHMARK(AdaptorRowBuild);
BENCHMARK(VectorCopy);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "adaptor-row-build-vs-vector-copy", "AdaptorRowBuild", "VectorCopy");
}

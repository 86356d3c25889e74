// BXDictionaryRemoveBench.cpp - removing half the keys of a large dictionary.
//
// Editing contexts and snapshot tables forget objects one at a time, from tables of many
// thousands. This fills a dictionary with 100,000 string keys, then removes every other one, and
// compares that with the same work on the standard library's std::unordered_map (keyed by
// std::string, with the same hash). Prints `ratio dictionary-remove-vs-unordered-map VALUE`
// (ours / baseline).
#include "plinth/Plinth.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr int keyCount = 100000;

struct Keys {
    std::vector<std::string> texts;
    std::vector<Ref<BXObject>> objects;
    Keys() {
        for (int i = 0; i < keyCount; ++i) {
            texts.push_back("key" + std::to_string(i));
            objects.emplace_back(BXStr(texts.back()));
        }
    }
};

const Keys& keys() {
    static const Keys* const k = new Keys;
    return *k;
}

struct StringHash {
    size_t operator()(const std::string& s) const noexcept { return BXStringHash(s); }
};

void DictionaryRemove(benchmark::State& state) {
    const Keys& k = keys();
    for (auto _ : state) {
        state.PauseTiming();
        auto d = make<BXMutableDictionary>();
        for (const auto& key : k.objects) d->setObject(key, key);
        state.ResumeTiming();
        for (int i = 0; i < keyCount; i += 2) d->removeObjectForKey(k.objects[static_cast<size_t>(i)].get());
        benchmark::DoNotOptimize(d->count());
        state.PauseTiming();
        d = nullptr;
        state.ResumeTiming();
    }
}

void UnorderedMapRemove(benchmark::State& state) {
    const Keys& k = keys();
    for (auto _ : state) {
        state.PauseTiming();
        std::unordered_map<std::string, Ref<BXObject>, StringHash> map;
        for (size_t i = 0; i < k.texts.size(); ++i) map.emplace(k.texts[i], k.objects[i]);
        state.ResumeTiming();
        for (int i = 0; i < keyCount; i += 2) map.erase(k.texts[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        map.clear();
        state.ResumeTiming();
    }
}

BENCHMARK(DictionaryRemove)->Unit(benchmark::kMillisecond);
BENCHMARK(UnorderedMapRemove)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "dictionary-remove-vs-unordered-map", "DictionaryRemove",
                                  "UnorderedMapRemove");
}

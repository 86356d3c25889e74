// BXNumberBench.cpp - the cost of a number made from the text of a fetched integer column.
//
// A fetch in text form hands out an integer column as its digits; the database layer reads them
// as a number of the attribute's value type ("q", a 64-bit integer), and the application reads
// the integer back. This compares that, over the employee keys of the benchmark's data, with
// the least it could cost: std::from_chars into an int64_t. Prints
// `ratio number-make-vs-int64 VALUE` (ours / baseline).
#include "plinth/Plinth.h"

#include "BenchColumns.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void NumberMake(benchmark::State& state) {
    const std::vector<std::string>& texts = bench::employeeColumns().ids;
    for (auto _ : state) {
        long long sum = 0;
        for (const std::string& text : texts) {
            Ref<BXNumber> n = internal::numberWithString(text, 'q');
            sum += n->longLongValue();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void Int64Make(benchmark::State& state) {
    const std::vector<std::string>& texts = bench::employeeColumns().ids;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& text : texts) {
            int64_t value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            benchmark::DoNotOptimize(value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

BENCHMARK(NumberMake)->MinTime(0.3);
BENCHMARK(Int64Make)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "number-make-vs-int64", "NumberMake", "Int64Make");
}

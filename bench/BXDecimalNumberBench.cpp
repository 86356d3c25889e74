// BXDecimalNumberBench.cpp - the cost of a decimal number made from the text of a money column.
//
// A fetch in text form hands out a NUMERIC(10,2) column as its digits ("1234.50"); the database
// layer reads them as an exact decimal number, and the application reads the amount back as a
// double. This compares that, over the salaries of the benchmark's employees, with the least an
// exact representation could cost: the digits read into a 64-bit count of the smallest unit
// (cents) and its scale, turned into a double. Prints `ratio decimal-make-vs-scaled-int64 VALUE`
// (ours / baseline).
#include "plinth/Plinth.h"

#include "BenchColumns.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// An exact amount as a plain C++ value: units of 10^-scale.
struct ScaledInteger {
    int64_t units = 0;
    int scale = 0;

    static ScaledInteger read(const std::string& text) {
        ScaledInteger value;
        bool fraction = false;
        for (char c : text) {
            if (c == '.') {
                fraction = true;
                continue;
            }
            value.units = value.units * 10 + (c - '0');
            if (fraction) ++value.scale;
        }
        return value;
    }
    double toDouble() const {
        static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        return static_cast<double>(units) / powers[scale];
    }
};

void DecimalMake(benchmark::State& state) {
    const std::vector<std::string>& texts = bench::employeeColumns().salaries;
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& text : texts) {
            Ref<BXDecimalNumber> amount = BXDecimalNumber::decimalNumberWithString(text);
            sum += amount->doubleValue();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void ScaledInt64Make(benchmark::State& state) {
    const std::vector<std::string>& texts = bench::employeeColumns().salaries;
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& text : texts) {
            ScaledInteger amount = ScaledInteger::read(text);
            benchmark::DoNotOptimize(amount);
            sum += amount.toDouble();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

BENCHMARK(DecimalMake)->MinTime(0.3);
BENCHMARK(ScaledInt64Make)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "decimal-make-vs-scaled-int64", "DecimalMake", "ScaledInt64Make");
}

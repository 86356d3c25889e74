// BXDateBench.cpp - the cost of a date made from the text of a fetched timestamp column.
//
// A fetch in text form hands out a TIMESTAMP column as "2026-12-24 16:02:53"; the database layer
// reads it as a date in the attribute's server time zone (here GMT), and the application reads
// the instant back in seconds. This compares that, over the hire dates of the
// benchmark's employees, with the least it could cost: the fields read into a
// std::chrono::sys_seconds. Prints `ratio date-make-vs-chrono VALUE` (ours / baseline).
#include "plinth/Plinth.h"

#include "BenchColumns.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

int digits(const std::string& text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

std::chrono::sys_seconds readTimestamp(const std::string& text) {
    using namespace std::chrono;
    year_month_day day{year{digits(text, 0, 4)}, month{static_cast<unsigned>(digits(text, 5, 2))},
                       std::chrono::day{static_cast<unsigned>(digits(text, 8, 2))}};
    return sys_days{day} + hours{digits(text, 11, 2)} + minutes{digits(text, 14, 2)} + seconds{digits(text, 17, 2)};
}

void DateMake(benchmark::State& state) {
    const std::vector<std::string>& texts = bench::employeeColumns().hireDates;
    Ref<BXTimeZone> gmt = BXTimeZone::timeZoneForSecondsFromGMT(0);
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& text : texts) {
            Ref<BXDate> date = BXDate::dateWithTimestampString(text, gmt);
            sum += date->timeIntervalSince1970();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void ChronoMake(benchmark::State& state) {
    const std::vector<std::string>& texts = bench::employeeColumns().hireDates;
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& text : texts) {
            std::chrono::sys_seconds instant = readTimestamp(text);
            benchmark::DoNotOptimize(instant);
            sum += static_cast<double>(instant.time_since_epoch().count());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

BENCHMARK(DateMake)->MinTime(0.3);
BENCHMARK(ChronoMake)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "date-make-vs-chrono", "DateMake", "ChronoMake");
}

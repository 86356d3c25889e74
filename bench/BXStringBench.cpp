// BXStringBench.cpp - the cost of a string made from the bytes of a fetched text column.
//
// A fetch hands out each text column as a run of UTF-8 bytes; the database layer makes a string
// of them (checked to be UTF-8, as text from a database is read), and the application reads the
// text back. This compares that, over the first and last names of the benchmark's employees,
// with the least any owned text could cost: a std::string of the same bytes. Prints
// `ratio string-make-vs-std-string VALUE` (ours / baseline).
#include "plinth/Plinth.h"

#include "BenchColumns.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// The name columns, one text after the other.
const std::vector<std::string>& names() {
    static const std::vector<std::string>* const texts = [] {
        const bench::EmployeeColumns& columns = bench::employeeColumns();
        auto all = new std::vector<std::string>(columns.firstNames);
        all->insert(all->end(), columns.lastNames.begin(), columns.lastNames.end());
        return all;
    }();
    return *texts;
}

void StringMake(benchmark::State& state) {
    const std::vector<std::string>& texts = names();
    for (auto _ : state) {
        size_t read = 0;
        for (const std::string& bytes : texts) {
            Ref<BXString> s = BXString::stringWithBytes(bytes.data(), bytes.size(), BXStringEncodingUTF8);
            std::string_view text = s->view();
            read += text.size() + static_cast<unsigned char>(text.front());
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void StdStringMake(benchmark::State& state) {
    const std::vector<std::string>& texts = names();
    for (auto _ : state) {
        size_t read = 0;
        for (const std::string& bytes : texts) {
            std::string s(bytes.data(), bytes.size());
            benchmark::DoNotOptimize(s.data());
            read += s.size() + static_cast<unsigned char>(s.front());
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

BENCHMARK(StringMake)->MinTime(0.3);
BENCHMARK(StdStringMake)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "string-make-vs-std-string", "StringMake", "StdStringMake");
}

// BenchColumns.h - the column values of the benchmark's EMPLOYEE table, as a fetch hands them out.
//
// The value benchmarks make values from what a database gives for a fetched column: text for
// names, keys, money and timestamps. The rows are those of the benchmark data generator (one
// SplitMix64 generator, seed 42, the departments drawn first), so the values have the spread
// of the real workloads: short names that repeat, keys that grow, amounts with two decimals and
// timestamps over 25 years.
#ifndef BENCH_BENCHCOLUMNS_H
#define BENCH_BENCHCOLUMNS_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : _state(seed) {}
    uint64_t next() {
        _state += 0x9E3779B97F4A7C15ULL;
        uint64_t z = _state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    uint64_t below(uint64_t n) { return next() % n; }

private:
    uint64_t _state;
};

// The texts of the EMPLOYEE columns of every `step`-th of `rows` employees, column by column.
struct EmployeeColumns {
    std::vector<std::string> ids;        // "1", "2", ...
    std::vector<std::string> firstNames;
    std::vector<std::string> lastNames;
    std::vector<std::string> salaries;   // "20000.00" .. "150000.00"
    std::vector<std::string> hireDates;  // "YYYY-MM-DD HH:MM:SS", in UTC

    EmployeeColumns(int rows, int step) {
        static const char* const first[] = {"Alice", "Bob",   "Carol", "David", "Emma",  "Frank", "Grace", "Henry",
                                            "Irene", "Jack",  "Karen", "Leo",   "Maria", "Nina",  "Oscar", "Paula",
                                            "Quinn", "Rosa",  "Sam",   "Tina",  "Uwe",   "Vera",  "Walter", "Xenia",
                                            "Yusuf", "Zoe",   "Anna",  "Ben",   "Clara", "Dan",   "Eva",   "Felix"};
        static const char* const last[] = {"Adams",  "Baker",  "Clark",  "Davis",   "Evans",    "Fischer", "Garcia",
                                           "Harris", "Ito",    "Jones",  "Kelly",   "Lopez",    "Miller",  "Nguyen",
                                           "Olsen",  "Parker", "Quinn",  "Rossi",   "Smith",    "Schmidt", "Stone",
                                           "Sato",   "Silva",  "Svensson", "Taylor", "Umar",    "Vogel",   "Walker",
                                           "Xu",     "Young",  "Zhang",  "Becker",  "Moreau",   "Novak",   "Kowalski",
                                           "Hansen", "Meyer",  "Wagner", "Brown",   "Wilson"};
        constexpr int departments = 1000;
        SplitMix64 random(42);
        for (int d = 0; d < departments; ++d) {
            random.below(900000000);  // budget
            random.below(10);         // location
        }
        for (int e = 1; e <= rows; ++e) {
            const char* firstName = first[random.below(32)];
            const char* lastName = last[random.below(40)];
            uint64_t cents = 2000000 + random.below(13000001);
            long long hired = 946684800 + static_cast<long long>(random.below(9125ULL * 86400));
            if (e % step != 0) continue;
            ids.push_back(std::to_string(e));
            firstNames.emplace_back(firstName);
            lastNames.emplace_back(lastName);
            salaries.push_back(std::to_string(cents / 100) + "." + twoDigits(cents % 100));
            hireDates.push_back(timestamp(hired));
        }
    }

private:
    static std::string twoDigits(uint64_t n) { return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}; }

    // "YYYY-MM-DD HH:MM:SS" of seconds since 1970 in UTC.
    static std::string timestamp(long long seconds) {
        using namespace std::chrono;
        sys_seconds instant{std::chrono::seconds{seconds}};
        sys_days day = floor<days>(instant);
        year_month_day date{day};
        hh_mm_ss time{instant - day};
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                      static_cast<long long>(time.seconds().count()));
        return text;
    }
};

// The columns of 1,000 employees spread over the default table of 100,000 (every 100th, so the
// keys have the lengths of the whole table's), made once.
inline const EmployeeColumns& employeeColumns() {
    static const EmployeeColumns* const columns = new EmployeeColumns(100000, 100);
    return *columns;
}

// Each iteration reads every text of a column with `read`, which makes a value of the text and
// answers what it reads back as a number; the sum keeps the work from being optimized away.
template <class Read>
void readEachText(benchmark::State& state, const std::vector<std::string>& texts, Read read) {
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& text : texts) sum += read(text);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

}  // namespace bench

#endif

// BenchColumns.h - the column values of the benchmark's EMPLOYEE table, as a fetch hands them out.
//
// The value benchmarks make values from what a database gives for a fetched column: text for
// names, keys, money and timestamps. The rows are those of the benchmark data generator (one
// SplitMix64 generator, seed 42, the departments drawn first), so the values have the spread
// of the real workloads: short names that repeat, keys that grow, amounts with two decimals and
// timestamps over 25 years.
#ifndef BENCH_BENCHCOLUMNS_H
#define BENCH_BENCHCOLUMNS_H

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

    // "YYYY-MM-DD HH:MM:SS" of seconds since 1970 in UTC (days to civil date after H. Hinnant).
    static std::string timestamp(long long seconds) {
        long long days = seconds / 86400, time = seconds % 86400;
        long long z = days + 719468, era = z / 146097, dayOfEra = z - era * 146097;
        long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        long long mp = (5 * dayOfYear + 2) / 153;
        int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
        int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        long long year = yearOfEra + era * 400 + (month <= 2);
        char text[32];
        std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld", year, month, day, time / 3600,
                      time / 60 % 60, time % 60);
        return text;
    }
};

// The columns of 1,000 employees spread over the default table of 100,000 (every 100th, so the
// keys have the lengths of the whole table's), made once.
inline const EmployeeColumns& employeeColumns() {
    static const EmployeeColumns* const columns = new EmployeeColumns(100000, 100);
    return *columns;
}

}  // namespace bench

#endif

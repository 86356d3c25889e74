// SelectGenerationBench.cpp - the cost of generating the SELECT that every fetch pays for.
//
// A fetch makes one SELECT through MWSQLExpression: the entity's attributes, the fetch
// specification's qualifier and orderings. This generates that statement for an entity of 10
// columns with a three-condition qualifier and two orderings, and compares it with formatting the
// very same text with snprintf into a buffer, the least any generator could cost. Prints
// `ratio select-generation-vs-snprintf VALUE` (ours / baseline).
#include "sql/MWSQLExpression.h"

#include "BenchEntity.h"
#include "BenchRatio.h"

#include "control/MWFetchSpecification.h"
#include "control/MWQualifier.h"
#include "control/MWSortOrdering.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int attributeCount = 10;

struct Fetch {
    Ref<MWEntity> entity;
    Ref<BXArray> attributes;
    Ref<MWFetchSpecification> specification;

    Fetch() {
        entity = bench::measurementEntity(attributeCount);
        entity->setExternalName(BXStr("MEASUREMENT"));
        attributes = entity->attributes();
        Ref<MWQualifier> qualifier =
            MWQualifier::qualifierWithQualifierFormat("column01 = 5 and column02 > 10 and column03 != 7");
        auto orderings = make<BXMutableArray>();
        orderings->addObject(
            MWSortOrdering::sortOrderingWithKey("column04", BXSelectorFromString("compareAscending:")));
        orderings->addObject(
            MWSortOrdering::sortOrderingWithKey("column05", BXSelectorFromString("compareDescending:")));
        specification = MWFetchSpecification::fetchSpecificationWithEntityName("Measurement", qualifier, orderings);
    }
};

const Fetch& fetch() {
    static const Fetch* const f = new Fetch;
    return *f;
}

Ref<BXString> generate(const Fetch& f) {
    return MWSQLExpression::selectStatementForAttributes(f.attributes, false, f.specification, f.entity)->statement();
}

// The same statement, formatted from the same names and values.
int format(char* buffer, size_t size) {
    return std::snprintf(buffer, size,
                         "SELECT  t0.%s, t0.%s, t0.%s, t0.%s, t0.%s, t0.%s, t0.%s, t0.%s, t0.%s, t0.%s  FROM  %s t0  "
                         "WHERE  (t0.%s = %d AND t0.%s > %d AND t0.%s != %d)  ORDER BY  t0.%s asc, t0.%s desc",
                         "column00", "column01", "column02", "column03", "column04", "column05", "column06", "column07",
                         "column08", "column09", "MEASUREMENT", "column01", 5, "column02", 10, "column03", 7,
                         "column04", "column05");
}

void SelectGeneration(benchmark::State& state) {
    const Fetch& f = fetch();
    for (auto _ : state) {
        Ref<BXString> statement = generate(f);
        benchmark::DoNotOptimize(statement.get());
    }
}

void Snprintf(benchmark::State& state) {
    char buffer[512];
    for (auto _ : state) {
        int length = format(buffer, sizeof buffer);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(buffer);
    }
}

BENCHMARK(SelectGeneration);
BENCHMARK(Snprintf);

}  // namespace

int main(int argc, char** argv) {
    // Both must make the same text, or the comparison means nothing.
    char buffer[512];
    format(buffer, sizeof buffer);
    Ref<BXString> statement = generate(fetch());
    if (statement->view() != buffer) {
        std::fprintf(stderr, "generated:\n%s\nformatted:\n%s\n", statement->UTF8String(), buffer);
        return 1;
    }
    return bench::MWBenchmarkMain(argc, argv, "select-generation-vs-snprintf", "SelectGeneration", "Snprintf");
}

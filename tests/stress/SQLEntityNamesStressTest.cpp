// SQLEntityNamesStressTest.cpp - SELECTs of one entity made on several threads at once.
//
// The first SELECTs of an entity keep its table and column names, its column lists and its ORDER BY
// items with the entity, for every expression class; threads that make them together race to keep
// them. Each round reads a new model, so that every round starts with nothing kept, and every
// thread's statement must be the one a single thread makes.
#include "sql/MWSQLExpression.h"

#include "../model/MWModelFixtures.h"
#include "StressThreads.h"

#include "control/MWFetchSpecification.h"
#include "control/MWQualifier.h"
#include "control/MWSortOrdering.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

constexpr int threads = 4;
constexpr int rounds = 20;

std::string selectOfDepartment(MWModel* model, bool fetchList) {
    MWEntity* department = model->entityNamed("Department");
    auto orderings = BXArray::arrayWithObject(MWSortOrdering::sortOrderingWithKey("name", BXSelectorFromString("compareAscending:")));
    auto fetch = MWFetchSpecification::fetchSpecificationWithEntityName(
        "Department", MWQualifier::qualifierWithQualifierFormat("name = 'x' and id > 3"), orderings);
    Ref<BXArray> attributes = fetchList ? Ref<BXArray>(department->attributesToFetch()) : department->attributes();
    return MWSQLExpression::selectStatementForAttributes(attributes, false, fetch, department)->statement()->utf8();
}

TEST(SQLEntityNamesStressTest, ThreadsThatMakeTheFirstSelectsTogetherGetTheSameStatements) {
    Ref<MWModel> reference = readFixture("Company.mwmodeld");
    const std::string expected[] = {selectOfDepartment(reference, false), selectOfDepartment(reference, true)};
    std::atomic<int> wrongStatements{0};
    for (int round = 0; round < rounds; ++round) {
        Ref<MWModel> model = readFixture("Company.mwmodeld");
        runAlongside(
            threads,
            [&](int index) {
                for (int i = 0; i < 10; ++i) {
                    bool fetchList = (index + i) % 2 == 1;
                    if (selectOfDepartment(model, fetchList) != expected[fetchList]) ++wrongStatements;
                }
            },
            [] {});
    }
    EXPECT_EQ(wrongStatements.load(), 0);
}

}  // namespace

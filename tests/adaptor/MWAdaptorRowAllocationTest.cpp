// MWAdaptorRowAllocationTest.cpp - a fetched row of the entity's own fetch list costs one allocation.
//
// Counts the allocations of the calling thread by replacing the global operator new of this test
// program (not under AddressSanitizer or ThreadSanitizer, which bring their own).
#include "../model/MWModelFixtures.h"

#include "adaptor/MWAdaptorChannel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MW_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MW_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef MW_COUNTS_ALLOCATIONS
#define MW_COUNTS_ALLOCATIONS 1
#endif

#if MW_COUNTS_ALLOCATIONS
namespace {
thread_local size_t allocations = 0;
}

void* operator new(size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }

namespace {

TEST(MWAdaptorRowAllocationTest, RowOfTheFetchListIsOneAllocation) {
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    MWEntity* employee = model->entityNamed("Employee");
    Ref<BXArray> attributes = employee->attributesToFetch();
    ASSERT_TRUE(attributes);
    auto channel = make<MWAdaptorChannel>();
    std::vector<Ref<BXObject>> owned;
    std::vector<BXObject*> values;
    for (size_t i = 0; i < attributes->count(); ++i) owned.push_back(BXNumber::numberWithInt(static_cast<int>(i)));
    for (const auto& value : owned) values.push_back(value.get());
    channel->dictionaryWithObjects(values, attributes);  // works out the layout once

    for (int row = 0; row < 3; ++row) {
        size_t before = allocations;
        Ref<BXMutableDictionary> built = channel->dictionaryWithObjects(values, attributes);
        EXPECT_EQ(allocations - before, 1u) << "row " << row;
        EXPECT_EQ(built->count(), attributes->count());
    }
}

}  // namespace
#endif

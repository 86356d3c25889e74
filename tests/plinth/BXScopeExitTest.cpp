// BXScopeExitTest.cpp - the action of a scope guard runs on every way out of its scope.
#include "plinth/BXScopeExit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Enters a scope that counts a depth, and leaves it normally, early or by an exception.
int depthAfterLeaving(int way) {
    int depth = 0;
    try {
        [&] {
            ++depth;
            BXScopeExit leave([&] { --depth; });
            if (way == 1) return;
            if (way == 2) throw std::runtime_error("raised inside");
            EXPECT_EQ(depth, 1);
        }();
    } catch (const std::runtime_error&) {
    }
    return depth;
}

TEST(BXScopeExitTest, ActionRunsOnEveryExitExceptionsIncluded) {
    for (int way : {0, 1, 2}) EXPECT_EQ(depthAfterLeaving(way), 0) << "way " << way;
}

}  // namespace

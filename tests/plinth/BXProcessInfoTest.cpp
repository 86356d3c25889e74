// BXProcessInfoTest.cpp - arguments, names, unique strings and the platform table.
#include "plinth/BXProcessInfo.h"
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

namespace {

TEST(BXProcessInfoTest, SharedInstanceDescribesThisProcess) {
    BXProcessInfo* process = BXProcessInfo::processInfo();
    EXPECT_EQ(process, BXProcessInfo::processInfo());
    // Nobody handed arguments over, so they come from the command line.
    ASSERT_GE(process->arguments()->count(), 1u);
    EXPECT_EQ(process->processName()->utf8(), "plinth_tests");
    EXPECT_EQ(process->processIdentifier(), ::getpid());
    EXPECT_FALSE(process->hostName()->isEmpty());
    const char* path = std::getenv("PATH");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(process->environment()->stringForKey("PATH")->utf8(), path);
    Ref<BXArray> names = process->environment()->allKeys();
    EXPECT_TRUE(names->isEqualToArray(names->sortedArrayUsingSelector(BXSelectorFromString("compare:"))));
    // What was read cannot be replaced.
    const char* argv[] = {"other"};
    EXPECT_THROW(BXSetProcessArguments(1, argv), BXException);
}

// Runs in a fresh process: hands arguments over before anything reads them, exits 0 when used.
void handOverArgumentsAndExit() {
    const char* argv[] = {"/opt/bin/demo", "-MWAdaptorDebugEnabled", "YES"};
    BXSetProcessArguments(3, argv);
    BXProcessInfo* process = BXProcessInfo::processInfo();
    Ref<BXArray> expected = BXArray::arrayWithStrings({"/opt/bin/demo", "-MWAdaptorDebugEnabled", "YES"});
    bool used = process->arguments()->isEqual(expected) && process->processName()->isEqualToString("demo");
    std::exit(used ? 0 : 1);
}

TEST(BXProcessInfoTest, ArgumentsHandedOverBeforeFirstUseAreTheOnesUsed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // re-runs the binary, so nothing is read yet
    EXPECT_EXIT(handOverArgumentsAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST(BXProcessInfoTest, ExplicitSourcesAndPlatformNames) {
    BXProcessInfo info(BXArray::arrayWithStrings({"/usr/bin/mwtool", "-x"}), nullptr);
    EXPECT_EQ(info.processName()->utf8(), "mwtool");
    EXPECT_EQ(info.environment()->count(), 0u);
    EXPECT_EQ(info.operatingSystem(), BXLinuxOperatingSystem);
    Ref<BXDictionary> platforms = info.platformOSDictionary();
    BXObject* platform = platforms->objectForKey(info.operatingSystemName());
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->description()->utf8(), "Linux");
}

TEST(BXProcessInfoTest, GloballyUniqueStringsDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(BXProcessInfo::processInfo()->globallyUniqueString()->utf8());
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace

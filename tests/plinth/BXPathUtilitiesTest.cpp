// BXPathUtilitiesTest.cpp - product and platform roots and the order of the library directories.
#include "plinth/BXPathUtilities.h"
#include "plinth/Plinth.h"

#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace {

// Sets the root and library path variables for the length of a scope and checks the directories
// worked out from them.
TEST(BXPathUtilitiesTest, RootsComeFromTheEnvironmentElseTheInstallPrefix) {
    {
        ScopedEnvironment product("MW_PRODUCT_ROOT", "/opt/tarn/./");
        ScopedEnvironment platform("MW_PLATFORM_ROOT", "/opt/keel");
        EXPECT_EQ(BXTarnRootDirectory()->utf8(), "/opt/tarn");
        EXPECT_EQ(BXKeelRootDirectory()->utf8(), "/opt/keel");
    }
    // An empty variable counts as not set, and without a platform root the product root serves for
    // both.
    ScopedEnvironment product("MW_PRODUCT_ROOT", "");
    ScopedEnvironment platform("MW_PLATFORM_ROOT", nullptr);
    EXPECT_EQ(BXTarnRootDirectory()->utf8(), BXStr(MW_INSTALL_PREFIX)->stringByStandardizingPath()->utf8());
    EXPECT_EQ(BXKeelRootDirectory()->utf8(), BXTarnRootDirectory()->utf8());
}

TEST(BXPathUtilitiesTest, LibraryDirectoriesSearchTheEnvironmentThenTheProductRootThenTheBuildTree) {
    ScopedEnvironment product("MW_PRODUCT_ROOT", "/opt/tarn");
    // The empty entry is dropped, "/second/" loses its slash and the repeated "/first" is kept
    // once. TarnLibrary, listed here and also found under the product root, appears once too,
    // which leaves four with the build directory.
    ScopedEnvironment path("MW_LIBRARY_PATH", "/first::/second/:/first:/opt/tarn/TarnLibrary");
    Ref<BXArray> directories = BXStandardLibraryDirectories();
    ASSERT_EQ(directories->count(), 4u);
    EXPECT_EQ(directories->componentsJoinedByString("|")->utf8(),
              "/first|/second|/opt/tarn/TarnLibrary|" + BXStr(MW_BUILD_LIBRARY_DIRECTORY)->stringByStandardizingPath()->utf8());
}

}  // namespace

// AdaptorLookupStressTest.cpp - adaptors found by name from several threads while the registry changes.
//
// The adaptor cache and the expression class registry are shared by every adaptor of the
// process. Threads find code-less adaptor frameworks of a temporary library directory (filling
// and reading the cache) and make "None" adaptors asking their expression class, while the
// calling thread registers and removes expression classes.
#include "adaptor/MWAdaptor.h"
#include "access/MWAccess.h"

#include "../plinth/TemporaryDirectory.h"
#include "StressThreads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(AdaptorLookupStressTest, ThreadsFindAdaptorsWhileExpressionClassesChange) {
    TemporaryDirectory temporary;
    const char* names[] = {"StressA", "StressB", "StressC"};
    for (const char* name : names) {
        std::filesystem::path resources = std::filesystem::path(temporary / "Frameworks") / (std::string(name) + "MWAdaptor.framework") / "Resources";
        std::filesystem::create_directories(resources);
        std::ofstream(resources / "Info-Linux.plist") << "{ MWAdaptorClassName = MWNoneAdaptor; MWAdaptorMajorVersion = 2; }";
    }
    ScopedEnvironment path("MW_LIBRARY_PATH", temporary.path().c_str());
    std::atomic<int> wrongAnswers{0};
    readWhileWriting(
        4,
        [&](int index) {
            Ref<BXString> name = BXStr(names[index % 3]);
            if (MWAdaptor::classForAdaptorNamed(name) != BXClassFromString("MWNoneAdaptor")) ++wrongAnswers;
            Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithName(BXStr("None"));
            // The registered class while it is registered, else the default, the abstract expression class.
            BXClass* expression = adaptor->expressionClass();
            if (expression != BXMutableString::staticClass() && expression != BXClassFromString("MWSQLExpression"))
                ++wrongAnswers;
        },
        [&] {
            for (int i = 0; i < 200; ++i)
                MWAdaptor::setExpressionClassName(i % 2 ? nullptr : BXStr("BXMutableString"), BXStr("MWNoneAdaptor"));
        },
        50);
    MWAdaptor::setExpressionClassName(nullptr, BXStr("MWNoneAdaptor"));
    EXPECT_EQ(wrongAnswers.load(), 0);
}

}  // namespace

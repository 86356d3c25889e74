// MWAdaptorLookupTest.cpp - finding adaptors by name, loading their bundles and listing installed adaptors.
//
// The recording adaptor is built into the build tree's library directory, which the run time
// searches without any setting; the bundles that show how finding an adaptor fails are in a
// library directory of the test tree, put on the search path (MW_LIBRARY_PATH) by the tests
// that need them. Lookups are cached for the process and the tests may run in any order and
// repeatedly, so a test that installs an adaptor during the run gives it a name of its own.
#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorContext.h"
#include "adaptor/MWNoneAdaptor.h"
#include "access/MWAccess.h"
#include "plinth/BXBundle.h"

#include "../../model/MWModelFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const std::string buildFrameworks = std::string(MW_BUILD_LIBRARY_DIRECTORY) + "/Frameworks";

std::vector<std::string> strings(const BXArray* array) {
    std::vector<std::string> out;
    for (BXString* s : BXEach<BXString>(array)) out.push_back(s->utf8());
    return out;
}

// A code-less adaptor framework "<name>MWAdaptor.framework" in `frameworks` with the info text.
void writeFramework(const fs::path& frameworks, std::string_view name, std::string_view info) {
    fs::path resources = frameworks / (std::string(name) + "MWAdaptor.framework") / "Resources";
    fs::create_directories(resources);
    std::ofstream(resources / "Info-Linux.plist") << info;
}

bool startsWith(const std::string& text, std::string_view prefix) { return std::string_view(text).starts_with(prefix); }

// A name no earlier run of the test in this process has used.
std::string freshName(std::string_view stem) {
    static int counter = 0;
    return std::string(stem) + std::to_string(++counter);
}

TEST(MWAdaptorLookupTest, FindsTheRecordingAdaptorOfTheBuildTreeAndCachesTheLookups) {
    std::vector<std::string> paths = strings(MWAdaptor::_frameworkPaths());
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.back(), BXStr(buildFrameworks)->stringByStandardizingPath()->utf8());
    std::vector<std::string> available = strings(MWAdaptor::availableAdaptorNames());
    EXPECT_NE(std::find(available.begin(), available.end(), "Recording"), available.end());

    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithName(BXStr("Recording"));
    ASSERT_TRUE(adaptor);
    EXPECT_EQ(adaptor->className(), "RecordingAdaptor");
    EXPECT_EQ(adaptor->name()->utf8(), "Recording");
    BXBundle* bundle = MWAdaptor::bundleForAdaptorNamed(BXStr("Recording"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(BXBundle::bundleForClass(adaptor->classObject()), bundle);
    EXPECT_TRUE(MWAdaptor::pathForAdaptorNamed(BXStr("Recording"))->hasSuffix("/Frameworks/RecordingMWAdaptor.framework"));
    EXPECT_EQ(MWAdaptor::infoDictionaryForAdaptorNamed(BXStr("Recording"))->stringForKey("MWAdaptorClassName")->utf8(),
              "RecordingAdaptor");
    EXPECT_EQ(MWAdaptor::classForAdaptorNamed(BXStr("Recording")), adaptor->classObject());

    // The framework path is filed under the framework name, bundle and info under the adaptor name.
    Ref<BXMutableDictionary> byName = MWAdaptor::dictionaryForAdaptorNamed(BXStr("Recording"));
    EXPECT_EQ(byName->objectForKey("bundle"), bundle);
    EXPECT_TRUE(byName->objectForKey("info"));
    EXPECT_TRUE(MWAdaptor::dictionaryForAdaptorNamed(BXStr("RecordingMWAdaptor"))->objectForKey("path"));
}

TEST(MWAdaptorLookupTest, NoneNeedsNoBundle) {
    EXPECT_EQ(MWAdaptor::classNameForAdaptorNamed(BXStr("None"))->utf8(), "MWNoneAdaptor");
    Ref<MWAdaptor> none = MWAdaptor::adaptorWithName(BXStr("None"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isMemberOfClass(MWNoneAdaptor::staticClass()));
    EXPECT_EQ(MWAdaptor::bundleForAdaptorNamed(BXStr("None")), nullptr);
    EXPECT_EQ(none->createAdaptorContext(), nullptr);
    EXPECT_EQ(none->expressionClass(), BXClassFromString("MWSQLExpression"));
    EXPECT_FALSE(none->isValidQualifierType(BXStr("integer"), nullptr));
    ASSERT_TRUE(none->runLoginPanel());
    EXPECT_EQ(none->runLoginPanel()->count(), 0u);
    EXPECT_TRUE(none->runLoginPanelAndValidateConnectionDictionary());
}

// Each way of failing has its own message, and leaves nothing cached for the name.
TEST(MWAdaptorLookupTest, EachFailureToFindAnAdaptorSaysWhy) {
    ScopedEnvironment path("MW_LIBRARY_PATH", MW_FAILING_ADAPTORS_DIRECTORY);
    struct Case {
        const char* name;
        const char* reason;  // the start of the reason
    };
    const Case cases[] = {
        {"NoSuchThing", "classForAdaptorNamed:: Unable to find the bundle for the adaptor named NoSuchThing."},
        {"NoClassName",
         "classForAdaptorNamed:: Unable to get the name of the class to instantiate an adaptor with the name NoClassName."},
        {"MissingClass", "classForAdaptorNamed:: Unable to load the bundle for the adaptor named MissingClass."},
        {"WrongKind", "class \"WrongKindAdaptor\" named by adaptor \"WrongKind\" is not a subclass of \"MWAdaptor\""},
        {"../Frameworks/Recording", "adaptor name \"../Frameworks/Recording\" holds a path separator"},
        {"Recording/", "adaptor name \"Recording/\" holds a path separator"},
        {"..", "adaptor name \"..\" is not a plain name"},
        {"", "adaptor name is empty"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(startsWith(raisedReason([&] { MWAdaptor::classForAdaptorNamed(BXStr(c.name)); }), c.reason)) << c.name;
        if (std::string_view(c.name).find('/') == std::string_view::npos && *c.name && std::string_view(c.name) != "..") {
            EXPECT_EQ(MWAdaptor::dictionaryForAdaptorNamed(BXStr(c.name))->count(), 0u) << c.name;
        }
    }
    // A missing adaptor's reason names the folders searched, the library path's first.
    std::string missing = raisedReason([] { MWAdaptor::classForAdaptorNamed(BXStr("NoSuchThing")); });
    EXPECT_NE(missing.find(std::string("is corrupted.\nSearched for NoSuchThingMWAdaptor.framework in: ") +
                           MW_FAILING_ADAPTORS_DIRECTORY + "/Frameworks, "),
              std::string::npos)
        << missing;
    EXPECT_EQ(raisedReason([] { MWAdaptor::classForAdaptorNamed(nullptr); }),
              "*** -classForAdaptorNamed:: name argument cannot be nil");
}

// A name that leads out of the library directories is refused before any path is built from
// it, even where the path it would make exists and holds an adaptor.
TEST(MWAdaptorLookupTest, RefusesNamesThatAreNotPlainBeforeBuildingAPath) {
    TemporaryDirectory temporary;
    fs::create_directories(temporary / "Library/Frameworks");
    writeFramework(temporary / "Library", "Outside", "{ MWAdaptorClassName = MWNoneAdaptor; MWAdaptorMajorVersion = 2; }");
    ScopedEnvironment path("MW_LIBRARY_PATH", (temporary / "Library").c_str());
    ASSERT_TRUE(exists(temporary / "Library/Frameworks/../OutsideMWAdaptor.framework"));
    for (const char* operation : {"classForAdaptorNamed", "pathForAdaptorNamed", "bundleForAdaptorNamed",
                                  "infoDictionaryForAdaptorNamed", "classNameForAdaptorNamed"}) {
        std::string reason = raisedReason([&] {
            Ref<BXString> name = BXStr("../Outside");
            if (std::string_view(operation) == "classForAdaptorNamed") MWAdaptor::classForAdaptorNamed(name);
            else if (std::string_view(operation) == "pathForAdaptorNamed") MWAdaptor::pathForAdaptorNamed(name);
            else if (std::string_view(operation) == "bundleForAdaptorNamed") MWAdaptor::bundleForAdaptorNamed(name);
            else if (std::string_view(operation) == "infoDictionaryForAdaptorNamed") MWAdaptor::infoDictionaryForAdaptorNamed(name);
            else MWAdaptor::classNameForAdaptorNamed(name);
        });
        EXPECT_EQ(reason, "adaptor name \"../Outside\" holds a path separator") << operation;
    }
}

TEST(MWAdaptorLookupTest, AnAdaptorInstalledAfterAFailedLookupIsFound) {
    TemporaryDirectory temporary;
    fs::create_directories(temporary / "Frameworks");
    ScopedEnvironment path("MW_LIBRARY_PATH", temporary.path().c_str());
    std::string name = freshName("Later");
    EXPECT_THROW(MWAdaptor::classForAdaptorNamed(BXStr(name)), BXException);
    writeFramework(temporary / "Frameworks", name, "{ MWAdaptorClassName = MWNoneAdaptor; }");
    EXPECT_EQ(MWAdaptor::classForAdaptorNamed(BXStr(name)), MWNoneAdaptor::staticClass());
}

// "Oracle7" and "Informix5" take the class name of "Oracle" and "Informix"; a class that is not
// in the process is then looked for in the bundle of the name asked for.
TEST(MWAdaptorLookupTest, OldNamesTakeTheClassNameOfTheirSuccessor) {
    TemporaryDirectory temporary;
    writeFramework(temporary / "Frameworks", "Oracle", "{ MWAdaptorClassName = MWNoneAdaptor; }");
    writeFramework(temporary / "Frameworks", "Informix", "{ MWAdaptorClassName = InformixAdaptor; }");
    ScopedEnvironment path("MW_LIBRARY_PATH", temporary.path().c_str());
    EXPECT_EQ(MWAdaptor::classForAdaptorNamed(BXStr("Oracle7")), MWNoneAdaptor::staticClass());
    EXPECT_EQ(MWAdaptor::classNameForAdaptorNamed(BXStr("Informix5"))->utf8(), "InformixAdaptor");
    EXPECT_TRUE(startsWith(raisedReason([] { MWAdaptor::classForAdaptorNamed(BXStr("Informix5")); }),
                           "classForAdaptorNamed:: Unable to find the bundle for the adaptor named Informix5."));
}

TEST(MWAdaptorLookupTest, FrameworkNamesAndAdaptorNames) {
    struct Case {
        const char* framework;
        const char* adaptor;
    };
    const Case cases[] = {{"OracleMWAdaptor", "Oracle"}, {"MWAdaptor", ""}, {"Oracle", "Oracle"}, {"MWAdaptorX", "MWAdaptorX"}};
    for (const Case& c : cases)
        EXPECT_EQ(MWAdaptor::adaptorNameForFrameworkName(BXStr(c.framework))->utf8(), c.adaptor) << c.framework;
    EXPECT_EQ(MWAdaptor::frameworkNameForAdaptorName(BXStr("SQLite"))->utf8(), "SQLiteMWAdaptor");
}

// Listing reads each framework's platform info file: a framework in two library directories is
// listed once, in the order of the directories; other versions and plain directories are not.
TEST(MWAdaptorLookupTest, ListsEachInstalledAdaptorOfTheInterfaceVersionOnce) {
    TemporaryDirectory temporary;
    writeFramework(temporary / "First/Frameworks", "Twin", "{ MWAdaptorClassName = TwinAdaptor; MWAdaptorMajorVersion = 2; }");
    writeFramework(temporary / "First/Frameworks", "Old", "{ MWAdaptorClassName = OldAdaptor; MWAdaptorMajorVersion = 1; }");
    writeFramework(temporary / "First/Frameworks", "Unversioned", "{ MWAdaptorClassName = UnversionedAdaptor; }");
    writeFramework(temporary / "Second/Frameworks", "Twin", "{ MWAdaptorClassName = TwinAdaptor; MWAdaptorMajorVersion = 2; }");
    writeFramework(temporary / "Second/Frameworks", "Another", "{ MWAdaptorMajorVersion = 2; }");
    fs::create_directories(temporary / "Second/Frameworks/Plain");
    std::string search = (temporary / "First") + ":" + (temporary / "Second");
    ScopedEnvironment path("MW_LIBRARY_PATH", search.c_str());

    std::vector<std::string> names = strings(MWAdaptor::availableAdaptorNames());
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2), (std::vector<std::string>{"Twin", "Another"}));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Twin"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Old"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Recording"), 1);  // the build tree's, searched last
    EXPECT_EQ(strings(MWAdaptor::_availableNamesForMajorVersion(1)).front(), "Old");
    EXPECT_EQ(MWAdaptor::infoDictionaryForFrameworkAtPath(BXStr(temporary / "Second/Frameworks/Plain")), nullptr);
}

}  // namespace

// BXBundleTest.cpp - bundles: a real bundle loaded with dlopen, resources, info, load failures.
//
// The test bundle is built by tests/CMakeLists.txt into the test tree's library directory
// (MW_TEST_BINARY_DIR/Library/Frameworks/TestBundle.framework). Bundles live for the whole
// process and the tests may run in one process in any order, so each test states what it needs
// without assuming that another test loaded the bundle or not.
#include "plinth/BXBundle.h"
#include "plinth/Plinth.h"

#include "../plinth/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Kept apart from the bundle path because the library search takes this directory and goes into
// its Frameworks folder by itself.
const std::string testLibrary = std::string(MW_TEST_BINARY_DIR) + "/Library";
const std::string testBundlePath = testLibrary + "/Frameworks/TestBundle.framework";

// Uses EXPECT because ASSERT only works in functions that return void. A null can therefore still
// reach the caller, which has to check it before use if the test is to fail cleanly.
BXBundle* testBundle() {
    BXBundle* bundle = BXBundle::bundleWithPath(BXStr(testBundlePath));
    EXPECT_TRUE(bundle) << "the test bundle was not built at " << testBundlePath;
    return bundle;
}

// Replaces whatever the file held. The directory must exist already. The stream is flushed and
// closed when the function returns, so a bundle may read the file straight afterwards.
void writeFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Bundles answer paths with symbolic links resolved, so expected paths must be resolved too or a
// linked build or temporary directory would fail the comparison. The path must exist, since
// canonical throws otherwise.
std::string resolved(const std::string& path) { return fs::canonical(path).string(); }

TEST(BXBundleTest, LoadsRealCodeAndClaimsTheClassesItRegisters) {
    BXBundle* bundle = testBundle();
    ASSERT_TRUE(bundle);
    // These checks hold only before the first load. Looking the bundle up is enough to list it in
    // allBundles, but its classes are unknown and loadedBundles leaves it out until load runs.
    if (!bundle->isLoaded()) {
        EXPECT_EQ(BXClassFromString("TBWidget"), nullptr);
        EXPECT_FALSE(BXBundle::loadedBundles()->containsObjectIdenticalTo(bundle));
        EXPECT_TRUE(BXBundle::allBundles()->containsObjectIdenticalTo(bundle));
    }
    EXPECT_TRUE(bundle->load());
    EXPECT_TRUE(bundle->isLoaded());
    EXPECT_TRUE(bundle->load());  // a second load changes nothing
    EXPECT_EQ(bundle->executablePath()->utf8(), resolved(testBundlePath) + "/TestBundle.so");

    BXClass* widget = BXClassFromString("TBWidget");
    BXClass* gadget = BXClassFromString("TBGadget");
    ASSERT_TRUE(widget && gadget);
    EXPECT_EQ(BXBundle::bundleForClass(widget), bundle);
    EXPECT_EQ(bundle->principalClass(), gadget);  // the first class the library registered
    EXPECT_EQ(bundle->classNamed(BXStr("TBWidget")), widget);
    // BXString does exist, but the main bundle claims it. classNamed answers only classes that
    // belong to the bundle asked, which the checks on the main bundle below show from the other
    // side.
    EXPECT_EQ(bundle->classNamed(BXStr("BXString")), nullptr);
    EXPECT_EQ(bundle->classNamed(BXStr("NoSuchClass")), nullptr);

    BXBundle* main = BXBundle::mainBundle();
    EXPECT_EQ(BXBundle::bundleForClass(BXString::staticClass()), main);
    EXPECT_EQ(main->classNamed(BXStr("BXString")), BXString::staticClass());
    EXPECT_EQ(main->classNamed(BXStr("TBWidget")), nullptr);
    EXPECT_EQ(BXBundle::bundleForClass(nullptr), nullptr);

    Ref<BXArray> loaded = BXBundle::loadedBundles();
    EXPECT_EQ(loaded->firstObject(), main);
    // Only membership is checked, not the position, because another test may have loaded a bundle
    // before this one.
    EXPECT_TRUE(loaded->containsObjectIdenticalTo(bundle));

    // The code that runs is the bundle's own.
    Ref<BXObject> object = widget->alloc();
    // The widget's C++ type is private to the library, so the method can only be reached through
    // its registered name.
    Ref<BXObject> greeting = object->performSelector(BXSelectorFromString("greeting"));
    EXPECT_EQ(greeting->description()->utf8(), "hello from the test bundle");
}

TEST(BXBundleTest, OneBundlePerDirectoryHoweverItIsNamed) {
    TemporaryDirectory temporary;
    fs::create_directory_symlink(testBundlePath, temporary / "Alias.framework");
    BXBundle* bundle = testBundle();
    // Comparing pointers shows that a trailing slash, a symbolic link and a ".." step all lead to
    // the one bundle object, which keeps the resolved path.
    EXPECT_EQ(BXBundle::bundleWithPath(BXStr(testBundlePath + "/")), bundle);
    EXPECT_EQ(BXBundle::bundleWithPath(BXStr(temporary / "Alias.framework")), bundle);
    EXPECT_EQ(BXBundle::bundleWithPath(BXStr(testBundlePath + "/../TestBundle.framework")), bundle);
    EXPECT_EQ(bundle->bundlePath()->utf8(), resolved(testBundlePath));

    writeFile(temporary / "file", "not a directory");
    // A path that is no directory, does not exist or is null gives null and raises nothing.
    EXPECT_EQ(BXBundle::bundleWithPath(BXStr(temporary / "file")), nullptr);
    EXPECT_EQ(BXBundle::bundleWithPath(BXStr(temporary / "missing")), nullptr);
    EXPECT_EQ(BXBundle::bundleWithPath(nullptr), nullptr);
}

TEST(BXBundleTest, FindsResourcesAndThePlatformInfoDictionary) {
    BXBundle* bundle = testBundle();
    std::string resources = resolved(testBundlePath) + "/Resources";
    EXPECT_EQ(bundle->resourcePath()->utf8(), resources);
    // Built as Resources/Info-Linux.plist.
    EXPECT_EQ(bundle->infoDictionary()->stringForKey("TestBundleKind")->utf8(), "loaded by the bundle tests");

    // The type is added after a dot, so "Greeting" and "txt" look for Greeting.txt. With a null
    // type the name is taken as it stands, extension included.
    EXPECT_EQ(bundle->pathForResource(BXStr("Greeting"), BXStr("txt"))->utf8(), resources + "/Greeting.txt");
    EXPECT_EQ(bundle->pathForResource(BXStr("Greeting.txt"), nullptr)->utf8(), resources + "/Greeting.txt");
    EXPECT_EQ(bundle->pathForResource(BXStr("Greeting"), BXStr("plist")), nullptr);
    // The third argument names a folder inside the resource directory, here one that is itself a
    // resource.
    EXPECT_EQ(bundle->pathForResource(BXStr("index"), BXStr("mwmodeld"), BXStr("B.mwmodeld"))->utf8(),
              resources + "/B.mwmodeld/index.mwmodeld");

    // The joined string also pins the order, A before B, and shows that the search stays on one
    // level: index.mwmodeld inside B.mwmodeld is not listed. No match, or a folder that does not
    // exist, gives an empty array and not null.
    Ref<BXArray> models = bundle->pathsForResourcesOfType(BXStr("mwmodeld"), nullptr);
    EXPECT_EQ(models->componentsJoinedByString("|")->utf8(), resources + "/A.mwmodeld|" + resources + "/B.mwmodeld");
    EXPECT_EQ(bundle->pathsForResourcesOfType(BXStr("mwmodeld"), BXStr("A.mwmodeld"))->count(), 1u);
    EXPECT_EQ(bundle->pathsForResourcesOfType(BXStr("eomodeld"), nullptr)->count(), 0u);
    EXPECT_EQ(bundle->pathsForResourcesOfType(BXStr("txt"), BXStr("NoSuchFolder"))->count(), 0u);
}

TEST(BXBundleTest, LibraryResourcesAreFoundInTheStandardLibraryDirectories) {
    TemporaryDirectory temporary;
    // Gives the first search directory a Frameworks folder without the wanted bundle, so the
    // search has to go on to the second directory.
    fs::create_directories(temporary / "Frameworks/Other.framework");
    // The variable holds directories separated by colons, searched from left to right.
    ScopedEnvironment path("MW_LIBRARY_PATH", (temporary.path() + ":" + testLibrary).c_str());
    Ref<BXString> found = BXBundle::pathForLibraryResource(BXStr("TestBundle"), BXStr("framework"), BXStr("Frameworks"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->utf8(), BXStr(testBundlePath)->stringByStandardizingPath()->utf8());
    // The first directory that has it wins.
    fs::create_directories(temporary / "Frameworks/TestBundle.framework");
    EXPECT_EQ(BXBundle::pathForLibraryResource(BXStr("TestBundle"), BXStr("framework"), BXStr("Frameworks"))->utf8(),
              BXStr(temporary / "Frameworks/TestBundle.framework")->stringByStandardizingPath()->utf8());
    EXPECT_EQ(BXBundle::pathForLibraryResource(BXStr("Missing"), BXStr("framework"), BXStr("Frameworks")), nullptr);
    // With neither type nor folder, the name is looked for directly in the library directories,
    // where Frameworks itself is found.
    EXPECT_TRUE(BXBundle::pathForLibraryResource(BXStr("Frameworks"), nullptr, nullptr));
}

TEST(BXBundleTest, PlainDirectoriesAreBundlesWithoutCode) {
    TemporaryDirectory temporary;
    std::string path = temporary / "Project";
    fs::create_directories(path);
    // The class named here belongs to the main bundle. An info dictionary may thus name a
    // principal class that the bundle did not register itself.
    writeFile(path + "/Info.plist", "{ BXPrincipalClass = BXMutableArray; }");
    writeFile(path + "/Notes.txt", "notes");
    BXBundle* bundle = BXBundle::bundleWithPath(BXStr(path));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->resourcePath()->utf8(), resolved(path));  // no Resources folder: the directory itself
    EXPECT_EQ(bundle->executablePath(), nullptr);
    // The directory is new, so no other test can have loaded this bundle. Asking for
    // principalClass below loads it as a side effect: isLoaded turns true and the bundle goes to
    // the end of loadedBundles, although there is no code to open.
    EXPECT_FALSE(bundle->isLoaded());
    EXPECT_FALSE(BXBundle::loadedBundles()->containsObjectIdenticalTo(bundle));
    EXPECT_EQ(bundle->principalClass(), BXMutableArray::staticClass());  // named by the plain Info.plist
    EXPECT_TRUE(bundle->isLoaded());
    EXPECT_EQ(BXBundle::loadedBundles()->lastObject(), bundle);
    EXPECT_TRUE(bundle->pathForResource(BXStr("Notes"), BXStr("txt")));

    std::string empty = temporary / "Empty";
    fs::create_directories(empty);
    // No info file means an empty dictionary, while a file that cannot be parsed raises when the
    // dictionary is asked for. In the broken one the key has no value.
    EXPECT_EQ(BXBundle::bundleWithPath(BXStr(empty))->infoDictionary()->count(), 0u);
    std::string broken = temporary / "Broken";
    fs::create_directories(broken);
    writeFile(broken + "/Info.plist", "{\n  key = ;\n}");
    EXPECT_THROW(BXBundle::bundleWithPath(BXStr(broken))->infoDictionary(), BXException);
}

TEST(BXBundleTest, LoadFailuresNameTheBundleAndTheLoadersMessage) {
    TemporaryDirectory temporary;
    // Two ways to fail. Junk.so is found by the default name, the directory's name plus .so, but
    // holds text. For the other bundle, BXExecutable names a file that does not exist.
    std::string junk = temporary / "Junk.framework";
    fs::create_directories(junk);
    writeFile(junk + "/Junk.so", "this is not a shared library");
    std::string missing = temporary / "Missing.framework";
    fs::create_directories(missing + "/Resources");
    writeFile(missing + "/Resources/Info.plist", "{ BXExecutable = lib/Missing.so; }");

    for (const std::string& path : {junk, missing}) {
        SCOPED_TRACE(path);
        BXBundle* bundle = BXBundle::bundleWithPath(BXStr(path));
        ASSERT_TRUE(bundle);
        for (int attempt = 0; attempt < 2; ++attempt) {  // a failed load may be tried again, and fails again
            try {
                bundle->load();
                ADD_FAILURE() << "load did not raise";
            } catch (const BXException& e) {
                EXPECT_TRUE(e.hasName(BXInvalidArgumentException));
                std::string reason = e.reason()->utf8();
                EXPECT_NE(reason.find("bundle \"" + resolved(path) + "\""), std::string::npos) << reason;
                EXPECT_NE(reason.find(".so"), std::string::npos) << reason;  // the loader names the file
            }
            EXPECT_FALSE(bundle->isLoaded());
        }
        // classNamed needs the bundle's code and tries to load it, so a failed load raises here
        // too. Null is kept for a bundle that loads but lacks the class.
        EXPECT_THROW(bundle->classNamed(BXStr("Anything")), BXException);
    }
}

TEST(BXBundleTest, MainBundleIsTheProgramsDirectory) {
    BXBundle* main = BXBundle::mainBundle();
    EXPECT_EQ(main, BXBundle::mainBundle());
    EXPECT_EQ(main->bundlePath()->utf8(), resolved(MW_TEST_BINARY_DIR));  // no bundle_tests.resources here
    EXPECT_TRUE(main->isLoaded());
    // Ties this test to the name of the test program; renaming the program means changing this
    // line.
    EXPECT_EQ(main->executablePath()->lastPathComponent()->utf8(), "bundle_tests");
    // Looking up the program's directory by path gives the main bundle itself, not a second bundle
    // for the same place.
    EXPECT_EQ(BXBundle::bundleWithPath(BXStr(MW_TEST_BINARY_DIR)), main);
    EXPECT_EQ(BXBundle::allBundles()->firstObject(), main);
}

}  // namespace

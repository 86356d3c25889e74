// MWDevProjectTest.cpp - projects under development read from "TG.project", and the model groups built from them.
//
// The Projects fixture: Shop lists a model, the subprojects Billing (strings-file form, listing
// itself as ".") and Stock, the framework project Ledger found on the source search path
// (Sources before Later) and the built framework Units under the platform root (Root).
#include "MWModelFixtures.h"

#include "plinth/BXBundle.h"
#include "plinth/BXSet.h"
#include "plinth/BXUserDefaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

// An empty name gives the fixture directory itself, without a trailing slash; "Shop" gives that
// path followed by "/Shop".
std::string projects(std::string_view name = "") {
    std::string path = fixturePath("Projects");
    return name.empty() ? path : path + "/" + std::string(name);
}

Ref<MWDevProject> projectAt(const std::string& directory) { return MWDevProject::devProjectForDirectory(BXStr(directory)); }

// Joins the elements with single spaces in list order, so that one comparison checks content,
// order and count. A null list gives "" just as an empty one does: Billing has no FRAMEWORKS list,
// and its row in the first test expects "". The elements have to be strings, since the cast is not
// checked.
std::string strings(const BXArray* list) {
    std::string out;
    for (const auto& element : list) {
        if (!out.empty()) out += ' ';
        out += static_cast<BXString*>(element.get())->utf8();
    }
    return out;
}

// Sorts the names before joining them, so that the tests do not depend on the order in which the
// group lists its models.
std::string modelNames(MWModelGroup* group) {
    std::vector<std::string> names;
    for (const auto& name : group->modelNames()) names.push_back(static_cast<BXString*>(name.get())->utf8());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}

void writeFile(const std::string& path, std::string_view text) { std::ofstream(path) << text; }

class MWDevProjectTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so the default is set again before each
    // one. Whichever test runs first, the one search of the process finds the same path.
    MWDevProjectTest() {
        // The framework projects are looked for once per process, with the search path of then.
        BXUserDefaults::standardUserDefaults()->setObject(
            BXArray::arrayWithStrings({projects("Sources"), projects("Later")}), "MWProjectSourceSearchPath");
    }
    // A member initialiser runs before the constructor's body, so the platform root is in place
    // before a test body looks for a framework.
    ScopedEnvironment platformRoot{"MW_PLATFORM_ROOT", projects("Root").c_str()};
    TemporaryDirectory temporary;
};

TEST_F(MWDevProjectTest, ReadsBothFileFormsWithTheirListsAndOneValueLists) {
    struct Case {
        const char* directory;
        const char* name;
        const char* models;
        const char* subProjects;
        const char* frameworks;
    } cases[] = {
        {"Shop", "Shop", "Shop.mwmodeld", "Stock Billing", "Ledger.framework Units.framework Missing.framework"},
        {"Shop/Billing", "Billing", "Billing.mwmodeld", "Billing", ""},
        {"Shop/Stock", "Stock", "Stock.mwmodeld", "", "Ledger.framework"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        Ref<MWDevProject> project = projectAt(projects(c.directory));
        ASSERT_TRUE(project);
        EXPECT_EQ(project->projectName()->utf8(), c.name);
        EXPECT_EQ(strings(project->resourcesOfType("mwmodeld")), c.models);
        std::string subProjects;
        for (MWDevProject* sub : BXEach<MWDevProject>(project->subProjects()))
            subProjects += (subProjects.empty() ? "" : " ") + sub->projectName()->utf8();
        EXPECT_EQ(subProjects, c.subProjects);
        EXPECT_EQ(strings(project->fileListForKey("FRAMEWORKS")), c.frameworks);
        EXPECT_EQ(project->description()->utf8(), "<MWDevProject: " + projects(c.directory) + ">");
    }
    // A one-value list becomes a one-element list stored among the file lists.
    Ref<MWDevProject> billing = projectAt(projects("Shop/Billing"));
    ASSERT_TRUE(billing);
    BXMutableArray* listed = billing->fileListForKey("SUBPROJECTS");
    // The pointers are compared, not the contents: the list that fileListForKey() answers is the
    // very object in FILESTABLE, so a change made through it changes the project's dictionary too.
    EXPECT_EQ(listed, billing->dictionary()->dictionaryForKey("FILESTABLE")->objectForKey("SUBPROJECTS"));
    EXPECT_FALSE(billing->fileListForKey("FRAMEWORKS"));
}

TEST_F(MWDevProjectTest, ProjectFileTextsThatGiveNoProject) {
    // The first text expects b, a, c: the last entry of OTHER_RESOURCES comes first, x.txt is
    // dropped for its extension, and the file of QVAPP_RESOURCES follows. The second text has no
    // braces and no FILESTABLE, yet its single value still counts as a one-element list.
    struct Case {
        const char* text;
        const char* models;  // nullptr: no project
    } cases[] = {
        {"{ FILESTABLE = { OTHER_RESOURCES = (a.mwmodeld, x.txt, b.mwmodeld); QVAPP_RESOURCES = (c.mwmodeld); }; }", "b.mwmodeld a.mwmodeld c.mwmodeld"},
        {"OTHER_RESOURCES = a.mwmodeld;\nPROJECTTYPE = Application;", "a.mwmodeld"},
        {"{ PROJECTTYPE = Aggregate; FILESTABLE = { OTHER_RESOURCES = (a.mwmodeld); }; }", nullptr},
        {"PROJECTTYPE = Aggregate;", nullptr},
        {"(a, b)", nullptr},
        {"{ FILESTABLE = ", nullptr},
        {"\xff\xfe", nullptr},
    };
    // Numbers the directories p0 to p6, one for each text, so that a project loaded for one case
    // cannot be answered for the next.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string directory = temporary / ("p" + std::to_string(n++));
        std::filesystem::create_directory(directory);
        writeFile(directory + "/TG.project", c.text);
        Ref<MWDevProject> project = projectAt(directory);
        if (!c.models) {
            EXPECT_FALSE(project);
            EXPECT_FALSE(MWDevProject::devProjectIsLoadedForDirectory(BXStr(directory)));
            EXPECT_FALSE(MWModelGroup::modelGroupForResourceDirectory(BXStr(directory)));
            continue;
        }
        ASSERT_TRUE(project);
        EXPECT_EQ(strings(project->resourcesOfType("mwmodeld")), c.models);
    }
    // Only a regular file is read: a FIFO would block the reader.
    std::string fifo = temporary / "fifo";
    std::filesystem::create_directory(fifo);
    ASSERT_EQ(::mkfifo((fifo + "/TG.project").c_str(), 0600), 0);
    EXPECT_FALSE(projectAt(fifo));
}

TEST_F(MWDevProjectTest, LanguageDirectoryAndLocalizableFiles) {
    Ref<MWDevProject> shop = projectAt(projects("Shop"));
    ASSERT_TRUE(shop);
    // A language directory leads to the project that holds it, as the same object and not as a
    // second one read from the same file.
    EXPECT_EQ(projectAt(projects("Shop/English.lproj")), shop);
    EXPECT_EQ(shop->languageDirectory()->utf8(), projects("Shop/English.lproj"));
    Ref<BXString> notes = BXStr("Notes.txt");
    EXPECT_EQ(shop->pathForFile(notes)->utf8(), projects("Shop/English.lproj/Notes.txt"));
    // pathForFile() follows the flag at once: with it off the file is placed directly in Shop,
    // with it on again in English.lproj.
    shop->setIsLocalizable(false, notes);
    EXPECT_EQ(shop->pathForFile(notes)->utf8(), projects("Shop/Notes.txt"));
    shop->setIsLocalizable(true, notes);
    EXPECT_EQ(shop->pathForFile(notes)->utf8(), projects("Shop/English.lproj/Notes.txt"));

    EXPECT_TRUE(shop->containsFile(notes, "OTHER_RESOURCES"));
    // The file is listed already. After this extra add, the single removal below still has to
    // leave the list without it.
    shop->addFile(notes, "OTHER_RESOURCES");
    shop->removeFile(notes, "OTHER_RESOURCES");
    EXPECT_FALSE(shop->containsFile(notes, "OTHER_RESOURCES"));
    shop->addFile(notes, "OTHER_RESOURCES");
    // Adding to a list that the project does not have neither creates the list nor raises.
    shop->addFile(notes, "NO_SUCH_LIST");
    EXPECT_FALSE(shop->fileListForKey("NO_SUCH_LIST"));
}

TEST_F(MWDevProjectTest, FrameworksComeFromProjectsOnTheSearchPathThenFromSearchDirectories) {
    Ref<MWDevProject> ledger = MWDevProject::localFrameworkProjectsNamed(BXStr("Ledger"));
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->projectDirectory()->utf8(), projects("Sources/Ledger"));
    EXPECT_FALSE(MWDevProject::localFrameworkProjectsNamed(BXStr("Notes")));

    Ref<MWDevProject> shop = projectAt(projects("Shop"));
    ASSERT_TRUE(shop);
    std::string found;
    // Each path ends in ";", so the string shows count and order. Units comes before Ledger here,
    // although FRAMEWORKS names Ledger first.
    for (BXBundle* bundle : BXEach<BXBundle>(shop->frameworkBundles())) found += bundle->bundlePath()->utf8() + ";";
    // "$(TARN_ROOT)/Frameworks" is searched under the platform root; Missing is left out.
    EXPECT_EQ(found, std::filesystem::canonical(projects("Root/Frameworks/Units.framework")).string() + ";" +
                         std::filesystem::canonical(projects("Sources/Ledger")).string() + ";");
}

TEST_F(MWDevProjectTest, ModelGroupOfAProjectHasEveryModelOnceAndIsCachedUntilFlushed) {
    Ref<MWDevProject> shop = projectAt(projects("Shop"));
    ASSERT_TRUE(shop);
    Ref<MWModelGroup> group = MWModelGroup::modelGroupForProject(shop);
    ASSERT_TRUE(group);
    // Ledger is named by Shop and by Stock, and Billing lists itself: each model is read once.
    EXPECT_EQ(modelNames(group), "Billing Ledger Shop Stock Units");
    EXPECT_EQ(MWModelGroup::modelGroupForProject(shop), group);
    // A file in a subproject finds the group of the root project.
    EXPECT_EQ(MWModelGroup::modelGroupForResourcePath(BXStr(projects("Shop/Billing/TG.project"))), group);
    EXPECT_EQ(MWModelGroup::modelGroupForResourceDirectory(BXStr(projects("Shop/Stock"))), group);
    EXPECT_FALSE(MWModelGroup::modelGroupForResourcePath(BXStr(projects("Sources"))));
    MWModelGroup::flushModelGroupCache();
    Ref<MWModelGroup> rebuilt = MWModelGroup::modelGroupForProject(shop);
    // The variable group still holds the old group, so its address cannot have been given to the
    // new one, and unequal pointers do show a rebuild.
    EXPECT_NE(rebuilt, group);
    EXPECT_EQ(modelNames(rebuilt), modelNames(group));
}

TEST_F(MWDevProjectTest, AModelThatCannotBeReadRaisesAndNoGroupIsCached) {
    std::string directory = temporary / "Broken";
    std::filesystem::create_directories(directory + "/Bad.mwmodeld");
    // The project file is well formed; it is the model's index that breaks off. So the project
    // loads, and the failure comes when the group reads the model.
    writeFile(directory + "/TG.project", "{ FILESTABLE = { OTHER_RESOURCES = (Bad.mwmodeld); }; }");
    writeFile(directory + "/Bad.mwmodeld/index.mwmodeld", "{ adaptorName = ");
    Ref<MWDevProject> project = projectAt(directory);
    ASSERT_TRUE(project);
    EXPECT_THROW(MWModelGroup::modelGroupForProject(project), BXException);
    // Nothing was kept: the next request reads the model again, and raises again.
    EXPECT_THROW(MWModelGroup::modelGroupForProject(project), BXException);
}

TEST_F(MWDevProjectTest, AChangedProjectFileIsReadAgainAndTheOldProjectLeavesTheNewEntry) {
    std::string directory = temporary / "Changing";
    std::filesystem::create_directory(directory);
    std::string file = directory + "/TG.project";
    writeFile(file, "{ PROJECTNAME = Before; }");
    Ref<MWDevProject> before = projectAt(directory);
    ASSERT_TRUE(before);
    EXPECT_EQ(projectAt(directory), before);
    EXPECT_TRUE(before->isCurrent());

    writeFile(file, "{ PROJECTNAME = After; }");
    // Two writes in quick succession can leave the same modification time where the file system
    // keeps coarse times. Moving it 100 seconds ahead makes the change visible without waiting.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(100));
    EXPECT_FALSE(before->isCurrent());
    Ref<MWDevProject> after = projectAt(directory);
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->projectName()->utf8(), "After");
    EXPECT_EQ(before->projectName()->utf8(), "Before");

    // Destroying the old project keeps the entry of the project that replaced it.
    before = nullptr;
    EXPECT_TRUE(MWDevProject::devProjectIsLoadedForDirectory(BXStr(directory)));
    EXPECT_EQ(projectAt(directory), after);

    // Once the file is gone, the project read before is answered as it is.
    std::filesystem::remove(file);
    EXPECT_FALSE(after->isCurrent());
    EXPECT_EQ(projectAt(directory), after);
    // This drops the test's last reference. The table of loaded projects does not keep a project
    // alive, so its entry goes with it.
    after = nullptr;
    EXPECT_FALSE(MWDevProject::devProjectIsLoadedForDirectory(BXStr(directory)));
}

TEST_F(MWDevProjectTest, SubprojectLoopsEndAndTheRootIsFound) {
    // Top lists itself and Sub; Sub lists a link back up to Top.
    std::string top = temporary / "Top";
    std::filesystem::create_directories(top + "/Sub");
    writeFile(top + "/TG.project", "{ FILESTABLE = { OTHER_RESOURCES = (Top.mwmodeld); SUBPROJECTS = (., Sub); }; }");
    writeFile(top + "/Sub/TG.project", "{ FILESTABLE = { OTHER_RESOURCES = (Sub.mwmodeld); SUBPROJECTS = (Up); }; }");
    // The link target is relative to the directory that holds the link, so Top/Sub/Up is Top
    // again. A walk by path alone would go on through Top/Sub/Up/Sub/Up without end.
    std::filesystem::create_directory_symlink("..", top + "/Sub/Up");
    Ref<MWDevProject> project = projectAt(top);
    ASSERT_TRUE(project);
    auto paths = make<BXMutableSet>();
    // The walk fills the set it is given. Two paths for two projects show that Top was not added a
    // second time, neither through "." nor under the longer path through Up.
    MWModelGroup::recursivelyAddModelsForProject(project, paths);
    std::vector<std::string> found;
    for (const auto& path : *paths) found.push_back(static_cast<BXString*>(path.get())->utf8());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{top + "/Sub/Sub.mwmodeld", top + "/Top.mwmodeld"}));

    Ref<MWDevProject> sub = projectAt(top + "/Sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->superProject(), project);
    // Top is also reachable below Sub, through Up, and is its own subproject; the climb to the
    // root still has to stop at Top.
    EXPECT_EQ(sub->rootProject(), project);
}

}  // namespace

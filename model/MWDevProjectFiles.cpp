// MWDevProjectFiles.cpp - the file lists of a project: resources, localizable files, subprojects, frameworks.
#include "model/MWDevProject.h"

#include "plinth/BXBundle.h"
#include "plinth/BXPathUtilities.h"

#include <string>
#include <vector>

namespace {

// The list a project file holds under a key: an array, or a single string taken as one entry.
Ref<BXMutableArray> asList(BXObject* value) {
    // An array is answered as it is, not copied, so edits to the result reach the dictionary that
    // holds it.
    if (auto list = BXCast<BXMutableArray>(value)) return Ref<BXMutableArray>(list);
    if (auto single = BXCast<BXString>(value)) return make<BXMutableArray>(std::initializer_list<BXObject*>{single});
    return nullptr;
}

// The strings of a list from its last entry to its first; entries that are no strings are skipped.
std::vector<BXString*> lastFirst(const BXArray* list) {
    std::vector<BXString*> strings;
    // The index is unsigned, so it is tested before it is lowered: three entries are visited as 2,
    // 1, 0, and a null list starts at 0 and ends at once.
    for (size_t i = list ? list->count() : 0; i-- > 0;)
        if (auto string = BXCast<BXString>((*list)[i])) strings.push_back(string);
    return strings;
}

// A "FRAMEWORKSEARCH" entry may begin with "$(TARN_ROOT)", which stands for the platform root.
Ref<BXString> expandedSearchPath(const BXString* path) {
    constexpr std::string_view root = "$(TARN_ROOT)";
    if (!path->hasPrefix(root)) return Ref<BXString>(const_cast<BXString*>(path));
    // The rest of the path is appended as it stands, with no slash added: with the root "/opt",
    // "$(TARN_ROOT)/Extra" gives "/opt/Extra".
    return BXStr(BXKeelRootDirectory()->utf8() + std::string(path->view().substr(root.size())));
}

}  // namespace

BXMutableArray* MWDevProject::fileListForKey(std::string_view key) {
    // The cast needs no check because initWithDirectory puts a mutable dictionary under
    // "FILESTABLE" when the file has none.
    auto table = static_cast<BXMutableDictionary*>(_dictionary->objectForKey("FILESTABLE"));
    BXObject* listed = table->objectForKey(key);
    if (auto list = BXCast<BXMutableArray>(listed)) return list;
    // The top level is consulted only when the table has nothing under the key. A value there that
    // is neither array nor string gives no list, even if the top level has one.
    Ref<BXMutableArray> list = asList(listed ? listed : _dictionary->objectForKey(key));
    if (!list) return nullptr;
    table->setObject(list, key);
    return static_cast<BXMutableArray*>(table->objectForKey(key));  // the one the table keeps
}

void MWDevProject::addFile(BXString* file, std::string_view key) {
    if (BXMutableArray* list = fileListForKey(key)) list->addObject(file);
}

void MWDevProject::removeFile(const BXString* file, std::string_view key) {
    if (BXMutableArray* list = fileListForKey(key)) list->removeObject(file);
}

bool MWDevProject::containsFile(const BXString* file, std::string_view key) {
    BXMutableArray* list = fileListForKey(key);
    return list && list->containsObject(file);
}

void MWDevProject::setIsLocalizable(bool localizable, BXString* file) {
    auto table = BXCast<BXMutableDictionary>(_dictionary->objectForKey("LOCALIZABLE_FILES"));
    if (!table) {
        // Taking a file out of a table that does not exist needs no work, so no empty table is
        // made for it.
        if (!localizable) return;
        auto made = make<BXMutableDictionary>();
        _dictionary->setObject(made, "LOCALIZABLE_FILES");
        table = made.get();
    }
    // The file is both key and value; pathForFile only asks whether the key is there.
    if (localizable) table->setObject(file, file);
    else table->removeObjectForKey(file);
}

BXString* MWDevProject::languageDirectory() {
    if (!_languageDirectory) {
        BXString* language = _dictionary->stringForKey("LANGUAGE");
        // With "LANGUAGE" set to English, the project /p/App gives /p/App/English.lproj. Without a
        // language nothing is stored, and the next call looks again.
        if (language) _languageDirectory = _projectDirectory->stringByAppendingPathComponent(language->view())->stringByAppendingPathExtension("lproj");
    }
    return _languageDirectory;
}

Ref<BXString> MWDevProject::pathForFile(const BXString* file) {
    BXDictionary* localizable = _dictionary->dictionaryForKey("LOCALIZABLE_FILES");
    // A localizable file of a project without a language falls back to the project directory.
    BXString* directory = localizable && localizable->objectForKey(file) && languageDirectory() ? languageDirectory() : _projectDirectory.get();
    return directory->stringByAppendingPathComponent(file->view());
}

Ref<BXArray> MWDevProject::resourcesOfType(std::string_view extension) {
    auto resources = make<BXMutableArray>();
    for (std::string_view key : {"OTHER_RESOURCES", "QVAPP_RESOURCES"})
        for (BXString* name : lastFirst(fileListForKey(key)))
            if (name->pathExtension()->isEqualToString(extension)) resources->addObject(name);
    return resources;
}

Ref<BXArray> MWDevProject::subProjects() {
    auto projects = make<BXMutableArray>();
    // Goes through devProjectForDirectory, so a subproject that is already loaded and current is
    // shared, not read again.
    for (BXString* name : lastFirst(fileListForKey("SUBPROJECTS")))
        if (Ref<MWDevProject> project = devProjectForDirectory(_projectDirectory->stringByAppendingPathComponent(name->view())))
            projects->addObject(project);
    return projects;
}

Ref<BXArray> MWDevProject::frameworkBundles() {
    std::vector<Ref<BXString>> searchDirectories;
    if (BXMutableArray* search = fileListForKey("FRAMEWORKSEARCH")) {
        for (const auto& element : *search)
            if (auto directory = BXCast<BXString>(element.get())) searchDirectories.emplace_back(directory);
        // Added last, so the directories the project lists itself are tried first.
        searchDirectories.push_back(BXTarnRootDirectory()->stringByAppendingPathComponent("/TarnLibrary/")->stringByAppendingPathComponent("Frameworks"));
    }
    auto bundles = make<BXMutableArray>();
    for (BXString* framework : lastFirst(fileListForKey("FRAMEWORKS"))) {
        // Local projects are filed by project name, so "Tools.framework" is looked up as "Tools".
        Ref<MWDevProject> local = localFrameworkProjectsNamed(framework->stringByDeletingPathExtension());
        BXBundle* bundle = local ? BXBundle::bundleWithPath(local->projectDirectory()) : nullptr;
        // Runs only while no bundle is found, so a local project ends the search before it starts.
        // The root marker can be expanded after the framework name is joined on, because it is
        // matched at the start of the path.
        for (size_t i = 0; !bundle && i < searchDirectories.size(); ++i)
            bundle = BXBundle::bundleWithPath(expandedSearchPath(searchDirectories[i]->stringByAppendingPathComponent(framework->view())));
        if (bundle) bundles->addObject(bundle);
    }
    return bundles;
}

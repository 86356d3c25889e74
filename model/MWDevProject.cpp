// MWDevProject.cpp - reading a project file, and the two process-wide tables of projects.
//
// The loaded-projects table maps a project directory to the project read from it last. It holds
// each project weakly and remembers its address: a project re-read after its file changed takes
// the entry over, and the old project, destroyed later, must not remove the newer one's entry.
// Both tables are used under the model lock, which finding a project's models already holds.
#include "model/MWDevProject.h"

#include "model/internal/MWModelLock.h"

#include "plinth/BXFileManager.h"
#include "plinth/BXUserDefaults.h"
#include "plinth/BXWeak.h"

#include <string>
#include <unordered_map>

BX_DEFINE_CLASS(MWDevProject, BXObject)

namespace {

struct LoadedProject {
    BXWeak<MWDevProject> project;
    const MWDevProject* address;
};

struct ProjectTables {
    std::unordered_map<std::string, LoadedProject> loaded;
    Ref<BXMutableDictionary> localFrameworks;  // project name -> project, built once
};

ProjectTables& tables() {
    static ProjectTables* const state = new ProjectTables;  // lives until the process ends
    return *state;
}

Ref<MWDevProject> loadedProject(const BXString* projectDirectory) {
    internal::MWModelLocked locked;
    auto found = tables().loaded.find(projectDirectory->utf8());
    return found == tables().loaded.end() ? nullptr : found->second.project.load();
}

Ref<BXString> projectFileIn(const BXString* projectDirectory) { return projectDirectory->stringByAppendingPathComponent("TG.project"); }

// Enters the framework projects of one search directory, the later entries of its listing first.
void addFrameworkProjectsIn(const BXString* searchDirectory, BXMutableDictionary* table) {
    Ref<BXString> directory = searchDirectory->stringByStandardizingPath();
    Ref<BXArray> entries = BXFileManager::defaultManager()->directoryContentsAtPath(directory);
    if (!entries) return;
    for (size_t i = entries->count(); i-- > 0;) {
        Ref<BXString> entry = directory->stringByAppendingPathComponent(static_cast<BXString*>((*entries)[i])->view());
        if (!MWDevProject::projectFileForDirectory(entry)) continue;
        Ref<MWDevProject> project = MWDevProject::devProjectForDirectory(entry);
        BXString* name = project ? project->projectName() : nullptr;
        if (name && !table->objectForKey(name)) table->setObject(project, name);
    }
}

}  // namespace

MWDevProject::~MWDevProject() {
    if (!_projectDirectory) return;
    internal::MWModelLocked locked;
    auto found = tables().loaded.find(_projectDirectory->utf8());
    if (found != tables().loaded.end() && found->second.address == this) tables().loaded.erase(found);
}

// --- Finding projects ------------------------------------------------------------------------

Ref<BXString> MWDevProject::projectDirectoryForDirectory(const BXString* directory) {
    if (!directory) return nullptr;
    Ref<BXString> standardized = directory->stringByStandardizingPath();
    if (standardized->pathExtension()->isEqualToString("lproj")) return standardized->stringByDeletingLastPathComponent();
    return standardized;
}

Ref<BXString> MWDevProject::projectFileForDirectory(const BXString* directory) {
    Ref<BXString> projectDirectory = projectDirectoryForDirectory(directory);
    if (!projectDirectory) return nullptr;
    Ref<BXString> file = projectFileIn(projectDirectory);
    return BXFileManager::defaultManager()->fileExistsAtPath(file) ? file : nullptr;
}

Ref<BXDate> MWDevProject::dateForFile(const BXString* path) {
    Ref<BXDictionary> attributes = path ? BXFileManager::defaultManager()->fileAttributesAtPath(path, true) : nullptr;
    return Ref<BXDate>(attributes ? BXCast<BXDate>(attributes->objectForKey(BXFileModificationDate)) : nullptr);
}

bool MWDevProject::devProjectIsLoadedForDirectory(const BXString* directory) {
    Ref<BXString> projectDirectory = projectDirectoryForDirectory(directory);
    return projectDirectory && loadedProject(projectDirectory);
}

Ref<MWDevProject> MWDevProject::devProjectForDirectory(const BXString* directory) {
    Ref<BXString> projectDirectory = projectDirectoryForDirectory(directory);
    if (!projectDirectory) return nullptr;
    Ref<MWDevProject> loaded = loadedProject(projectDirectory);
    if (loaded && loaded->isCurrent()) return loaded;
    // A file that has gone leaves the project read before, out of date as it is.
    if (!projectFileForDirectory(projectDirectory)) return loaded;
    return projectWithDirectory(projectDirectory);
}

Ref<MWDevProject> MWDevProject::projectWithDirectory(const BXString* directory) {
    auto project = make<MWDevProject>();
    return Ref<MWDevProject>(project->initWithDirectory(directory));
}

MWDevProject* MWDevProject::initWithDirectory(const BXString* directory) {
    Ref<BXString> projectDirectory = projectDirectoryForDirectory(directory);
    if (!projectDirectory) return nullptr;
    Ref<BXString> file = projectFileIn(projectDirectory);
    // The date is taken before the text, so a change made while reading makes the project out of date.
    Ref<BXDate> date = dateForFile(file);
    Ref<BXDictionary> contents = MWDictionaryWithContentsOfStringsFile(file->view());
    if (!date || !contents) return nullptr;
    auto dictionary = Ref<BXMutableDictionary>(BXCast<BXMutableDictionary>(MWMutablePropertyList(contents)));
    BXString* type = dictionary->stringForKey("PROJECTTYPE");
    if (type && type->isEqualToString("Aggregate")) return nullptr;
    if (!BXCast<BXMutableDictionary>(dictionary->objectForKey("FILESTABLE")))
        dictionary->setObject(make<BXMutableDictionary>(), "FILESTABLE");
    _dictionary = dictionary;
    _projectDirectory = projectDirectory;
    _modificationDate = date;
    internal::MWModelLocked locked;
    tables().loaded[_projectDirectory->utf8()] = {BXWeak<MWDevProject>(this), this};
    return this;
}

Ref<MWDevProject> MWDevProject::localFrameworkProjectsNamed(const BXString* name) {
    internal::MWModelLocked locked;
    ProjectTables& state = tables();
    if (!state.localFrameworks) {
        state.localFrameworks = make<BXMutableDictionary>();
        Ref<BXArray> searchPath = BXUserDefaults::standardUserDefaults()->arrayForKey("MWProjectSourceSearchPath");
        for (const auto& element : searchPath)
            if (auto directory = BXCast<BXString>(element.get())) addFrameworkProjectsIn(directory, state.localFrameworks);
    }
    return Ref<MWDevProject>(name ? BXCast<MWDevProject>(state.localFrameworks->objectForKey(name)) : nullptr);
}

// --- The project -----------------------------------------------------------------------------

bool MWDevProject::isCurrent() const {
    Ref<BXDate> date = dateForFile(projectFileIn(_projectDirectory));
    return date && date->isEqualToDate(_modificationDate);
}

Ref<MWDevProject> MWDevProject::superProject() const {
    Ref<BXString> parent = _projectDirectory->stringByDeletingLastPathComponent();
    // The root is its own parent: a project there has no super project.
    if (parent->isEmpty() || parent->isEqualToString(_projectDirectory->view())) return nullptr;
    return devProjectForDirectory(parent);
}

Ref<MWDevProject> MWDevProject::rootProject() {
    Ref<MWDevProject> project(this);
    while (Ref<MWDevProject> up = project->superProject()) project = up;
    return project;
}

BXString* MWDevProject::projectName() const { return _dictionary->stringForKey("PROJECTNAME"); }

Ref<BXString> MWDevProject::description() const {
    return BXStr("<" + className() + ": " + _projectDirectory->utf8() + ">");
}

// MWModelGroupProjects.cpp - model groups of projects under development, cached per project directory.
//
// A project's group holds the models listed among its resources, those of the frameworks it
// names (framework projects on the source search path or built bundles) and those of its
// subprojects, each model directory once. Projects are walked with the set of directories
// visited, symbolic links resolved: a subproject entry "." names the project itself, and a link
// may lead back up the tree; either would otherwise be walked until the stack runs out.
#include "model/MWModelGroup.h"

#include "model/MWDevProject.h"
#include "model/internal/MWModelLock.h"

#include "plinth/BXBundle.h"
#include "plinth/BXSet.h"

#include <set>
#include <string>

namespace {

// Project directory -> group, kept under the model lock.
BXMutableDictionary& projectGroupCache() {
    static BXMutableDictionary* const cache = BXKeepForProcess(make<BXMutableDictionary>());  // lives until the process ends
    return *cache;
}

void addModelsOfProject(MWDevProject* project, BXMutableSet* paths, std::set<std::string>& visited) {
    if (!visited.insert(project->projectDirectory()->stringByResolvingSymlinksInPath()->utf8()).second) return;
    for (const auto& name : project->resourcesOfType("mwmodeld"))
        paths->addObject(project->projectDirectory()->stringByAppendingPathComponent(static_cast<BXString*>(name.get())->view()));
    Ref<BXString> type = BXStr("mwmodeld");
    for (BXBundle* bundle : BXEach<BXBundle>(project->frameworkBundles()))
        paths->addObjectsFromArray(bundle->pathsForResourcesOfType(type, nullptr));
    for (MWDevProject* subProject : BXEach<MWDevProject>(project->subProjects())) addModelsOfProject(subProject, paths, visited);
}

}  // namespace

void MWModelGroup::recursivelyAddModelsForProject(MWDevProject* project, BXMutableSet* paths) {
    std::set<std::string> visited;
    if (project) addModelsOfProject(project, paths, visited);
}

Ref<MWModelGroup> MWModelGroup::newGroupForProject(MWDevProject* project) {
    auto paths = make<BXMutableSet>();
    recursivelyAddModelsForProject(project, paths);
    Ref<MWModelGroup> group = make<MWModelGroup>();
    for (const auto& path : *paths) group->addModelWithFile(static_cast<BXString*>(path.get()));
    return group;
}

Ref<MWModelGroup> MWModelGroup::modelGroupForProject(MWDevProject* project) {
    if (!project) return nullptr;
    // Built under the lock, so that two threads asking first build one group.
    internal::MWModelLocked locked;
    BXMutableDictionary& cache = projectGroupCache();
    if (auto cached = BXCast<MWModelGroup>(cache.objectForKey(project->projectDirectory()))) return Ref<MWModelGroup>(cached);
    Ref<MWModelGroup> group = newGroupForProject(project);
    cache.setObject(group, project->projectDirectory());
    return group;
}

Ref<MWModelGroup> MWModelGroup::modelGroupForResourceDirectory(const BXString* directory) {
    Ref<MWDevProject> project = MWDevProject::devProjectForDirectory(directory);
    return project ? modelGroupForProject(project->rootProject()) : nullptr;
}

Ref<MWModelGroup> MWModelGroup::modelGroupForResourcePath(const BXString* path) {
    if (!path) return nullptr;
    if (Ref<MWModelGroup> group = modelGroupForResourceDirectory(path)) return group;
    return modelGroupForResourceDirectory(path->stringByDeletingLastPathComponent());
}

void MWModelGroup::flushModelGroupCache() {
    internal::MWModelLocked locked;
    projectGroupCache().removeAllObjects();
}

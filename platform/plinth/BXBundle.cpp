// BXBundle.cpp - bundles: the registry of bundle directories, resources and loading code.
//
// One registry holds every bundle by resolved path, in creation order, and the loaded ones in
// load order. Loading runs under one recursive lock (a bundle's registration may load another
// bundle) and marks the bundle being loaded in a thread-local slot; the class-registration
// observer, installed with the first load, hands each class registered on that thread to that
// bundle.
#include "plinth/BXBundle.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXFileManager.h"
#include "plinth/BXPathUtilities.h"
#include "plinth/BXProcessInfo.h"
#include "plinth/BXPropertyList.h"
#include "plinth/BXString.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

// Turns directories into bundle objects and finds their resources, info dictionary, code and
// classes. The static entry points resolve a path and go through bundleAtResolvedPath, which makes
// one object per path. Loading starts at load, which asks executablePath for the library; that
// reads infoDictionary, which looks in the resource directory the constructor chose. While dlopen
// runs, newly registered classes flow through the observer to claimClass, and principalClass and
// classNamed load first so that those claims exist.
BX_DEFINE_CLASS(BXBundle, BXObject)

namespace {

struct BundleRegistry {
    // Recursive also because load holds it while executablePath calls infoDictionary, which takes
    // it again.
    std::recursive_mutex lock;  // guards everything here and every bundle's loading and classes
    std::map<std::string, BXBundle*, std::less<>> byPath;
    std::vector<BXBundle*> all;
    std::vector<BXBundle*> loaded;
    bool observing = false;
};
BundleRegistry& registry() {
    static BundleRegistry* shared = new BundleRegistry;  // lives until the process ends
    return *shared;
}

// The bundle whose code this thread is loading, if any.
thread_local BXBundle* loadingBundle = nullptr;

bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// True for whatever exists and is not a directory; stat follows symbolic links, so a link counts
// as its target.
bool isFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string resolved(const BXString* path) { return path->stringByResolvingSymlinksInPath()->utf8(); }

std::string joined(std::string_view directory, std::string_view name) {
    return BXStr(directory)->stringByAppendingPathComponent(name)->utf8();
}

std::string executableOfProcess() {
    // On Linux this link leads to the running executable, so resolving it gives the program's real
    // path.
    return BXStr("/proc/self/exe")->stringByResolvingSymlinksInPath()->utf8();
}

// The name of a resource file: the name, with ".type" when a type is given.
std::string resourceFileName(const BXString* name, const BXString* type) {
    // "Info" with type "plist" gives "Info.plist"; with no type or an empty one the name stands
    // alone.
    std::string file = name->utf8();
    if (type && !type->isEmpty()) file += "." + type->utf8();
    return file;
}

}  // namespace

// The main bundle starts out loaded because its code is already running, so load returns at once
// for it. The body must read _path, as the parameter has been moved from.
BXBundle::BXBundle(std::string path, bool isMain)
    : _path(std::move(path)), _isMain(isMain), _loaded(isMain) {
    std::string resources = joined(_path, "Resources");
    _resourcePath = isDirectory(resources) ? resources : _path;
}

// Paths are compared as text, so callers must pass a resolved one. Lookup and insertion share one
// lock, so two threads asking for the same directory get the same object. isMain counts only when
// the bundle is created; an existing one is returned unchanged.
BXBundle* BXBundle::bundleAtResolvedPath(const std::string& path, bool isMain) {
    BundleRegistry& r = registry();
    std::lock_guard guard(r.lock);
    auto found = r.byPath.find(path);
    if (found != r.byPath.end()) return found->second;
    BXBundle* bundle = BXKeepForProcess(Ref<BXBundle>(new BXBundle(path, isMain)));  // held by the registry
    r.byPath.emplace(path, bundle);
    r.all.push_back(bundle);
    // The main bundle never reaches the push_back in load, so it enters the load order here, at
    // the front.
    if (isMain) r.loaded.insert(r.loaded.begin(), bundle);
    return bundle;
}

BXBundle* BXBundle::mainBundle() {
    static BXBundle* const main = [] {
        std::string executable = executableOfProcess();
        std::string resources = executable + ".resources";
        // For /opt/app/tool this picks /opt/app/tool.resources if that is a directory, otherwise
        // /opt/app.
        std::string path = isDirectory(resources) ? resources : BXStr(executable)->stringByDeletingLastPathComponent()->utf8();
        return bundleAtResolvedPath(path, true);
    }();
    return main;
}

BXBundle* BXBundle::bundleWithPath(const BXString* path) {
    if (!path || path->isEmpty()) return nullptr;
    std::string directory = resolved(path);
    if (!isDirectory(directory)) return nullptr;
    mainBundle();  // the main bundle owns its directory whichever way it is reached
    return bundleAtResolvedPath(directory, false);
}

BXBundle* BXBundle::bundleForClass(const BXClass* cls) {
    if (!cls) return nullptr;
    return cls->bundle() ? cls->bundle() : mainBundle();
}

Ref<BXArray> BXBundle::allBundles() {
    // Ensures the main bundle is registered, and does so before locking: its one-time initialiser
    // takes the same lock, so waiting for it with the lock held could deadlock against the thread
    // running it.
    mainBundle();
    BundleRegistry& r = registry();
    std::lock_guard guard(r.lock);
    auto bundles = make<BXMutableArray>();
    for (BXBundle* bundle : r.all) bundles->addObject(bundle);
    return bundles;
}

Ref<BXArray> BXBundle::loadedBundles() {
    mainBundle();
    BundleRegistry& r = registry();
    std::lock_guard guard(r.lock);
    auto bundles = make<BXMutableArray>();
    for (BXBundle* bundle : r.loaded) bundles->addObject(bundle);
    return bundles;
}

Ref<BXString> BXBundle::pathForLibraryResource(const BXString* name, const BXString* type, const BXString* directory) {
    if (!name || name->isEmpty()) return nullptr;
    std::string file = resourceFileName(name, type);
    Ref<BXArray> libraryDirectories = BXStandardLibraryDirectories();
    for (const Ref<BXObject>& element : *libraryDirectories) {
        auto libraryDirectory = BXCast<BXString>(element);
        Ref<BXString> candidate = directory && !directory->isEmpty()
                                      ? libraryDirectory->stringByAppendingPathComponent(directory->view())
                                      : Ref<BXString>(libraryDirectory);
        candidate = candidate->stringByAppendingPathComponent(file);
        // The first match wins, so earlier library directories shadow later ones.
        if (BXFileManager::defaultManager()->fileExistsAtPath(candidate)) return candidate;
    }
    return nullptr;
}

bool BXBundle::load() {
    BundleRegistry& r = registry();
    // Held for the whole load, so a second thread asking for the same bundle waits and then finds
    // it loaded.
    std::lock_guard guard(r.lock);
    if (_loaded) return true;
    Ref<BXString> executable = executablePath();
    if (executable) {
        // One observer serves all bundles: it reads the thread's slot at each registration and
        // does nothing when the slot is empty. The flag keeps it from being installed twice.
        if (!r.observing) {
            r.observing = true;
            BXAddClassRegistrationObserver([](BXClass* cls) {
                if (BXBundle* bundle = loadingBundle) bundle->claimClass(cls);
            });
        }
        // The previous value is kept because loads can nest; an inner load must hand the slot back
        // to the outer bundle. The dlerror call that follows discards any older message, so the
        // one read after a failure belongs to this dlopen.
        BXBundle* outer = std::exchange(loadingBundle, this);
        ::dlerror();
        // RTLD_NOW makes unresolved functions fail here rather than at their first call;
        // RTLD_GLOBAL lets libraries loaded later use this one's symbols.
        void* handle = ::dlopen(executable->UTF8String(), RTLD_NOW | RTLD_GLOBAL);
        // Restored before the failure check, so a failed load does not leave later registrations
        // going to this bundle.
        loadingBundle = outer;
        if (!handle) {
            const char* message = ::dlerror();
            // Raised before _loaded is set, so a later load tries again.
            BXException::raise(BXInvalidArgumentException, "cannot load the code of bundle \"%s\": %s", _path,
                               message ? message : "unknown error");
        }
        _handle = handle;
    }
    _loaded = true;
    // Appended after the code has run, so a bundle loaded during this one's registration is listed
    // before it.
    r.loaded.push_back(this);
    return true;
}

void BXBundle::claimClass(BXClass* cls) {
    // Called on the loading thread while the registry lock is held by `load`.
    if (cls->bundle()) return;
    cls->setBundle(this);
    // Order matters: principalClass falls back to the first entry.
    _classes.push_back(cls);
}

bool BXBundle::isLoaded() const {
    std::lock_guard guard(registry().lock);
    return _loaded;
}

Ref<BXString> BXBundle::bundlePath() const { return BXStr(_path); }

Ref<BXString> BXBundle::resourcePath() const { return BXStr(_resourcePath); }

Ref<BXString> BXBundle::executablePath() const {
    if (_isMain) return BXStr(executableOfProcess());
    Ref<BXDictionary> info = infoDictionary();
    // The named file is not tested for existence here; a missing one shows up as a failure in
    // load. An absolute path is used as it stands.
    if (BXString* named = info->stringForKey("BXExecutable"))
        return BXStr(named->isAbsolutePath() ? named->utf8() : joined(_path, named->view()));
    // For Foo.framework this is Foo.so inside the bundle. When no such file exists the bundle
    // counts as having no code.
    std::string conventional = joined(_path, BXStr(_path)->lastPathComponent()->stringByDeletingPathExtension()->utf8() + ".so");
    return isFile(conventional) ? BXStr(conventional) : nullptr;
}

Ref<BXString> BXBundle::pathForResource(const BXString* name, const BXString* type) const {
    return pathForResource(name, type, nullptr);
}

Ref<BXString> BXBundle::pathForResource(const BXString* name, const BXString* type, const BXString* directory) const {
    if (!name || name->isEmpty()) return nullptr;
    std::string base = directory && !directory->isEmpty() ? joined(_resourcePath, directory->view()) : _resourcePath;
    Ref<BXString> candidate = BXStr(joined(base, resourceFileName(name, type)));
    return BXFileManager::defaultManager()->fileExistsAtPath(candidate) ? candidate : nullptr;
}

Ref<BXArray> BXBundle::pathsForResourcesOfType(const BXString* type, const BXString* directory) const {
    Ref<BXString> base = BXStr(directory && !directory->isEmpty() ? joined(_resourcePath, directory->view()) : _resourcePath);
    auto paths = make<BXMutableArray>();
    Ref<BXArray> names = BXFileManager::defaultManager()->directoryContentsAtPath(base);
    if (!names) return paths;
    for (const Ref<BXObject>& element : *names) {
        auto name = BXCast<BXString>(element);
        // The extension is compared without its dot, so "png" selects "a.png".
        if (type && !type->isEmpty() && !name->pathExtension()->isEqualToString(type)) continue;
        paths->addObject(base->stringByAppendingPathComponent(name->view()));
    }
    return paths;
}

Ref<BXDictionary> BXBundle::infoDictionary() const {
    std::lock_guard guard(registry().lock);
    // Read once and cached; later changes to the file are not seen.
    if (_info) return _info;
    BXProcessInfo* process = BXProcessInfo::processInfo();
    Ref<BXDictionary> platforms = process->platformOSDictionary();
    auto platform = BXCast<BXString>(platforms->objectForKey(process->operatingSystemName()));
    std::vector<std::string> candidates;
    if (platform) candidates.push_back(joined(_resourcePath, "Info-" + platform->utf8() + ".plist"));
    candidates.push_back(joined(_resourcePath, "Info.plist"));
    // Only the first file found is read; the platform's file replaces the plain one and is not
    // merged with it.
    for (const std::string& file : candidates) {
        if (!isFile(file)) continue;
        _info = BXDictionaryWithContentsOfFile(file);
        break;
    }
    // Caching an empty dictionary spares callers a null test and avoids searching again.
    if (!_info) _info = BXDictionary::dictionary();
    return _info;
}

BXClass* BXBundle::principalClass() {
    load();
    Ref<BXDictionary> info = infoDictionary();
    // A name from the info dictionary is looked up among all classes and need not belong to this
    // bundle.
    if (BXString* name = info->stringForKey("BXPrincipalClass")) return BXClassFromString(name);
    std::lock_guard guard(registry().lock);
    return _classes.empty() ? nullptr : _classes.front();
}

BXClass* BXBundle::classNamed(const BXString* name) {
    load();
    BXClass* cls = BXClassFromString(name);
    if (!cls) return nullptr;
    // Classes that no bundle claimed count as the main bundle's; one claimed by another bundle
    // gives none.
    if (cls->bundle() == this || (_isMain && !cls->bundle())) return cls;
    return nullptr;
}

Ref<BXString> BXBundle::description() const {
    return BXString::stringWithFormat("<%s: %s (%s)>", className(), _path, isLoaded() ? "loaded" : "not yet loaded");
}

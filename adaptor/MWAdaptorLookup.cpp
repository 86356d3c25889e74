// MWAdaptorLookup.cpp - finding adaptor classes by name, loading their bundles, listing installed adaptors.
//
// An adaptor named N is the bundle "NMWAdaptor.framework" in "Frameworks" of a standard library
// directory (the build tree's own, then the installed one; BXPathUtilities.h). The name is
// checked to be a plain name before any path is made from it, so no code is ever loaded from
// outside those directories. Each lookup (framework path, bundle, info dictionary) is cached in
// the adaptor cache; one that fails drops the name's entry, so a later call searches again.
#include "adaptor/MWAdaptor.h"

#include "adaptor/internal/MWAdaptorRegistry.h"

#include "plinth/BXBundle.h"
#include "plinth/BXException.h"
#include "plinth/BXFileManager.h"
#include "plinth/BXNumber.h"
#include "plinth/BXPathUtilities.h"
#include "plinth/BXProcessInfo.h"

namespace {

constexpr std::string_view frameworkSuffix = "MWAdaptor";
// The adaptor interface version whose adaptors this library lists.
constexpr int adaptorInterfaceVersion = 2;

internal::MWAdaptorRegistry& registry() { return internal::MWAdaptorRegistry::shared(); }

// A missing name, and a name that is not a plain name: one a path could be built from that
// leaves the library directories ("..", a path separator) or names no framework (empty, ".").
void requireAdaptorName(const BXString* name, const char* operation) {
    if (!name) BXException::raise(BXInvalidArgumentException, "*** -%s: name argument cannot be nil", operation);
    std::string_view text = name->view();
    if (text.empty()) BXException::raise(BXInvalidArgumentException, "adaptor name is empty");
    if (text.find('/') != std::string_view::npos)
        BXException::raise(BXInvalidArgumentException, "adaptor name \"%@\" holds a path separator", name);
    if (text == "." || text == ".." || text.find('\0') != std::string_view::npos)
        BXException::raise(BXInvalidArgumentException, "adaptor name \"%@\" is not a plain name", name);
}

// The old adaptor names that the current adaptors answer to.
Ref<BXString> mappedAdaptorName(const BXString* name) {
    if (name->isEqualToString("Oracle7")) return BXStr("Oracle");
    if (name->isEqualToString("Informix5")) return BXStr("Informix");
    return Ref<BXString>(const_cast<BXString*>(name));
}

// The fixed text, then the folders that were searched, so that an adaptor missing from the
// install can be told from a misspelt name or a library path that does not reach it.
[[noreturn]] void raiseNoBundle(const BXString* name) {
    BXException::raise(BXInvalidArgumentException,
                       "%s: Unable to find the bundle for the adaptor named %@. The possible cause for this error are: "
                       "you don't have the adaptor installed on your system, you are on KRT and have not linked the "
                       "adaptor into your application, or the info dictionnary for this adaptor is corrupted.\n"
                       "Searched for %@.framework in: %@\n",
                       "classForAdaptorNamed:", name, MWAdaptor::frameworkNameForAdaptorName(mappedAdaptorName(name)),
                       MWAdaptor::_frameworkPaths()->componentsJoinedByString(", "));
}

BXClass* requireAdaptorClass(BXClass* cls, const BXString* name) {
    if (cls->isSubclassOfClass(MWAdaptor::staticClass())) return cls;
    registry().dropEntry(name);
    BXException::raise(BXInvalidArgumentException, "class \"%@\" named by adaptor \"%@\" is not a subclass of \"MWAdaptor\"",
                       BXStringFromClass(cls), name);
}

// The platform's name in info file names ("Linux"), looked up once per process.
BXString* platformName() {
    static const Ref<BXString> name = [] {
        BXProcessInfo* process = BXProcessInfo::processInfo();
        Ref<BXDictionary> platforms = process->platformOSDictionary();
        Ref<BXString> system = process->operatingSystemName();
        BXString* found = platforms && system ? BXCast<BXString>(platforms->objectForKey(system)) : nullptr;
        return Ref<BXString>(found);
    }();
    return name.get();
}

bool hasMajorVersion(const BXDictionary* info, int version) {
    BXObject* value = info ? info->objectForKey("MWAdaptorMajorVersion") : nullptr;
    if (auto number = BXCast<BXNumber>(value)) return number->intValue() == version;
    if (auto text = BXCast<BXString>(value)) return text->intValue() == version;
    return false;
}

}  // namespace

// --- Making adaptors -------------------------------------------------------------------------

Ref<MWAdaptor> MWAdaptor::adaptorWithName(const BXString* name) {
    BXClass* cls = classForAdaptorNamed(name);
    Ref<BXObject> made = cls->alloc();
    return Ref<MWAdaptor>(static_cast<MWAdaptor*>(made.get())->initWithName(name));
}

// --- Finding the class -----------------------------------------------------------------------

BXClass* MWAdaptor::classForAdaptorNamed(const BXString* name) {
    requireAdaptorName(name, "classForAdaptorNamed:");
    Ref<BXString> className = classNameForAdaptorNamed(name);
    if (!className) {
        // No class name because there is no such adaptor at all: say so rather than blame its info.
        Ref<BXString> mapped = mappedAdaptorName(name);
        bool installed = pathForAdaptorNamed(mapped);
        registry().dropEntry(frameworkNameForAdaptorName(mapped));
        if (!installed) raiseNoBundle(name);
        BXException::raise(BXInvalidArgumentException,
                           "%s: Unable to get the name of the class to instantiate an adaptor with the name %@. The "
                           "possible cause for this error are: you don't have the adaptor installed on your system, you "
                           "are on KRT and have not linked the adaptor into your application, or the info dictionnary "
                           "for this adaptor is corrupted.\n",
                           "classForAdaptorNamed:", name);
    }
    // Adaptors linked into the program, and bundles loaded already, need no bundle search.
    if (BXClass* present = BXClassFromString(className)) return requireAdaptorClass(present, name);

    BXBundle* bundle = bundleForAdaptorNamed(name);
    if (!bundle) raiseNoBundle(name);
    BXClass* cls = nullptr;
    try {
        cls = bundle->classNamed(className);
    } catch (const BXException&) {
        registry().dropEntry(name);  // the code could not be opened; it may be mended and tried again
        throw;
    }
    if (!cls) {
        registry().dropEntry(name);
        BXException::raise(BXInvalidArgumentException,
                           "%s: Unable to load the bundle for the adaptor named %@. The possible cause for this error "
                           "are: the adaptor executable cannot be dynamicly linked into your application, you are on "
                           "KRT and have not linked the adaptor into your application, or the adaptor executable is "
                           "not present on your host.\n",
                           "classForAdaptorNamed:", name);
    }
    return requireAdaptorClass(cls, name);
}

Ref<BXString> MWAdaptor::classNameForAdaptorNamed(const BXString* name) {
    requireAdaptorName(name, "classNameForAdaptorNamed:");
    if (name->isEqualToString("None")) return BXStr("MWNoneAdaptor");
    Ref<BXString> mapped = mappedAdaptorName(name);
    Ref<BXDictionary> info = infoDictionaryForAdaptorNamed(mapped);
    BXString* className = info ? info->stringForKey("MWAdaptorClassName") : nullptr;
    if (!className) registry().dropEntry(mapped);
    return Ref<BXString>(className);
}

BXBundle* MWAdaptor::bundleForAdaptorNamed(const BXString* name) {
    requireAdaptorName(name, "bundleForAdaptorNamed:");
    Ref<BXObject> bundle = registry().cachedLookup(name, "bundle", [&]() -> Ref<BXObject> {
        Ref<BXString> path = pathForAdaptorNamed(name);
        return path ? BXBundle::bundleWithPath(path) : nullptr;
    });
    // Bundles live as long as the process, so the bundle outlives the cache's answer.
    auto* found = static_cast<BXBundle*>(bundle.get());
    return found;
}

Ref<BXString> MWAdaptor::pathForAdaptorNamed(const BXString* name) {
    requireAdaptorName(name, "pathForAdaptorNamed:");
    Ref<BXString> framework = frameworkNameForAdaptorName(name);
    Ref<BXObject> path = registry().cachedLookup(framework, "path", [&]() -> Ref<BXObject> {
        return BXBundle::pathForLibraryResource(framework, BXStr("framework"), BXStr("Frameworks"));
    });
    return Ref<BXString>(static_cast<BXString*>(path.get()));
}

Ref<BXDictionary> MWAdaptor::infoDictionaryForAdaptorNamed(const BXString* name) {
    requireAdaptorName(name, "infoDictionaryForAdaptorNamed:");
    Ref<BXObject> info = registry().cachedLookup(name, "info", [&]() -> Ref<BXObject> {
        BXBundle* bundle = bundleForAdaptorNamed(name);
        return bundle ? bundle->infoDictionary() : nullptr;
    });
    return Ref<BXDictionary>(static_cast<BXDictionary*>(info.get()));
}

Ref<BXMutableDictionary> MWAdaptor::dictionaryForAdaptorNamed(const BXString* name) {
    requireAdaptorName(name, "dictionaryForAdaptorNamed:");
    return registry().entryForName(name);
}

Ref<BXString> MWAdaptor::frameworkNameForAdaptorName(const BXString* name) {
    return name ? name->stringByAppendingString(frameworkSuffix) : nullptr;
}

Ref<BXString> MWAdaptor::adaptorNameForFrameworkName(const BXString* name) {
    if (!name || !name->hasSuffix(frameworkSuffix)) return Ref<BXString>(const_cast<BXString*>(name));
    return BXStr(name->view().substr(0, name->view().size() - frameworkSuffix.size()));
}

// --- Listing installed adaptors --------------------------------------------------------------

Ref<BXArray> MWAdaptor::availableAdaptorNames() { return _availableNamesForMajorVersion(adaptorInterfaceVersion); }

Ref<BXArray> MWAdaptor::_availableNamesForMajorVersion(int version) {
    Ref<BXMutableArray> names = BXMutableArray::array();
    BXFileManager* files = BXFileManager::defaultManager();
    for (BXString* directory : BXEach<BXString>(_frameworkPaths())) {
        for (BXString* entry : BXEach<BXString>(files->directoryContentsAtPath(directory))) {
            if (!entry->pathExtension()->isEqualToString("framework")) continue;
            Ref<BXString> path = BXString::stringWithFormat("%@/%@", directory, entry)->stringByStandardizingPath();
            if (!hasMajorVersion(infoDictionaryForFrameworkAtPath(path), version)) continue;
            Ref<BXString> name = adaptorNameForFrameworkName(entry->lastPathComponent()->stringByDeletingPathExtension());
            if (!names->containsObject(name)) names->addObject(name);
        }
    }
    return names;
}

Ref<BXArray> MWAdaptor::_frameworkPaths() {
    Ref<BXMutableArray> paths = BXMutableArray::array();
    for (BXString* directory : BXEach<BXString>(BXStandardLibraryDirectories()))
        paths->addObject(directory->stringByAppendingPathComponent("Frameworks"));
    return paths;
}

Ref<BXDictionary> MWAdaptor::infoDictionaryForFrameworkAtPath(const BXString* path) {
    BXString* platform = platformName();
    if (!path || !platform) return nullptr;
    Ref<BXString> file = BXString::stringWithFormat("%@/Resources/Info-%@.plist", path, platform)->stringByStandardizingPath();
    return BXDictionary::dictionaryWithContentsOfFile(file->view());
}

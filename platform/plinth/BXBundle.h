// BXBundle.h - directories of code and resources: the program's own, frameworks, adaptors.
//
// A bundle is a directory. On Linux it is laid out as
//
//   SQLiteMWAdaptor.framework/
//     SQLiteMWAdaptor.so          its code, a shared library (optional; info key "BXExecutable"
//                                 names another file, relative to the bundle)
//     Resources/                  its resources; without this folder the bundle directory
//       Info-Linux.plist          itself holds them. The info dictionary, a text property list:
//       Info.plist                the platform's file when there is one, else the plain one
//       Company.mwmodeld/ ...     resources, found by name and type (extension)
//
// The platform's name comes from the process information (`platformOSDictionary` for the
// `operatingSystemName`). Info keys read here: "BXExecutable" and "BXPrincipalClass" (the name
// of the principal class); a bundle without an info dictionary has an empty one.
//
// Loading (`load`, and on demand `classNamed` and `principalClass`) opens the code with dlopen.
// The library's registration function runs while it loads and registers its classes; the
// bundle claims every class registered meanwhile on the loading thread, so `bundleForClass`
// finds it and the first one is the principal class unless the info dictionary names another. A
// failure to load raises BXInvalidArgumentException naming the bundle and the loader's message.
//
// The main bundle is the program's own: `<program>.resources` beside the executable when that
// directory exists, else the executable's directory. Its code is the program, loaded from the
// start. Classes of the program and of the libraries it links belong to the main bundle unless a
// bundle claimed them.
//
// Bundles are made once per directory (symbolic links resolved) and live as long as the process.
// State of a bundle: not loaded -> loaded (`load`); a bundle without code is loaded by `load`
// without opening anything.
#ifndef PLINTH_BXBUNDLE_H
#define PLINTH_BXBUNDLE_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <string>
#include <vector>

class BXArray;
class BXDictionary;
class BXString;

class PLINTH_EXPORT BXBundle : public BXObject {
    BX_CLASS(BXBundle, BXObject)

    static BXBundle* mainBundle();
    // The bundle of the directory at `path`; none when there is no directory there.
    static BXBundle* bundleWithPath(const BXString* path);
    // The bundle that claimed the class, else the main bundle; none for none.
    static BXBundle* bundleForClass(const BXClass* cls);
    // Every bundle made so far, the main bundle first; those loaded, in the order they loaded.
    static Ref<BXArray> allBundles();
    static Ref<BXArray> loadedBundles();
    // The first "<library directory>/<directory>/<name>.<type>" that exists, searching the
    // standard library directories (BXPathUtilities.h) in order; none when nothing matches. The
    // directory and the type may be none.
    static Ref<BXString> pathForLibraryResource(const BXString* name, const BXString* type, const BXString* directory);

    // Loads the code if there is any; answers YES once loaded. Raises BXInvalidArgumentException
    // naming the bundle and the loader's message when the library cannot be opened.
    bool load();
    bool isLoaded() const;

    Ref<BXString> bundlePath() const;
    Ref<BXString> resourcePath() const;
    // The bundle's shared library, or none when it has no code.
    Ref<BXString> executablePath() const;

    // "<resources>[/<directory>]/<name>[.<type>]" when it exists, else none.
    Ref<BXString> pathForResource(const BXString* name, const BXString* type) const;
    Ref<BXString> pathForResource(const BXString* name, const BXString* type, const BXString* directory) const;
    // Full paths of the resources with extension `type` (all of them for none or ""), in
    // code-point order of their names; an empty array when there are none.
    Ref<BXArray> pathsForResourcesOfType(const BXString* type, const BXString* directory) const;

    // Raises BXParseErrorException naming the file and line when the info file is malformed.
    Ref<BXDictionary> infoDictionary() const;
    // These load the code first. `classNamed` answers only classes of this bundle.
    BXClass* principalClass();
    BXClass* classNamed(const BXString* name);

    Ref<BXString> description() const override;

private:
    BXBundle(std::string path, bool isMain);
    static BXBundle* bundleAtResolvedPath(const std::string& path, bool isMain);
    void claimClass(BXClass* cls);

    std::string _path;
    std::string _resourcePath;
    bool _isMain;
    bool _loaded;
    void* _handle = nullptr;
    std::vector<BXClass*> _classes;  // registered while the code loaded, in order
    mutable Ref<BXDictionary> _info;
};

#endif

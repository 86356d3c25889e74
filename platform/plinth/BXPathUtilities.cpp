// BXPathUtilities.cpp - the home directory, the product and platform roots, the library search path.
#include "plinth/BXPathUtilities.h"

#include "plinth/BXArray.h"
#include "plinth/BXString.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// An environment setting, or nothing when unset or empty.
std::string_view setting(const char* name) {
    // The view points into the environment itself, so it must be used before anything changes that
    // variable.
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

Ref<BXString> homeFromPasswordEntry(bool byName, std::string_view user) {
    // sysconf answers -1 when the system states no limit; the buffer then gets 16384 bytes. The
    // strings of `entry`, pw_dir among them, point into that buffer, so it must outlive their use.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    std::string name(user);
    int error = byName ? ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found)
                       : ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    // A lookup that finds no entry still answers 0 and only leaves `found` null, so both have to
    // be tested.
    if (error != 0 || !found || !found->pw_dir) return nullptr;
    return BXStr(found->pw_dir);
}

Ref<BXString> rootFromSetting(const char* name) {
    std::string_view value = setting(name);
    return BXStr(value.empty() ? std::string_view(MW_INSTALL_PREFIX) : value)->stringByStandardizingPath();
}

// The directory of the file that holds this code: the Plinth library, or a program that links
// its objects; resolved, so a link to the library counts where the library is.
Ref<BXString> codeDirectory() {
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&BXStandardLibraryDirectories), &info) == 0 || !info.dli_fname) return nullptr;
    Ref<BXString> file = BXStr(info.dli_fname)->stringByResolvingSymlinksInPath();
    return file->stringByDeletingLastPathComponent();
}

}  // namespace

Ref<BXString> BXHomeDirectory() {
    std::string_view home = setting("HOME");
    if (!home.empty()) return BXStr(home);
    return homeFromPasswordEntry(false, {});
}

// HOME plays no part here, even when `user` is the current user.
Ref<BXString> BXHomeDirectoryForUser(std::string_view user) { return homeFromPasswordEntry(true, user); }

Ref<BXString> BXTarnRootDirectory() { return rootFromSetting("MW_PRODUCT_ROOT"); }

Ref<BXString> BXKeelRootDirectory() { return rootFromSetting("MW_PLATFORM_ROOT"); }

Ref<BXArray> BXStandardLibraryDirectories() {
    auto directories = make<BXMutableArray>();
    auto add = [&](Ref<BXString> directory) {
        // The first occurrence keeps its place in the search order; a later repeat is dropped.
        if (!directory->isEmpty() && !directories->containsObject(directory)) directories->addObject(directory);
    };
    std::string_view path = setting("MW_LIBRARY_PATH");
    // Empty entries are skipped and do not stand for the working directory: "/a::/b" yields "/a",
    // then an empty entry, then "/b".
    while (!path.empty()) {
        size_t colon = path.find(':');
        std::string_view entry = path.substr(0, colon);
        if (!entry.empty()) add(BXStr(entry)->stringByStandardizingPath());
        path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    }
    Ref<BXString> buildLibrary = BXStr(MW_BUILD_LIBRARY_DIRECTORY)->stringByStandardizingPath();
    // codeDirectory answers a resolved path, so the build tree has to be resolved too before the
    // two can be compared.
    Ref<BXString> buildTree = buildLibrary->stringByDeletingLastPathComponent()->stringByResolvingSymlinksInPath();
    Ref<BXString> code = codeDirectory();
    // The added "/" keeps a sibling out: "/work/build2" is not inside "/work/build". When the
    // code's directory is unknown, the build tree is assumed, so its Library is still listed.
    const bool inBuildTree = !code || code->isEqualToString(buildTree) || code->hasPrefix(buildTree->utf8() + "/");
    if (!inBuildTree)
        add(code->stringByDeletingLastPathComponent()->stringByAppendingPathComponent("TarnLibrary"));
    add(BXTarnRootDirectory()->stringByAppendingPathComponent("TarnLibrary"));
    if (inBuildTree) add(buildLibrary);
    return directories;
}

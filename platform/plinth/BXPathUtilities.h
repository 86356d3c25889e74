// BXPathUtilities.h - the home directory, the product and platform roots, the library search path.
//
// Where the system looks for things outside a program: the user's home (for "~" in paths), the
// product root (`BXTarnRootDirectory`, where the product is installed) and the platform root
// (`BXKeelRootDirectory`, what "$(TARN_ROOT)" in project files stands for), and the standard
// library directories, whose "Frameworks" folders hold adaptor bundles and other frameworks.
//
// Settings come from the environment, read on every call:
//   MW_PRODUCT_ROOT    the product root; default: the install prefix
//   MW_PLATFORM_ROOT   the platform root; default: the install prefix
//   MW_LIBRARY_PATH    library directories searched first, separated by ":"
// The standard library directories are, in this order and without repeats: the entries of
// MW_LIBRARY_PATH, the product root's "TarnLibrary", and the build tree's "Library" (so tests and
// demos run from a fresh build without installing). Directories that do not exist are listed
// too; searching them finds nothing.
#ifndef PLINTH_BXPATHUTILITIES_H
#define PLINTH_BXPATHUTILITIES_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <string_view>

class BXArray;
class BXString;

// The current user's home: HOME when set and not empty, else the password database's entry.
PLINTH_EXPORT Ref<BXString> BXHomeDirectory();
// The home of the named user, or none when the password database knows no such user.
PLINTH_EXPORT Ref<BXString> BXHomeDirectoryForUser(std::string_view user);

PLINTH_EXPORT Ref<BXString> BXTarnRootDirectory();
PLINTH_EXPORT Ref<BXString> BXKeelRootDirectory();
// Standardised paths, in search order, without repeats: the entries of MW_LIBRARY_PATH; for an
// installed Plinth, the TarnLibrary beside the directory holding it (<prefix>/lib ->
// <prefix>/TarnLibrary), so an installed tree finds what it installed wherever it is; the
// product root's TarnLibrary; and, for the Plinth of a build tree, the build tree's Library.
PLINTH_EXPORT Ref<BXArray> BXStandardLibraryDirectories();

#endif

// MWDevProject.h - a project under development, read from the "TG.project" file of its directory.
//
// Tools that work on source projects build model groups from a project directory rather than
// from a built program (MWModelGroupProjects.cpp). The project file lists the project's resource
// files, subprojects and the frameworks it uses; it is read here, never written. Its text is a
// property list when it begins with "{", else in the strings-file form; the top level must be a
// dictionary, and only a regular file is read. An aggregate project ("PROJECTTYPE" =
// "Aggregate"), an unreadable file and one that does not parse give no project.
//
// Projects are kept per project directory in the loaded-projects table, which does not keep
// them alive: `devProjectForDirectory` answers the project read before while its file keeps its
// modification date, and reads the file again once it has changed. The old project stays usable
// by whoever holds it; its `isCurrent` answers NO. A project leaves the table when it is
// destroyed, unless a newer project of its directory has taken its place.
//
// Framework projects on the source search path (the user default "MWProjectSourceSearchPath",
// an array of directories) are found once per process, on the first lookup, and kept.
//
// Threads: the two process-wide tables are used under the model lock, so any thread may find
// projects; a project's own lists are edited by one thread at a time.
#ifndef MODEL_MWDEVPROJECT_H
#define MODEL_MWDEVPROJECT_H

#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXDate.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"

#include <string_view>

class BXBundle;

class MWACCESS_EXPORT MWDevProject : public BXObject {
    BX_CLASS(MWDevProject, BXObject)

    ~MWDevProject() override;

    // --- Finding projects (class operations) ---------------------------------------------------

    // The project of the directory (or of the project holding a language directory): the loaded
    // one while it is current, else the file read again; when the file is gone, the loaded one
    // as it is, or none.
    static Ref<MWDevProject> devProjectForDirectory(const BXString* directory);
    static bool devProjectIsLoadedForDirectory(const BXString* directory);
    // The file's modification date, following symbolic links; none when nothing is there.
    static Ref<BXDate> dateForFile(const BXString* path);
    // The standardized directory, or its parent when its extension is "lproj"; none for none.
    static Ref<BXString> projectDirectoryForDirectory(const BXString* directory);
    // "TG.project" in the project directory when that file exists; else none.
    static Ref<BXString> projectFileForDirectory(const BXString* directory);
    // The framework project of that "PROJECTNAME" on the source search path: an earlier search
    // directory wins, and within one the entry that comes later in the listing.
    static Ref<MWDevProject> localFrameworkProjectsNamed(const BXString* name);

    // Reads the project (a new object and `initWithDirectory`); none when there is no readable,
    // non-aggregate project file.
    static Ref<MWDevProject> projectWithDirectory(const BXString* directory);

    // --- The project ---------------------------------------------------------------------------

    // Reads the project file of the directory into this new project and enters it into the
    // loaded-projects table under its directory; answers this, or none (the caller drops the
    // object) when there is no readable, non-aggregate project file.
    MWDevProject* initWithDirectory(const BXString* directory);

    // Whether the project file still has the modification date it had when it was read.
    bool isCurrent() const;
    // The project of the enclosing directory; none at the root or when that has no project.
    Ref<MWDevProject> superProject() const;
    Ref<MWDevProject> rootProject();
    BXString* projectDirectory() const { return _projectDirectory; }
    // The project directory joined with "LANGUAGE" and the extension "lproj"; computed once.
    BXString* languageDirectory();
    BXString* projectName() const;
    BXMutableDictionary* dictionary() const { return _dictionary; }
    BXDate* modificationDate() const { return _modificationDate; }
    Ref<BXString> description() const override;

    // The list under the key in "FILESTABLE"; a single value under the key at the top level is
    // taken as a one-element list and stored there. None when the project has no such list.
    BXMutableArray* fileListForKey(std::string_view key);
    // Changes stay in memory; nothing happens when the list does not exist.
    void addFile(BXString* file, std::string_view key);
    void removeFile(const BXString* file, std::string_view key);
    bool containsFile(const BXString* file, std::string_view key);
    // Enters the file into "LOCALIZABLE_FILES", or takes it out.
    void setIsLocalizable(bool localizable, BXString* file);
    // In the language directory when the file is localizable, else in the project directory.
    Ref<BXString> pathForFile(const BXString* file);

    // The names in "OTHER_RESOURCES", then in "QVAPP_RESOURCES", each list from its last entry
    // to its first, whose extension is `extension`; relative to the project directory.
    Ref<BXArray> resourcesOfType(std::string_view extension);
    // The projects of the "SUBPROJECTS" entries, last first; directories without one skipped.
    Ref<BXArray> subProjects();
    // The bundles of the "FRAMEWORKS" entries, last first: the framework project of that name on
    // the source search path, else the first "FRAMEWORKSEARCH" directory (then the product's
    // framework directory) that holds the framework. None searched without "FRAMEWORKSEARCH".
    Ref<BXArray> frameworkBundles();

private:

    Ref<BXMutableDictionary> _dictionary;
    Ref<BXString> _projectDirectory;
    Ref<BXString> _languageDirectory;
    Ref<BXDate> _modificationDate;
};

// The dictionary in a project file: a property list when the text begins with "{", else the
// strings-file form. None when the file is no readable regular file, does not parse, or holds
// no dictionary.
MWACCESS_EXPORT Ref<BXDictionary> MWDictionaryWithContentsOfStringsFile(std::string_view path);
// A deep mutable copy of a dictionary or array: the dictionaries and arrays in it are copied
// the same way, every other value is shared. Other values are answered as they are.
MWACCESS_EXPORT Ref<BXObject> MWMutablePropertyList(BXObject* plist);

#endif

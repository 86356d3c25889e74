// BXUserDefaults.h - settings of the process: command line, environment, defaults file, fallbacks.
//
// `standardUserDefaults` is read once per process, on first use. A lookup takes the first of
// these that has the name:
//
//   1. values set with setObject:forKey: while the process runs (never written anywhere)
//   2. the command line: "-Name value" pairs among the process arguments (BXProcessInfo.h)
//   3. the environment: every variable, by its name
//   4. the defaults file: a text property list holding a dictionary, at MW_DEFAULTS_FILE, else
//      $XDG_CONFIG_HOME/mwaccess/defaults.plist, else ~/.config/mwaccess/defaults.plist
//   5. the fallbacks given with registerDefaults:
//
// On the command line a word "-Name" whose name begins with a letter or "_" takes the next word
// as its value, whatever that word is ("-Count -5"); other words are not defaults, and a name
// with nothing after it is dropped. A defaults file that cannot be parsed is reported with BXLog
// and left out.
//
// The command line and the environment give text, so the typed readers convert: `boolForKey`
// is YES for "YES", "Y", "true", "T" (any case) or a non-zero number; `integerForKey` reads a
// leading number; `arrayForKey` and `dictionaryForKey` parse text that begins with "(" or "{"
// as a property list (a value that does not parse is reported with BXLog and answers none).
// An absent name answers none, NO or 0.
//
// The instance is safe to use from several threads.
#ifndef PLINTH_BXUSERDEFAULTS_H
#define PLINTH_BXUSERDEFAULTS_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <mutex>
#include <string_view>

class BXArray;
class BXDictionary;
class BXMutableDictionary;
class BXString;

class PLINTH_EXPORT BXUserDefaults : public BXObject {
    BX_CLASS(BXUserDefaults, BXObject)

    // Defaults from explicit sources: process arguments (the program first), an environment,
    // and the path of a defaults file (none, or a missing file, for no file). Tests make their
    // own this way; the standard instance is made from the process's own.
    BXUserDefaults(BXArray* arguments, BXDictionary* environment, BXString* defaultsFilePath);

    static BXUserDefaults* standardUserDefaults();
    // Where the defaults file is for an environment (see above).
    static Ref<BXString> defaultsFilePathForEnvironment(BXDictionary* environment);

    Ref<BXObject> objectForKey(std::string_view key) const;
    Ref<BXString> stringForKey(std::string_view key) const;
    Ref<BXArray> arrayForKey(std::string_view key) const;
    Ref<BXDictionary> dictionaryForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    long integerForKey(std::string_view key) const;

    // Sets a value for the rest of the process, ahead of every other source; none removes it.
    void setObject(BXObject* value, std::string_view key);
    void removeObjectForKey(std::string_view key);
    // Adds fallbacks, used when no other source has the name; later registrations win.
    void registerDefaults(const BXDictionary* defaults);

private:
    mutable std::mutex _lock;
    Ref<BXMutableDictionary> _set;
    Ref<BXMutableDictionary> _arguments;
    Ref<BXDictionary> _environment;
    Ref<BXDictionary> _file;
    Ref<BXMutableDictionary> _registered;
};

#endif

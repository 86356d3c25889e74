// BXProcessInfo.h - facts about the running process: arguments, environment, names, host.
//
// `processInfo` answers the one shared instance, made on first use from the program's arguments
// and the environment as they are then. A program hands its arguments to Plinth once, early in
// main, with BXSetProcessArguments; a program that does not (a library loaded into a Java virtual
// machine, say) gets the arguments from the process's own command line (/proc/self/cmdline).
// User defaults read their "-Name value" arguments from here.
//
// `operatingSystemName` and `platformOSDictionary` name the platform the way bundles do: the
// dictionary maps the operating-system name to the platform name that appears in per-platform
// bundle files ("Info-Linux.plist").
#ifndef PLINTH_BXPROCESSINFO_H
#define PLINTH_BXPROCESSINFO_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

class BXArray;
class BXDictionary;
class BXString;

enum BXOperatingSystem : unsigned {
    BXLinuxOperatingSystem = 1,
};

class PLINTH_EXPORT BXProcessInfo : public BXObject {
    BX_CLASS(BXProcessInfo, BXObject)

    // A process description from explicit sources (tests); `arguments` begins with the program.
    BXProcessInfo(BXArray* arguments, BXDictionary* environment);

    static BXProcessInfo* processInfo();

    Ref<BXArray> arguments() const;          // strings, the program first
    Ref<BXDictionary> environment() const;   // name -> value, names in code-point order
    Ref<BXString> processName() const;       // the last path component of the program
    int processIdentifier() const;
    Ref<BXString> hostName() const;
    // A string no other call answers, in this process or any other on any host.
    Ref<BXString> globallyUniqueString() const;

    BXOperatingSystem operatingSystem() const;
    Ref<BXString> operatingSystemName() const;        // "BXLinuxOperatingSystem"
    Ref<BXDictionary> platformOSDictionary() const;   // operating-system name -> platform name

private:
    Ref<BXArray> _arguments;
    Ref<BXDictionary> _environment;
};

// Hands the program's arguments to Plinth. Call it once, before anything asks for the process
// information or the user defaults; later calls raise BXInternalInconsistencyException, since
// what was read already cannot change.
PLINTH_EXPORT void BXSetProcessArguments(int argc, const char* const* argv);

#endif

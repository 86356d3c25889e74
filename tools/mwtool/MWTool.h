// MWTool.h - what the subcommands of mwtool share: their table, their arguments and their errors.
//
// Each subcommand is one entry of the table (`MWToolCommands`): its name, its synopsis and help
// text, the options it takes and a function that runs it. `main` finds the entry, reads the
// arguments against it (`MWToolInvocation`) and runs it. Exit status: 0 on success; 1 on a user
// error (a model that cannot be read, an unknown entity, a malformed qualifier, a database that
// refuses), reported as one line on standard error naming the file, entity or text at fault; 2
// on a usage error (unknown subcommand or option, missing or extra arguments).
#ifndef TOOLS_MWTOOL_MWTOOL_H
#define TOOLS_MWTOOL_MWTOOL_H

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A mistake in what the user asked for (exit status 1). The message names what is at fault.
struct MWToolUserError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command line that does not fit the subcommand (exit status 2).
struct MWToolUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct MWToolOption {
    std::string_view name;  // "--sort"
    bool takesValue;
    bool repeats;           // may be given more than once
};

struct MWToolInvocation;

struct MWToolCommand {
    std::string_view name;
    std::string_view synopsis;  // the arguments after the name, as the usage line shows them
    std::string_view summary;   // one line for the list of subcommands
    std::string_view help;      // what `--help` prints after the usage line
    std::vector<MWToolOption> options;
    size_t minArguments;
    size_t maxArguments;  // SIZE_MAX: any number
    int (*run)(const MWToolInvocation&);
};

// The arguments of one run, read against the subcommand's options.
struct MWToolInvocation {
    const MWToolCommand* command = nullptr;
    std::vector<std::string> arguments;                     // positional, in order
    std::map<std::string, std::vector<std::string>> options;  // option name -> values ("" for a flag)
    bool help = false;

    bool has(std::string_view option) const { return options.count(std::string(option)) != 0; }
    // The values given for the option, in order; empty when it was not given.
    const std::vector<std::string>& values(std::string_view option) const;
};

// Every subcommand, in the order the usage text lists them.
const std::vector<MWToolCommand>& MWToolCommands();
// Reads `args` (what follows the subcommand's name) against the command; raises
// MWToolUsageError for an unknown option, a missing value or the wrong number of arguments.
MWToolInvocation MWToolParseArguments(const MWToolCommand& command, const std::vector<std::string>& args);
// "usage: mwtool NAME SYNOPSIS" and the help text.
std::string MWToolHelpText(const MWToolCommand& command);

// The subcommands.
int MWToolDescribe(const MWToolInvocation& invocation);
int MWToolConvert(const MWToolInvocation& invocation);
int MWToolSchema(const MWToolInvocation& invocation);
int MWToolSQL(const MWToolInvocation& invocation);
int MWToolFetch(const MWToolInvocation& invocation);
int MWToolInsert(const MWToolInvocation& invocation);
int MWToolReverse(const MWToolInvocation& invocation);
int MWToolDemo(const MWToolInvocation& invocation);

#endif

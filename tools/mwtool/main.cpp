// main.cpp - mwtool: models, schemas, SQL and rows from the command line.
#include "MWTool.h"
#include "MWToolSupport.h"

#include "plinth/BXException.h"
#include "plinth/BXProcessInfo.h"

#include <iostream>

namespace {

// Takes the stream as a parameter because the same text is an answer on standard output when help
// is asked for, and an error on standard error when no command is given.
void printUsage(std::ostream& out) {
    out << "usage: mwtool COMMAND [ARGUMENTS] (mwtool COMMAND --help for each)\n\ncommands:\n";
    // Pads each name to a column of 10, so "sql" gets 7 spaces; the subtraction is unsigned, so a
    // name must not exceed 10 characters.
    for (const MWToolCommand& command : MWToolCommands())
        out << "  " << command.name << std::string(10 - command.name.size(), ' ') << command.summary << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    BXSetProcessArguments(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        printUsage(std::cerr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printUsage(std::cout);
        return 0;
    }
    const MWToolCommand* command = nullptr;
    for (const MWToolCommand& candidate : MWToolCommands())
        if (candidate.name == args[0]) command = &candidate;
    if (!command) {
        std::cerr << "mwtool: unknown command \"" << MWToolEscaped(args[0]) << "\" (see mwtool --help)\n";
        return 2;
    }
    const std::string prefix = "mwtool " + std::string(command->name) + ": ";
    try {
        MWToolInvocation invocation = MWToolParseArguments(*command, {args.begin() + 1, args.end()});
        if (invocation.help) {
            std::cout << MWToolHelpText(*command);
            return 0;
        }
        return command->run(invocation);
    } catch (const MWToolUsageError& error) {
        std::cerr << prefix << error.what() << "\n";
        return 2;
    } catch (const MWToolUserError& error) {
        std::cerr << prefix << MWToolOneLine(error.what()) << "\n";
    } catch (const BXException& exception) {
        std::cerr << prefix << MWToolOneLine(exception.reason()->utf8()) << "\n";
    } catch (const std::exception& exception) {
        std::cerr << prefix << MWToolOneLine(exception.what()) << "\n";
    }
    return 1;
}

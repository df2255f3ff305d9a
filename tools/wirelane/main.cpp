// wirelane: drives a receipt printer from the command line through the
// library's public interface.
#include "commands.h"
#include "exit_codes.h"
#include "options.h"

#include <cstdio>

namespace {

// One command: its runner and the bounds on its positional arguments, which main checks before the
// runner is called.
struct Command {
    const char* name;
    int (*run)(Session&);
    size_t leastArguments;
    size_t mostArguments;
};

// job needs ACTION and KEY and may add PORT, print may add a file after the port, and list takes
// no arguments.
const Command kCommands[] = {
    {"status", runStatus, 1, 1}, {"online", runOnline, 1, 1}, {"print", runPrint, 1, 2}, {"read", runRead, 1, 1},
    {"reset", runReset, 1, 1},   {"watch", runWatch, 1, 1},   {"probe", runProbe, 1, 1}, {"doctor", runDoctor, 1, 1},
    {"job", runJob, 2, 3},       {"list", runList, 0, 0},
};

// Reports a usage error through a Session built from the options parsed so far, so it goes out the
// way other failures do.
int usageError(const Options& options, const std::string& reason) {
    Session session(options);
    return session.failPlain(reason, kExitUsage, "see wirelane --help for the commands, ports and options");
}

} // namespace

// The checks run in order: parsing, --help, --version, the command name, the argument count, then
// options that belong to a single command. Only when all of them pass is the port name set and the
// command run.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error))
        return usageError(options, error);
    if (options.help) {
        std::fputs(usageText(), stdout);
        return kExitSuccess;
    }
    if (options.version) {
        // The header's version: the command and the library it ships with are built from one tree.
        std::printf("wirelane %s\n", WIRELANE_VERSION_STRING);
        return kExitSuccess;
    }
    const Command* command = nullptr;
    // An exact, case-sensitive match against the table's names.
    for (const Command& candidate : kCommands)
        if (options.command == candidate.name)
            command = &candidate;
    if (command == nullptr)
        return usageError(options, "unknown command \"" + options.command + "\"");
    const size_t count = options.arguments.size();
    // probe takes an address rather than a port name, so it gets its own message.
    if (count < command->leastArguments)
        return usageError(options,
                          options.command + (options.command == "probe" ? " needs an address" : " needs a port name"));
    if (count > command->mostArguments)
        return usageError(options, "too many arguments for " + options.command);
    if (options.checked && options.command != "print")
        return usageError(options, "--checked applies to print only");
    if (!options.key.empty() && (options.command != "print" || options.journal.empty()))
        return usageError(options, "--key applies to print --journal only");
    if (!options.captureDirectory.empty() && options.command != "doctor")
        return usageError(options, "--capture applies to doctor only");
    if ((options.receiptGiven || options.keepReceipt) && options.captureDirectory.empty())
        return usageError(options, "--receipt and --keep-receipt apply to doctor --capture only");
    Session session(options);
    // job ACTION KEY [PORT]: the port comes last.
    if (options.command == "job")
        session.setPortName(count > 2 ? options.arguments[2] : std::string());
    else if (!options.arguments.empty())
        session.setPortName(options.arguments.front());
    return command->run(session);
}

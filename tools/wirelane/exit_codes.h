// Exit codes of the wirelane command, for scripts. docs/cli.md and --help
// list the same values.
#pragma once

enum ExitCode : int {
    kExitSuccess = 0,       // done; print --checked: confirmed; status, online: on line
    kExitFailure = 1,       // a call failed, or a file could not be read
    kExitUsage = 2,         // bad command line
    kExitOffline = 3,       // printer off line or silent, or the job was not confirmed; probe: no answer
    kExitPortInUse = 4,     // the open failed with last error 183: another program or thread holds the port
    kExitProtocolError = 5, // the printer broke the completion protocol (a checked-block call returned 0)
    kExitNotPrinted = 6,    // print --journal, job: the verdict is "not printed"
    kExitHeld = 7,          // print --journal, job: the verdict is "held"
    kExitUnknown = 8,       // print --journal, job: the verdict is "unknown"
};

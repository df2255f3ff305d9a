// The command line of the wirelane command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Options {
    std::string command;
    std::vector<std::string> arguments; // after the command: PORT, FILE, ADDRESS
    std::string settings;
    uint32_t timeoutMs = 3000;
    bool json = false;
    bool checked = false;
    std::string journal; // print, job: the job journal's path
    std::string key;     // print --journal: the job's key (default: made up and shown)
    uint32_t waitMs = 0; // job resolve: how long to wait for a held or unfinished job
    uint32_t recordVersion = 2;
    uint32_t readBytes = 256;
    uint32_t intervalMs = 500;
    uint32_t count = 0;           // watch: reports before it stops; 0 = until interrupted
    std::string captureDirectory; // doctor --capture: where the bundle goes
    std::string receiptPath;      // doctor --capture --receipt: a file printed through the trace too
    bool receiptGiven = false;
    bool keepReceipt = false; // --keep-receipt: the receipt's bytes stay in the trace
    bool help = false;
    bool version = false; // --version: the program's own version
};

// Parses argv; on a usage error returns false with the reason in `error`.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

// The --help text.
const char* usageText();

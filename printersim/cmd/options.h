// Command-line options of printersim.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "printersim/net_server.h"
#include "printersim/pty_link.h"

namespace printersim {

struct PrinterOptions {
    std::string name;
    std::optional<NetConfig> net;
    std::optional<PtyConfig> pty;
    // A USB printer-class printer: the Unix socket a program started with
    // WINSIM_USB_DEVICES="N=PATH" reaches it on (USB00N).
    std::optional<std::string> usbSocket;
    std::optional<std::chrono::microseconds> lineTime;
};

struct Options {
    std::vector<PrinterOptions> printers;
    std::chrono::microseconds lineTime{2000};
    std::string controlPath;
    std::string readyFile;
    bool transcript = true;
    bool help = false;
};

// Throws std::invalid_argument with a message for the user.
Options parseOptions(int argc, char** argv);
extern const char* const kUsage;

} // namespace printersim

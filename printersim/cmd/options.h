// Command-line options of printersim.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "printersim/net_server.h"
#include "printersim/pty_link.h"

namespace printersim {

// A printer that a program of the Linux build plugs in as one of its own
// devices, reaching it on a Unix socket: WINSIM_USB_DEVICES="1=PATH" (USB001),
// WINSIM_PARALLEL_DEVICES="LPT1=PATH", WINSIM_SERIAL_DEVICES="COM3=PATH" or
// WINSIM_USB_VENDOR_DEVICES="COM5=PATH".
enum class SocketLinkKind { UsbPrinterClass, Parallel, Serial, UsbVendor };

struct SocketLinkConfig {
    SocketLinkKind kind = SocketLinkKind::Parallel;
    std::string socketPath;
    // Vendor USB: a registry file that lists the printer under SERIALCOMM
    // (what the vendor's driver writes), so the program finds it by serial
    // number; empty for none.
    std::string registryFile;
    std::string comPort = "COM5";
    std::string serialNumber = "PSIM0001";
};

struct PrinterOptions {
    std::string name;
    std::optional<NetConfig> net;
    std::optional<PtyConfig> pty;
    std::optional<SocketLinkConfig> socketLink;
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

/*
 * Turns printersim's command line into Options, with one PrinterOptions per --net, --pty, --usb,
 * --lpt, --com or --usbven argument, in the order given. Each printer argument is split on commas:
 * the first part is the address, link or socket path. Each later part is a key or key=value,
 * handled first by commonOption (name, line-ms) and then by the kind's own keys; anything else is
 * refused with std::invalid_argument. parseOptions then requires at least one printer, fills in
 * default names and refuses duplicates.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace printersim {

// Shown after an argument error, and by --help, where the command help follows it.
const char* const kUsage =
    R"(usage: printersim [options] PRINTER...

Printers (at least one; names default to p1, p2, ... in order):
  --net ADDR[,OPTION...]   a network printer on loopback address ADDR (127.x.x.x)
      data=PORT              data port (default 9100; 0 = any free port)
      status=PORT            status port (default 9101)
      probe=PORT             UDP probe port (default 22222)
      mode=inband|status     status blocks on the data connection (default) or
                             only on the status port
      short                  status port answers with the 4-byte short status
      wrap=ID                replies travel in status-block extensions with
                             identifier ID (two characters, e.g. 10 or 14)
      model=TEXT             model name in the probe reply (default ZQ450 LAN)
  --pty LINK[,OPTION...]   a serial printer on a pseudo-terminal; LINK is a path
                           for a symbolic link to the terminal, or - for none
  --usb PATH[,OPTION...]   a USB printer-class printer on the Unix socket PATH;
                           a program started with WINSIM_USB_DEVICES="1=PATH"
                           finds it as USB001
  --lpt PATH[,OPTION...]   a parallel printer on the Unix socket PATH; a program
                           started with WINSIM_PARALLEL_DEVICES="LPT1=PATH" finds
                           it as LPT1
  --com PATH[,OPTION...]   a serial printer on the Unix socket PATH; a program
                           started with WINSIM_SERIAL_DEVICES="COM3=PATH" finds
                           it as COM3 (any line settings; a DTR pulse resets it)
  --usbven PATH[,OPTION...] a vendor-USB printer on the Unix socket PATH; a
                           program started with WINSIM_USB_VENDOR_DEVICES=
                           "COM5=PATH" finds it on COM5
      registry=FILE          write FILE listing the printer under SERIALCOMM
                             (removed on exit); with WINSIM_REGISTRY=FILE a
                             program finds it as USBVEN:SERIAL too
      port=COMn              the COM port FILE names (default COM5)
      serial=TEXT            its serial number, 8 letters or digits (default
                             PSIM0001)
  Options for every kind:
      name=NAME              the printer's name in commands and the transcript
      line-ms=N              print time per line in milliseconds

Options:
  --line-ms N              print time per line for all printers (default 2)
  --control PATH           also take commands on a Unix socket at PATH
  --ready-file PATH        write the printers' addresses to PATH once ready
                           (removed again on exit)
  --no-transcript          do not print the receipts
  --help                   this text

Commands are read from standard input (and the control socket); type "help".
)";

namespace {

// Keeps empty parts and always returns at least one: a,,b gives a, an empty part and b, and an
// empty string gives one empty part, so callers can read parts[0] without a check. On the last
// part at is npos, so at - start is huge, and substr clamps it to the rest of the string.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Accepts plain decimal digits only, so signs, spaces and hex are refused before stoul sees them.
// what names the option in the message, e.g. data: too large: 70000.
unsigned long number(const std::string& text, unsigned long max, const std::string& what) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument(what + ": not a number: " + text);
    const unsigned long v = std::stoul(text);
    if (v > max)
        throw std::invalid_argument(what + ": too large: " + text);
    return v;
}

// Takes milliseconds and returns microseconds: line-ms=5 gives 5000 us. The 3600000 ms cap keeps
// the product at 3.6e9 at most, within unsigned long's range.
std::chrono::microseconds milliseconds(const std::string& text) {
    return std::chrono::microseconds(number(text, 3600000, "line-ms") * 1000);
}

// Options both printer kinds understand; false when `key` is not one of them.
bool commonOption(PrinterOptions& p, const std::string& key, const std::string& value) {
    if (key == "name") {
        // A name must be one word because commands are split on whitespace and find the printer by
        // their first argument.
        if (value.empty() || value.find_first_of(" \t") != std::string::npos)
            throw std::invalid_argument("name must be one word");
        p.name = value;
        return true;
    }
    if (key == "line-ms") {
        p.lineTime = milliseconds(value);
        return true;
    }
    return false;
}

PrinterOptions netPrinter(const std::string& argument) {
    const auto parts = split(argument, ',');
    PrinterOptions p;
    NetConfig net;
    net.address = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // Without an = the key is the whole part and the value is empty. short must be given that
        // way, so short=1 is refused as unknown, and mode accepts only inband or status.
        const std::size_t eq = parts[i].find('=');
        const std::string key = parts[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
        if (commonOption(p, key, value))
            continue;
        // Ports are limited to 65535 before the cast to uint16_t; data=0 passes through unchanged.
        if (key == "data")
            net.dataPort = static_cast<std::uint16_t>(number(value, 65535, key));
        else if (key == "status")
            net.statusPort = static_cast<std::uint16_t>(number(value, 65535, key));
        else if (key == "probe")
            net.probePort = static_cast<std::uint16_t>(number(value, 65535, key));
        else if (key == "mode" && (value == "inband" || value == "status"))
            net.mode = value == "inband" ? StatusMode::InBand : StatusMode::StatusPort;
        else if (key == "short" && eq == std::string::npos)
            net.shortStatus = true;
        else if (key == "wrap")
            net.wrapIdentifier = value;
        else if (key == "model")
            net.modelName = value;
        else
            throw std::invalid_argument("--net: unknown option: " + parts[i]);
    }
    p.net = net;
    return p;
}

PrinterOptions ptyPrinter(const std::string& argument) {
    const auto parts = split(argument, ',');
    PrinterOptions p;
    PtyConfig pty;
    // A link path of - leaves linkPath unset. The pty kind takes only the common options.
    if (parts[0] != "-")
        pty.linkPath = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::size_t eq = parts[i].find('=');
        const std::string key = parts[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
        if (!commonOption(p, key, value))
            throw std::invalid_argument("--pty: unknown option: " + parts[i]);
    }
    p.pty = pty;
    return p;
}

// Accepts COM followed by one to three digits that do not start with 0, i.e. COM1 to COM999; COM0,
// COM05 and COM1000 are refused.
bool comPortName(const std::string& name) {
    return name.size() > 3 && name.size() <= 6 && name.compare(0, 3, "COM") == 0 &&
           name.find_first_not_of("0123456789", 3) == std::string::npos && name[3] != '0';
}

bool serialNumber(const std::string& text) {
    // Requires exactly 8 characters, each passing isalnum; the unsigned char parameter keeps bytes
    // above 127 from reaching isalnum as negative values.
    return text.size() == 8 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

PrinterOptions socketPrinter(SocketLinkKind kind, const std::string& option, const std::string& argument) {
    const auto parts = split(argument, ',');
    if (parts[0].empty())
        throw std::invalid_argument(option + " needs a socket path");
    PrinterOptions p;
    SocketLinkConfig link;
    link.kind = kind;
    link.socketPath = parts[0];
    bool vendorOptions = false;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::size_t eq = parts[i].find('=');
        const std::string key = parts[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
        if (commonOption(p, key, value))
            continue;
        // Only the vendor-USB kind has extra keys; for --usb, --lpt and --com, anything beyond
        // name and line-ms is refused.
        if (kind != SocketLinkKind::UsbVendor)
            throw std::invalid_argument(option + ": unknown option: " + parts[i]);
        // registry= with an empty value falls through to unknown option. A port= or serial= with a
        // bad value gets its own message naming the accepted form.
        if (key == "registry" && !value.empty()) {
            link.registryFile = value;
        } else if (key == "port" && comPortName(value)) {
            link.comPort = value;
            vendorOptions = true;
        } else if (key == "serial" && serialNumber(value)) {
            link.serialNumber = value;
            vendorOptions = true;
        } else if (key == "port" || key == "serial") {
            throw std::invalid_argument(option + ": " + key + " must be " +
                                        (key == "port" ? "COM1 to COM999" : "8 letters or digits") + ": " + value);
        } else {
            throw std::invalid_argument(option + ": unknown option: " + parts[i]);
        }
    }
    // port= and serial= only end up in the registry file, so giving either without registry=FILE
    // is refused.
    if (vendorOptions && link.registryFile.empty())
        throw std::invalid_argument(option + ": port= and serial= go into the registry file: give registry=FILE");
    p.socketLink = link;
    return p;
}

} // namespace

Options parseOptions(int argc, char** argv) {
    Options o;
    // Takes the argument after the option and moves i past it, so the main loop does not see the
    // value as an option.
    auto value = [&](int& i, const std::string& opt) -> std::string {
        if (i + 1 >= argc)
            throw std::invalid_argument(opt + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            o.help = true;
        else if (arg == "--net")
            o.printers.push_back(netPrinter(value(i, arg)));
        else if (arg == "--pty")
            o.printers.push_back(ptyPrinter(value(i, arg)));
        else if (arg == "--usb")
            o.printers.push_back(socketPrinter(SocketLinkKind::UsbPrinterClass, arg, value(i, arg)));
        else if (arg == "--lpt")
            o.printers.push_back(socketPrinter(SocketLinkKind::Parallel, arg, value(i, arg)));
        else if (arg == "--com")
            o.printers.push_back(socketPrinter(SocketLinkKind::Serial, arg, value(i, arg)));
        else if (arg == "--usbven")
            o.printers.push_back(socketPrinter(SocketLinkKind::UsbVendor, arg, value(i, arg)));
        else if (arg == "--line-ms")
            o.lineTime = milliseconds(value(i, arg));
        else if (arg == "--control")
            o.controlPath = value(i, arg);
        else if (arg == "--ready-file")
            o.readyFile = value(i, arg);
        else if (arg == "--no-transcript")
            o.transcript = false;
        else
            throw std::invalid_argument("unknown argument: " + arg);
    }
    // --help returns before the printer checks, so printersim --help works without any printer.
    if (o.help)
        return o;
    if (o.printers.empty())
        throw std::invalid_argument("no printer given (--net, --pty, --usb, --lpt, --com or --usbven)");
    for (std::size_t i = 0; i < o.printers.size(); ++i) {
        if (o.printers[i].name.empty())
            o.printers[i].name = "p" + std::to_string(i + 1);
        for (std::size_t j = 0; j < i; ++j) {
            if (o.printers[j].name == o.printers[i].name)
                throw std::invalid_argument("two printers named " + o.printers[i].name);
        }
    }
    return o;
}

} // namespace printersim

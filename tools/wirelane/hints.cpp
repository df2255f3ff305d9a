/*
 * Turns a failed call into a sentence telling the user what to try, built from the HintFacts it is
 * given: the call's name, the port's kind and name, the last error, the settings, the time-out and
 * who holds the port. hintFor first answers from what the port name shows by itself, then from a
 * checked block that failed on a silent printer. Otherwise it walks the kHints table from top to
 * bottom, where a row fits by call name (null for any), by a bit for the port's kind and by last
 * error (kAnyError for any). Each hint function builds its text only from the facts, and an empty
 * string means no row fitted.
 */
#include <winsock2.h>

#include "hints.h"

#include "settings_check.h"

namespace {

// The wildcard for a row's lastError: errorFits treats it as matching any error.
constexpr DWORD kAnyError = 0xFFFFFFFFu;

// Which kinds of port a row is for.
enum KindMask : unsigned {
    // Each kind gets the bit at its PortKind value, the same bit hintFor makes from
    // facts.port.kind; kAnyKind sets the low eight bits.
    kUsbQueue = 1u << static_cast<unsigned>(PortKind::UsbQueue),
    kUsbVendor = 1u << static_cast<unsigned>(PortKind::UsbVendor),
    kUsbPrinterClass = 1u << static_cast<unsigned>(PortKind::UsbPrinterClass),
    kSerial = 1u << static_cast<unsigned>(PortKind::Serial),
    kParallel = 1u << static_cast<unsigned>(PortKind::Parallel),
    kNetwork = 1u << static_cast<unsigned>(PortKind::Network),
    kExternal = 1u << static_cast<unsigned>(PortKind::External),
    // Ports opened as a local device: vendor USB, USB printer class, serial and parallel, but not
    // print queues, network ports or port-library ports.
    kDevices = kUsbVendor | kUsbPrinterClass | kSerial | kParallel,
    kAnyKind = 0xFFu,
};

// The time-out as text, such as "3000 ms".
std::string ms(const HintFacts& f) { return std::to_string(f.timeoutMs) + " ms"; }

// A substring search, so any settings text that holds 9100 counts as in-band, and empty settings
// never do.
bool inBand(const HintFacts& f) { return f.settings.find("9100") != std::string::npos; }

// Three cases in order: a stale holder, a holder that can be named, and one that cannot.
std::string heldElsewhere(const HintFacts& f) {
    // An abandoned lock fails one open; the next one takes it.
    if (f.holderStale)
        return f.port.name + " was held by " + f.holder + "; the next open finds the port free, so try again";
    if (!f.holder.empty())
        return f.port.name + " is held by " + f.holder + ": the open waited " + ms(f) +
               " for it; close that program or try again with a longer --timeout";
    return f.port.name + " is in use by another program or thread: the open waited " + ms(f) +
           " for it; close the other program that prints to it (a POS application, a status monitor, another "
           "wirelane) or try again with a longer --timeout";
}

// Falls back to a general sentence when serialSettingsProblem finds nothing specific in the
// settings.
std::string serialSettings(const HintFacts& f) {
    std::string problem = serialSettingsProblem(f.settings);
    if (problem.empty())
        problem = "the settings \"" + f.settings + "\" do not fit a serial port";
    return problem + "; give --settings with the printer's own line settings (its self-test page shows them)";
}

// With 9100 in the settings, the text allows that a connection was taken but no status came on it;
// without 9100, it points to the probe command instead.
std::string noPrinterAtAddress(const HintFacts& f) {
    const std::string& address = f.port.target;
    if (inBand(f))
        return "no printer answered at " + address + " within " + ms(f) +
               ": nothing took a connection on TCP 9100, or the printer sent no status on it; check the address, the "
               "printer's power and network cable, or try --settings 9101 or a longer --timeout";
    return "no printer answered at " + address + " within " + ms(f) +
           "; check the address, the printer's power and its network cable, or ask it with: wirelane probe " + address;
}

std::string notBuilt(const HintFacts& f) {
    return std::string("this build of Wirelane cannot drive a ") + f.port.label +
           " yet; use a network or serial port, or a build that has this transport";
}

// Serial and parallel ports are told where to look in the Device Manager; the other device kinds,
// the USB ones, get a general not-found sentence.
std::string noSuchDevice(const HintFacts& f) {
    switch (f.port.kind) {
    case PortKind::Serial:
        return "there is no serial port " + f.port.target +
               " on this computer; check its number in the Device Manager under Ports (COM & LPT) - a USB serial "
               "adapter gets a new number in another socket";
    case PortKind::Parallel:
        return "there is no parallel port " + f.port.target +
               " on this computer; check its name in the Device Manager under Ports (COM & LPT)";
    default:
        return std::string("the ") + f.port.label + " " + f.port.target +
               " was not found; check that the printer is connected and switched on, and the port name";
    }
}

std::string openedElsewhere(const HintFacts& f) {
    return f.port.target +
           " is open in another program that does not use Wirelane, or already on this thread; close that program "
           "(a terminal, a scale or customer-display driver) and try again";
}

// Reached for an open that left last error 0 on a print queue, a vendor USB port or a port
// library.
std::string notFoundWithoutError(const HintFacts& f) {
    switch (f.port.kind) {
    case PortKind::UsbQueue:
        return "there is no print queue \"" + f.port.target +
               "\", or it is not on a USB port; check the queue's name and, on its Ports tab, that its port is "
               "USB001 or the like";
    case PortKind::UsbVendor:
        return "\"" + f.port.name +
               "\" is no vendor USB name: USBVEN: alone, USBVEN:COMn, USBVEN: and the printer's 8-character "
               "serial number, or USBVEN:KELO_NONSPOOLED_COMn";
    case PortKind::External:
        // A library that is registered was found: its load or its own open failed.
        if (!f.library.empty())
            return "the port library registered for the prefix \"" + f.port.prefix + "\" (" + f.library +
                   ") did not open \"" + f.port.target +
                   "\": it could not be loaded, lacks an export, or its own open failed; check what that library "
                   "needs in --settings (the trace plug-in: a trace file it can append to, before the |) and the port "
                   "after the prefix";
        // An empty library path means the prefix had no registration, so the hint names the
        // registry key and the value to add.
        return "no port library is registered for the prefix \"" + f.port.prefix +
               "\", or it could not be loaded; register it under HKLM\\SOFTWARE\\KeloVantrix\\Wirelane (value " +
               f.port.prefix + ", the library's path) or check the name's spelling";
    default:
        return std::string("the ") + f.port.label + " " + f.port.target +
               " could not be opened; check the port name and the settings";
    }
}

std::string networkUnreachable(const HintFacts& f) {
    return "this computer has no way to " + f.port.target +
           " on the network; check its network connection and that the printer's address is on the same network";
}

// A network port is reminded that the next call connects again, a serial port is given the line
// settings in use, and other kinds get a general sentence.
std::string statusNotAnswered(const HintFacts& f) {
    switch (f.port.kind) {
    case PortKind::Network:
        return "the printer at " + f.port.target + " did not send its status within " + ms(f) +
               "; check that it is switched on and its network cable, or try a longer --timeout (the next call "
               "connects again)";
    case PortKind::Serial:
        return "the printer on " + f.port.target + " did not answer the status request within " + ms(f) +
               "; check that it is switched on, its cable, and that it is set to " +
               describeSettings(f.port, f.settings) + " (its self-test page shows its settings)";
    default:
        return "the printer on " + f.port.name +
               " did not report its status; check that it is switched on and connected";
    }
}

// A vendor USB open only takes the lock; every later call looks for the device.
std::string noVendorDevice(const HintFacts& f) {
    return "no device: no vendor USB printer is attached as " + f.port.name +
           "; check its USB cable, that it is switched on, and that the vendor's driver shows it as a COM port in the "
           "Device Manager (USBVEN: alone finds the first one registered)";
}

// For a network port the connection broke; for other kinds the port itself may have gone.
std::string writeFailed(const HintFacts& f) {
    if (f.port.kind == PortKind::Network)
        return "the connection to the printer at " + f.port.target +
               " broke while sending; check the printer and the network, then send again (the next call connects "
               "again)";
    return "sending to " + f.port.name +
           " failed; check the cable and that the port is still there (an unplugged USB adapter?), then send again";
}

std::string readFailed(const HintFacts& f) {
    if (f.port.kind == PortKind::Network)
        return "nothing came from the printer at " + f.port.target + " within " + ms(f) +
               "; a printer sends only what it was asked for (a status request) or its in-band status";
    return "reading from " + f.port.name + " failed; check the cable and that the port is still there";
}

std::string noNetworkReset(const HintFacts&) {
    return "network printers have no reset over the connection; switch the printer off and on to reset it";
}

std::string resetFailed(const HintFacts& f) {
    return "the port could not reset the printer on " + f.port.name + "; switch the printer off and on";
}

// After the end the job may have printed; after the begin nothing of it was sent.
std::string againAfter(const HintFacts& f) {
    return f.call == "EndCheckedBlockEx" ? "check whether the job already printed before you print it again"
                                         : "nothing of the job was sent, so print it again";
}

// Reached through the table only for a checked-block call that was not silent; hintFor sends a
// silent one to completionNotAnswered first.
std::string protocolBroken(const HintFacts& f) {
    return "the printer answered the completion check with a value it must not give; another program may be "
           "talking to it on the same line, or it is not a printer of this family; " +
           againAfter(f) + ", and if it stays, check the printer's model";
}

std::string completionNotAnswered(const HintFacts& f) {
    return "the printer on " + f.port.name + " answered neither the completion check nor a status request within " +
           ms(f) + "; check that it is switched on and its cable or network; " + againAfter(f);
}

std::string socketsMissing(const HintFacts&) {
    return "Windows Sockets 2.2 is not available to this program; check the computer's network set-up";
}

// The failing call's own name goes into the text, so the socket, sendto and select rows can share
// this function.
std::string socketFailed(const HintFacts& f) {
    return "the network cannot be used from this program (" + f.call +
           " failed); check the computer's network connection";
}

std::string tooLong(const HintFacts&) {
    return "the port name is too long for the port lock (at most 228 characters count); check the port name";
}

std::string outOfMemory(const HintFacts&) { return "the computer ran out of memory; close other programs"; }

std::string openFailed(const HintFacts& f) {
    return std::string("the ") + f.port.label + " " + f.port.target +
           " could not be opened; check the port name, the settings and that the printer is connected and on";
}

// A row of kHints; call, kinds and lastError must all fit the facts before hint is used.
struct HintRow {
    const char* call; // null: any call
    unsigned kinds;
    DWORD lastError;
    std::string (*hint)(const HintFacts&);
};

// The first row that fits decides. docs/cli.md shows the same table.
const HintRow kHints[] = {
    {"OpenPortW", kAnyKind, ERROR_ALREADY_EXISTS, heldElsewhere},
    {"OpenPortW", kAnyKind, ERROR_FILENAME_EXCED_RANGE, tooLong},
    {"OpenPortW", kAnyKind, ERROR_NOT_ENOUGH_MEMORY, outOfMemory},
    {"OpenPortW", kSerial, ERROR_INVALID_PARAMETER, serialSettings},
    {"OpenPortW", kAnyKind, ERROR_CALL_NOT_IMPLEMENTED, notBuilt},
    {"OpenPortW", kDevices, ERROR_FILE_NOT_FOUND, noSuchDevice},
    {"OpenPortW", kDevices, ERROR_PATH_NOT_FOUND, noSuchDevice},
    {"OpenPortW", kDevices, ERROR_ACCESS_DENIED, openedElsewhere},
    {"OpenPortW", kDevices, ERROR_SHARING_VIOLATION, openedElsewhere},
    {"OpenPortW", kNetwork, WSAEWOULDBLOCK, noPrinterAtAddress},
    {"OpenPortW", kNetwork, WSAETIMEDOUT, noPrinterAtAddress},
    {"OpenPortW", kNetwork, WSAECONNREFUSED, noPrinterAtAddress},
    // Seen under Wine: an open without settings that found nobody leaves 0.
    {"OpenPortW", kNetwork, 0, noPrinterAtAddress},
    {"OpenPortW", kNetwork, WSAENETUNREACH, networkUnreachable},
    {"OpenPortW", kNetwork, WSAEHOSTUNREACH, networkUnreachable},
    {"OpenPortW", kNetwork, WSAEADDRNOTAVAIL, networkUnreachable},
    {"OpenPortW", kUsbQueue | kUsbVendor | kExternal, 0, notFoundWithoutError},
    {"OpenPortW", kAnyKind, kAnyError, openFailed},
    {nullptr, kUsbVendor, ERROR_FILE_NOT_FOUND, noVendorDevice},
    {nullptr, kUsbVendor, ERROR_PATH_NOT_FOUND, noVendorDevice},
    {"GetParsedStatusEx", kAnyKind, kAnyError, statusNotAnswered},
    {"GetOnlineStatus", kAnyKind, kAnyError, statusNotAnswered},
    {"WritePort", kAnyKind, kAnyError, writeFailed},
    {"ReadPort", kAnyKind, kAnyError, readFailed},
    {"ResetDevice", kNetwork, kAnyError, noNetworkReset},
    {"ResetDevice", kAnyKind, kAnyError, resetFailed},
    {"BeginCheckedBlockEx", kAnyKind, kAnyError, protocolBroken},
    {"EndCheckedBlockEx", kAnyKind, kAnyError, protocolBroken},
    {"WSAStartup", kAnyKind, kAnyError, socketsMissing},
    {"socket", kAnyKind, kAnyError, socketFailed},
    {"sendto", kAnyKind, kAnyError, socketFailed},
    {"select", kAnyKind, kAnyError, socketFailed},
};

// A row's error fits when it is the wildcard or equals the last error exactly; 0 is matched as a
// value of its own, as the network and no-error open rows need.
bool errorFits(DWORD wanted, DWORD lastError) { return wanted == kAnyError || wanted == lastError; }

} // namespace

std::string hintFor(const HintFacts& facts) {
    // What the name shows by itself comes before any last error: a host name
    // fails with 0.
    if (facts.call == "OpenPortW") {
        // Both come from the port's facts alone. A problem with a suggestion becomes "problem; did
        // you mean suggestion?", and a problem without one gets advice for its kind.
        const std::string problem = portNameProblem(facts.port);
        const std::string suggestion = portNameSuggestion(facts.port);
        if (!problem.empty() && !suggestion.empty())
            return problem + "; did you mean " + suggestion + "?";
        if (!problem.empty())
            return problem + (facts.port.kind == PortKind::Network
                                  ? "; give the printer's IPv4 address, such as TCP:192.168.1.50 (its network "
                                    "configuration page shows it)"
                                  : "; check the port name");
    }
    // A checked block that failed on a printer that answers nothing.
    if (facts.silent && (facts.call == "BeginCheckedBlockEx" || facts.call == "EndCheckedBlockEx"))
        return completionNotAnswered(facts);
    // The same bit that KindMask gives this kind, so a row's kinds mask either holds it or the row
    // is skipped.
    const unsigned kind = 1u << static_cast<unsigned>(facts.port.kind);
    // Rows are tried in table order, so specific rows must stay above the catch-alls. The
    // OpenPortW row with kAnyError catches every open not taken by an earlier row, so the rows
    // with a null call are reached only by other calls: GetParsedStatusEx on a vendor USB port
    // with ERROR_FILE_NOT_FOUND gets noVendorDevice before statusNotAnswered. Likewise, the
    // network ResetDevice row stops above the general reset row.
    for (const HintRow& row : kHints) {
        if (row.call != nullptr && facts.call != row.call)
            continue;
        // For example, a serial open with ERROR_INVALID_PARAMETER and no name problem: the first
        // three rows differ by error, and the fourth fits both kind and error, so serialSettings
        // is returned.
        if ((row.kinds & kind) == 0 || !errorFits(row.lastError, facts.lastError))
            continue;
        return row.hint(facts);
    }
    // When no row fits, such as for a call the table does not name, the result is the empty
    // string.
    return std::string();
}

/*
 * Classifies a port name by the library's own port-name rules and derives what the command reports
 * about it: its kind and label, the target after the prefix, and the lock name or a note on how
 * the port is locked. portFacts does the classifying, and portNameSuggestion, portNameProblem and
 * describePort read the PortFacts it returns. The other functions look up the port library
 * registered for a prefix, build a lock object name and test for a numeric IPv4 address.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "port_kind.h"

#include "text.h"

#include "port/ascii_case.h"
#include "port/port_names.h"

#include <cstddef>
#include <cstdio>

namespace {

// The library's own port-name rules decide; the command only names what they pick.
PortKind kindOf(const PortNameRule& rule) {
    // USB printer-class rules split in two: one that locks by queue port name means a port behind
    // a print queue. Any port type not listed counts as an external port of a port library.
    switch (rule.portType) {
    case PortTypeSerial:
        return PortKind::Serial;
    case PortTypeParallel:
        return PortKind::Parallel;
    case PortTypeUsbPrinterClass:
        return rule.lock == LockRule::QueuePortName ? PortKind::UsbQueue : PortKind::UsbPrinterClass;
    case PortTypeUsbVendor:
        return PortKind::UsbVendor;
    case PortTypeTcp:
        return PortKind::Network;
    default:
        return PortKind::External;
    }
}

// External and any value outside the enum share the fallback after the switch.
const char* labelOf(PortKind kind) {
    switch (kind) {
    case PortKind::UsbQueue:
        return "USB printer behind a print queue";
    case PortKind::UsbVendor:
        return "vendor USB printer";
    case PortKind::UsbPrinterClass:
        return "USB printer-class port";
    case PortKind::Serial:
        return "serial port";
    case PortKind::Parallel:
        return "parallel port";
    case PortKind::Network:
        return "network printer";
    case PortKind::External:
        break;
    }
    return "port of a port library";
}

std::string upperCased(std::string text) {
    for (char& c : text)
        c = asciiUpper(c);
    return text;
}

// One char per WCHAR by plain conversion, up to the terminating zero.
std::string narrow(const WCHAR* text) {
    std::string out;
    for (; *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

} // namespace

PortFacts portFacts(const std::string& name) {
    PortFacts facts;
    facts.name = name;
    // Byte for byte: the rules' prefixes are ASCII, which no other byte matches.
    std::basic_string<WCHAR> wideName;
    for (char c : name)
        wideName += static_cast<WCHAR>(static_cast<unsigned char>(c));
    // The rule picked here decides the kind, the prefix length and the lock.
    const PortNameRule& rule = choosePortNameRule(wideName.c_str());
    // Qualified with :: because the local variable of the same name hides the function.
    const size_t prefixLength = static_cast<size_t>(::prefixLength(rule));
    facts.kind = kindOf(rule);
    facts.label = labelOf(facts.kind);
    // A name shorter than the prefix leaves target empty instead of letting substr throw.
    facts.target = prefixLength <= name.size() ? name.substr(prefixLength) : std::string();
    switch (rule.lock) {
    // For example "com1" gives target "com1" and lock name "COM1"; AfterPrefix upper-cases only
    // what follows the prefix.
    case LockRule::WholeName:
        facts.target = name;
        facts.lockName = upperCased(name);
        break;
    case LockRule::AfterPrefix:
        facts.lockName = upperCased(facts.target);
        break;
    // These rules leave lockName empty, and lockNote says where the lock comes from instead.
    case LockRule::QueuePortName:
        facts.lockNote = "the USB port the print queue is on (USB001, ...)";
        break;
    case LockRule::None:
        facts.lockNote = facts.kind == PortKind::External ? "none: a port library keeps its ports apart itself"
                                                          : "the COM port the transport finds for the printer";
        break;
    }
    // External names split at the first colon: "ABC:port:1" gives prefix "ABC" and target
    // "port:1"; with no colon the prefix is empty and the whole name is the target.
    if (facts.kind == PortKind::External) {
        const size_t colon = name.find(':');
        facts.prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
        facts.target = colon == std::string::npos ? name : name.substr(colon + 1);
    }
    return facts;
}

std::string registeredPortLibrary(const std::string& prefix) {
    WideString name;
    if (prefix.empty() || !argumentToWide(prefix, name))
        return std::string();
    HKEY key = nullptr;
    // Any failure on the way, from an empty prefix to a missing key or value, gives an empty
    // string.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KeloVantrix\\Wirelane"), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    WCHAR path[260] = {};
    // path starts zeroed and the query may fill all but its last WCHAR, so the string read always
    // ends in a zero even when the stored value has none; a value longer than 259 characters fails
    // the query and gives an empty string.
    DWORD size = sizeof path - sizeof(WCHAR); // keeps a terminating zero
    const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return std::string();
    return toUtf8(path, std::char_traits<WCHAR>::length(path));
}

// Puts the library's lock object name prefix before the lock name part.
std::string portLockObjectName(const std::string& lockName) { return narrow(kPortLockNamePrefix) + lockName; }

bool isNumericIpv4(const std::string& text) {
    // The library's own test, so both agree on every address.
    in_addr address{};
    return text.find('\0') == std::string::npos && inet_pton(AF_INET, text.c_str(), &address) == 1;
}

namespace {

// "USB" and digits: the name the library opens for that port number
// ("USB%03d" of 1 to 65535); empty for any other form.
std::string canonicalUsbName(const std::string& name) {
    // Four to thirteen characters: three leading characters, which are not checked here, and one
    // to ten digits. "USB1" gives "USB001" and "usb0042" gives "USB042", while "USB0" and "USB1A"
    // give an empty string.
    if (name.size() < 4 || name.size() > 13)
        return std::string();
    unsigned long number = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return std::string();
        number = number * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    if (number == 0 || number > 65535)
        return std::string();
    char text[16];
    std::snprintf(text, sizeof text, "USB%03lu", number);
    return text;
}

} // namespace

std::string portNameSuggestion(const PortFacts& port) {
    if (port.kind == PortKind::External && port.name.find(':') == std::string::npos && isNumericIpv4(port.name))
        return "TCP:" + port.name;
    if (port.kind == PortKind::UsbPrinterClass) {
        std::string canonical = canonicalUsbName(port.name);
        // Case alone does not count: "usb001" upper-cases to the canonical "USB001", so nothing is
        // suggested, while "USB1" gets "USB001".
        if (!canonical.empty() && upperCased(port.name) != canonical)
            return canonical;
    }
    return std::string();
}

// Checks run in order and the first match is returned; an empty result means no problem was found.
std::string portNameProblem(const PortFacts& port) {
    if (port.name.empty())
        return "the port name is empty";
    if (port.kind == PortKind::UsbPrinterClass && !portNameSuggestion(port).empty())
        return "\"" + port.name + "\" is not how a USB port is named: USB and at least three digits, without more " +
               "leading zeros";
    if (port.kind == PortKind::Network && !isNumericIpv4(port.target))
        return "network ports take a numeric IPv4 address, and \"" + port.target + "\" is not one";
    // A bare name with no colon, or one with nothing before or after its colon, is no port of any
    // kind.
    if (port.kind == PortKind::External && (port.prefix.empty() || port.target.empty()))
        return "\"" + port.name + "\" is no kind of port: not COMn, LPTn, USBnnn, USBPRN:queue, USBVEN:name, " +
               "TCP:address, nor PREFIX:port of a port library";
    return std::string();
}

std::string describePort(const PortFacts& port) {
    switch (port.kind) {
    case PortKind::Network:
        return "network printer at " + port.target + " (data on TCP 9100)";
    case PortKind::UsbQueue:
        return "USB printer behind the print queue \"" + port.target + "\"";
    case PortKind::UsbVendor:
        return "vendor USB printer \"" + port.target + "\"";
    case PortKind::External:
        return "port \"" + port.target + "\" of the port library registered for the prefix \"" + port.prefix + "\"";
    default:
        // Kinds without their own wording get the label followed by the target.
        return std::string(port.label) + " " + port.target;
    }
}

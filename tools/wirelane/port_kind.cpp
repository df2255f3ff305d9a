#include <winsock2.h>
#include <ws2tcpip.h>

#include "port_kind.h"

#include <cstddef>

namespace {

enum class Lock { WholeName, AfterPrefix, QueuePort, Transport, None };

// In the order the library tests the names; the first match decides. A
// transport that changes what it locks changes its row.
struct KindRule {
    const char* prefix; // null: every other name
    PortKind kind;
    const char* label;
    Lock lock;
};

const KindRule kRules[] = {
    {"USBPRN:", PortKind::UsbQueue, "USB printer behind a print queue", Lock::QueuePort},
    {"USBVEN:KELO_NONSPOOLED_", PortKind::UsbVendor, "vendor USB printer", Lock::Transport},
    {"USBVEN:", PortKind::UsbVendor, "vendor USB printer", Lock::Transport},
    {"USB", PortKind::UsbPrinter, "USB printer-class port", Lock::WholeName},
    {"COM", PortKind::Serial, "serial port", Lock::WholeName},
    {"SERIAL:KELO_NONSPOOLED_", PortKind::Serial, "serial port", Lock::AfterPrefix},
    {"LPT", PortKind::Parallel, "parallel port", Lock::WholeName},
    {"PARALLEL:KELO_NONSPOOLED_", PortKind::Parallel, "parallel port", Lock::AfterPrefix},
    {"TCP:", PortKind::Network, "network printer", Lock::AfterPrefix},
    {nullptr, PortKind::External, "port of a port library", Lock::None},
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool hasPrefix(const std::string& name, const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != 0; ++i)
        if (i >= name.size() || upper(name[i]) != prefix[i])
            return false;
    return true;
}

std::string upperCased(std::string text) {
    for (char& c : text)
        c = upper(c);
    return text;
}

} // namespace

PortFacts portFacts(const std::string& name) {
    PortFacts facts;
    facts.name = name;
    for (const KindRule& rule : kRules) {
        if (rule.prefix != nullptr && !hasPrefix(name, rule.prefix))
            continue;
        const size_t prefixLength = rule.prefix == nullptr ? 0 : std::string(rule.prefix).size();
        facts.kind = rule.kind;
        facts.label = rule.label;
        facts.target = name.substr(prefixLength);
        switch (rule.lock) {
        case Lock::WholeName:
            facts.target = name;
            facts.lockName = upperCased(name);
            break;
        case Lock::AfterPrefix:
            facts.lockName = upperCased(facts.target);
            break;
        case Lock::QueuePort:
            facts.lockNote = "the USB port the print queue is on (USB001, ...)";
            break;
        case Lock::Transport:
            facts.lockNote = "the COM port the transport finds for the printer";
            break;
        case Lock::None:
            facts.lockNote = "none: a port library keeps its ports apart itself";
            break;
        }
        if (rule.kind == PortKind::External) {
            const size_t colon = name.find(':');
            facts.prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
            facts.target = colon == std::string::npos ? name : name.substr(colon + 1);
        }
        break;
    }
    return facts;
}

std::string portLockObjectName(const std::string& lockName) { return "Global\\KeloVantrix.Wirelane.dll." + lockName; }

bool isNumericIpv4(const std::string& text) {
    // The library's own test, so both agree on every address.
    in_addr address{};
    return text.find('\0') == std::string::npos && inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::string portNameProblem(const PortFacts& port) {
    if (port.name.empty())
        return "the port name is empty";
    if (port.kind == PortKind::Network && !isNumericIpv4(port.target))
        return "network ports take a numeric IPv4 address, and \"" + port.target + "\" is not one";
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
        return std::string(port.label) + " " + port.target;
    }
}

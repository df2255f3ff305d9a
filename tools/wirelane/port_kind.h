// What a port name says before anything is opened: which kind of port it is,
// what the library locks for it, and what the rest of the name points at.
// The rules are the library's own table (wirelane/port/port_names.h).
#pragma once

#include <string>

enum class PortKind { UsbQueue, UsbVendor, UsbPrinterClass, Serial, Parallel, Network, External };

struct PortFacts {
    std::string name;
    PortKind kind = PortKind::External;
    const char* label = "";    // "serial port", "network printer", ...
    std::string target;        // the device, address, queue or external port the name points at
    std::string lockName;      // the upper-cased name the lock is taken on; empty: none here
    const char* lockNote = ""; // where the lock is not named by the port name alone
    std::string prefix;        // external ports: the part before the colon
};

PortFacts portFacts(const std::string& name);

// The mutex name of the port lock for `lockName`.
std::string portLockObjectName(const std::string& lockName);

// A fault the name shows by itself (a host name where an IPv4 address
// belongs, no PREFIX:PORT form), as a sentence; empty when none.
std::string portNameProblem(const PortFacts& port);

// The port the user most likely meant by a name the library refuses by its
// form alone ("TCP:127.0.0.2" for "127.0.0.2", "USB001" for "USB1"); empty
// when none.
std::string portNameSuggestion(const PortFacts& port);

// The library path registered for an external port's prefix (the key the
// library reads, HKLM\SOFTWARE\KeloVantrix\Wirelane), as UTF-8; empty when
// none is registered.
std::string registeredPortLibrary(const std::string& prefix);

// True for an address the network transport takes: dotted-decimal IPv4.
bool isNumericIpv4(const std::string& text);

// "serial port COM1", "network printer at 192.168.1.50 (data on TCP 9100)", ...
std::string describePort(const PortFacts& port);

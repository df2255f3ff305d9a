// The ports this machine has, found the way the transports find them: the
// serial and parallel ports the system lists, the USB printer-class ports by
// the "Port Number" of their device interfaces, the print queues and their
// ports, the vendor's USB printers under SERIALCOMM, and the prefixes of the
// registered port libraries.
#pragma once

#include <string>
#include <vector>

struct MachinePort {
    std::string name;     // COM3, LPT1, USB001, USBVEN:SERIAL01
    std::string kind;     // "serial", "parallel", "usbPrinterClass", "usbVendor"
    std::string lockName; // what its lock is taken on (the COM port of a vendor-USB printer)
    std::string detail;   // the vendor-USB printer's COM port, ...
};

struct MachineQueue {
    std::string queue;
    std::string port;
};

struct PortLibrary {
    std::string prefix;
    std::string library;
};

struct MachinePorts {
    std::vector<MachinePort> ports;
    std::vector<MachineQueue> usbQueues; // queues on USB ports only
    std::vector<PortLibrary> libraries;
};

MachinePorts findMachinePorts();

// The upper-cased USB port a print queue is on; empty when there is no such
// queue or it is on another port.
std::string usbQueuePort(const std::string& queue);

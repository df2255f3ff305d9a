// One emulated printer of the command: its model and the links it hangs on.
#pragma once

#include <memory>
#include <string>

#include "printersim/net_server.h"
#include "printersim/parallel_socket_link.h"
#include "printersim/printer_model.h"
#include "printersim/pty_link.h"
#include "vendor_registry_file.h"

namespace printersim {

struct SimPrinter {
    std::string name;
    // Declared first so that the links, which use it, go first.
    std::unique_ptr<PrinterModel> model;
    std::unique_ptr<NetServer> net;
    std::unique_ptr<PtyLink> pty;
    // A device of another program's simulated machine: "usb", "lpt", "com"
    // or "usbven" in socketKind.
    std::unique_ptr<ParallelSocketLink> socketLink;
    std::string socketKind;
    OwnedFile registryFile;            // vendor USB: the printer listed under SERIALCOMM
    std::string comPort, serialNumber; // ... as the registry file lists it

    // "p1 net 127.0.0.2 data 9100 status 9101 probe 22222 mode inband" or
    // "p2 pty /dev/pts/4 link /tmp/com5" or "p3 usb socket /tmp/usb.sock" or
    // "p4 usbven socket /tmp/v.sock registry /tmp/v.reg port COM5 serial PSIM0001".
    std::string describe() const;
};

} // namespace printersim

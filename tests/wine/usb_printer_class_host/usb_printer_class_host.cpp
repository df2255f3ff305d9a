// A USB printer for programs under Wine: registers a printer-class device
// interface with the given "Port Number", links its device path to a named
// pipe and serves the pipe as the printer, relaying to a printersim network
// printer. Wine has no USB printer, and a pipe answers everything the
// transport does but the driver's own requests.
//
//   usb_printer_class_host PORT_NUMBER ADDRESS:PORT READY_EVENT STOP_EVENT [PARENT_PID]
//
// Sets the named event READY_EVENT once a program can open the interface,
// and ends (removing the interface again) when STOP_EVENT is set, when the
// process PARENT_PID ends, or when printersim closes the connection.
// Exit codes: 0 stopped, 1 the printer went away, 2 could not start.
// The sockets header must come before windows.h.
#include <winsock2.h>

#include "device_interface.h"
#include "nt_link.h"
#include "pipe_device.h"
#include "printer_link.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

struct Handle {
    HANDLE handle;
    ~Handle() {
        if (handle)
            CloseHandle(handle);
    }
};

std::wstring widen(const char* text) {
    std::wstring result;
    for (; *text; ++text)
        result.push_back(static_cast<WCHAR>(static_cast<unsigned char>(*text)));
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: usb_printer_class_host PORT_NUMBER ADDRESS:PORT READY_EVENT STOP_EVENT [PARENT_PID]\n");
        return 2;
    }
    const DWORD portNumber = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    try {
        Handle stop{CreateEventW(nullptr, TRUE, FALSE, widen(argv[4]).c_str())};
        Handle ready{CreateEventW(nullptr, TRUE, FALSE, widen(argv[3]).c_str())};
        Handle parent{argc == 6 ? OpenProcess(SYNCHRONIZE, FALSE, std::strtoul(argv[5], nullptr, 10)) : nullptr};
        if (!stop.handle || !ready.handle || (argc == 6 && !parent.handle)) {
            std::fprintf(stderr, "usb_printer_class_host: events or parent: error %lu\n", GetLastError());
            return 2;
        }
        usb_printer_class_host::PrinterLink printer(argv[2]);
        const std::wstring pipeName = TEXT("wirelane-usb-printer-class-") + std::to_wstring(portNumber) + TEXT("-") +
                                      std::to_wstring(GetCurrentProcessId());
        usb_printer_class_host::PipeDevice device(TEXT("\\\\.\\pipe\\") + pipeName, printer);
        usb_printer_class_host::PrinterInterface printerInterface(portNumber);
        usb_printer_class_host::NtLink link(usb_printer_class_host::ntNameOfDevicePath(printerInterface.devicePath()),
                                            TEXT("\\Device\\NamedPipe\\") + pipeName);
        std::printf("usb_printer_class_host: port number %lu at %ls\n", portNumber,
                    printerInterface.devicePath().c_str());
        std::fflush(stdout);
        SetEvent(ready.handle);
        std::vector<HANDLE> stops{stop.handle};
        if (parent.handle)
            stops.push_back(parent.handle);
        return device.serve(stops) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "usb_printer_class_host: %s\n", e.what());
        return 2;
    }
}

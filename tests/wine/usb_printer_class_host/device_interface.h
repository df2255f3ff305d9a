// A USB printer-class device interface made through SetupDi, as the printer
// class driver would register one for an attached printer: a root-enumerated
// device of our own with a GUID_DEVINTERFACE_USBPRINT interface whose
// registry key carries "Port Number". The device is removed again on
// destruction, so the prefix keeps no interface of a host that has ended.
#pragma once

#include <windows.h>

#include <setupapi.h>

#include <string>

namespace usb_printer_class_host {

class PrinterInterface {
  public:
    // Removes what an earlier host left behind (one that was killed) first.
    // Throws std::runtime_error naming the failing call.
    explicit PrinterInterface(DWORD portNumber);
    ~PrinterInterface();
    PrinterInterface(const PrinterInterface&) = delete;
    PrinterInterface& operator=(const PrinterInterface&) = delete;

    // The interface's device path, "\\?\root#...#{28d78fad-...}".
    const std::wstring& devicePath() const { return devicePath_; }

  private:
    HDEVINFO set_ = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA device_{};
    std::wstring devicePath_;
};

// Devices of our enumerator with this port number that an earlier host
// left registered.
void removeLeftoverPrinters(DWORD portNumber);

} // namespace usb_printer_class_host

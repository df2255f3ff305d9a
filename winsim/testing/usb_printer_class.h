// The test panel of USB printer-class devices.
#pragma once

#include "device_line.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace winsim::testing {

// The far end of a USB printer-class device (the printer). Called from the
// thread of the host's call (or of UsbPrinterClassLine::resume) that caused it,
// without winsim's locks held, one call at a time.
class UsbPrinterClassPeer : public DevicePeer {
  public:
    // Bytes the host wrote, in order. Returns how many the printer took now;
    // the rest of the transfer stalls (stays pending) until
    // UsbPrinterClassLine::resume offers it again, or the host cancels it.
    virtual std::size_t received(const std::uint8_t* data, std::size_t size) = 0;
    // The port status byte IOCTL_USBPRINT_GET_LPT_STATUS reports (bit 3 no
    // error, bit 4 selected, bit 5 paper empty).
    virtual std::uint8_t portStatus() = 0;
    // IOCTL_USBPRINT_SOFT_RESET reached the printer.
    virtual void softReset() {}
};

// A USB printer-class device as its far end and a test see it. What it is
// sent is one packet for the host's reads: a read takes at most one packet
// (what does not fit its buffer stays for the next). The device keeps them
// until read, also while no handle is open (the printer holds its reply until
// asked); a soft reset and an unplug drop them. It counts as open while a
// handle of this process is open on it.
class UsbPrinterClassLine : public DeviceLine {
  public:
    // Offers the stalled rest of pending writes to the peer again.
    virtual void resume() = 0;
    // Each write request ends, successfully, once the printer took this many
    // of its bytes, as a driver may end a transfer short; the host writes the
    // rest with a request of its own. 0 (the default): only all of it ends one.
    virtual void endWritesAfter(std::size_t bytes) = 0;
    // While held, driver requests stay pending until cancelled.
    virtual void holdRequests(bool held) = 0;
    // Another program holds the device open without sharing (as the
    // spooler does while it prints): every open fails with
    // ERROR_SHARING_VIOLATION.
    virtual void holdOpen(bool held) = 0;
    // While refused, CancelIo on the device's handles fails with
    // ERROR_NOT_FOUND and ends nothing, and closing a handle leaves its
    // requests pending (a driver ending them in its own time): each still
    // ends as the device completes it, at an unplug, or with
    // ERROR_OPERATION_ABORTED when the refusal is lifted.
    virtual void refuseCancel(bool refused) = 0;
    // Requests started and not yet ended, of any handle.
    virtual unsigned pendingRequests() const = 0;
    // The names under which the system knows the device: the printer-class
    // node's instance id (a queue's "PnPData"/"DeviceInstanceId"), the
    // interface's device path, and the registry key (under
    // HKEY_LOCAL_MACHINE) that holds its "Port Number".
    virtual std::u16string printerInstanceId() const = 0;
    virtual std::u16string devicePath() const = 0;
    virtual std::u16string interfaceKeyPath() const = 0;
    // Requests ended by CancelIo; soft resets and port status requests
    // answered.
    virtual unsigned cancelledRequests() const = 0;
    virtual unsigned softResets() const = 0;
    virtual unsigned statusRequests() const = 0;
};

// Plugs in a USB printer whose printer-class interface has "Port Number"
// `portNumber`; `serial` tells devices apart (and names them: its USB node
// "USB\VID_0FE6&PID_0811\<serial>" under the root, the printer-class node
// beneath it, the USB node's "SymbolicName"). A device with that serial
// already there is unplugged first, so this also plugs a printer in again.
// The peer may be null (a printer that takes nothing).
std::shared_ptr<UsbPrinterClassLine> addUsbPrinterClassDevice(std::uint32_t portNumber, const std::u16string& serial,
                                                              std::shared_ptr<UsbPrinterClassPeer> peer);
// Unplugs it: the interface and the nodes stay known (SetupDi lists
// interfaces of absent devices), opens fail with ERROR_FILE_NOT_FOUND, calls
// on handles still open and requests pending fail with
// ERROR_DEVICE_NOT_CONNECTED. When it returns, the peer is called no more.
void removeUsbPrinterClassDevice(const std::u16string& serial);

} // namespace winsim::testing

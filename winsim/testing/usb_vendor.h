// The test panel of printers on the vendor's USB driver, which shows each as
// a COM port (listed under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM)
// with two driver requests of its own.
#pragma once

#include "device_line.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace winsim::testing {

// The far end of such a printer. Called from the thread of the host's call
// that caused it, without winsim's locks held.
class UsbVendorPeer : public DevicePeer {
  public:
    // Bytes the host wrote, in order.
    virtual void received(const std::uint8_t* data, std::size_t size) = 0;
    // The byte the status request reports: 0x08 no error, 0x10 selected,
    // 0x20 paper empty.
    virtual std::uint8_t statusByte() = 0;
    // The reset request.
    virtual void reset() {}
};

// The vendor driver's requests: one status byte out; no buffers.
constexpr DWORD kUsbVendorStatusRequest = 0x22000C;
constexpr DWORD kUsbVendorResetRequest = 0x220014;

// A vendor-USB COM device as its far end and a test see it. What it is sent
// is for the host's reads; it is dropped while no handle is open and after an
// unplug. Its time-outs are what SetCommTimeouts set last.
class UsbVendorLine : public DriverPortLine, public WriteFaults {
  public:
    // Status and reset requests answered.
    virtual unsigned statusRequests() const = 0;
    virtual unsigned resetRequests() const = 0;
};

// Plugs a vendor-USB printer in: the COM device `comName` ("COM5" opens as
// \\.\COM5, one open at a time) and, unless `instancePath` is empty, the
// SERIALCOMM value `instancePath` (such as \??\USB#VID_2F6B&PID_0002#SERIAL01#{...})
// with `comName` as its text, made last, as the driver lists a device it
// starts. The peer may be null (nothing answers; the status byte is 0).
std::shared_ptr<UsbVendorLine> addUsbVendorDevice(const std::u16string& comName, const std::u16string& instancePath,
                                                  std::shared_ptr<UsbVendorPeer> peer);

// Unplugs it: its SERIALCOMM values go, new opens fail with
// ERROR_FILE_NOT_FOUND, calls on handles still open fail with
// ERROR_BAD_COMMAND and calls waiting end with ERROR_OPERATION_ABORTED. When
// it returns, the peer is called no more.
void removeUsbVendorDevice(const std::u16string& comName);

} // namespace winsim::testing

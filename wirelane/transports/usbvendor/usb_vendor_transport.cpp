#include "usb_vendor_transport.h"

#include "usb_vendor_operations.h"

namespace {

PortHandle* openUsbVendor(LPCWSTR portName, LPCWSTR, PortHandle* handle, DWORD timeoutMs, DWORD* lockFailureCode) {
    return usbVendorOpen(portName, handle, timeoutMs, lockFailureCode);
}

} // namespace

const Transport usbVendorTransport = {
    PortTypeUsbVendor,
    openUsbVendor, // usbVendorOpen with the core's arguments; it locks the COM port it finds
    usbVendorClose,
    usbVendorRead,
    usbVendorWrite,
    usbVendorGetParsedStatus,
    usbVendorGetOnlineStatus,
    usbVendorBeginCheckedBlock,
    usbVendorEndCheckedBlock,
    usbVendorResetDevice, // the driver's reset request
};

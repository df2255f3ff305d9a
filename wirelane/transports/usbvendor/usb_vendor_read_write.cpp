// Reads and writes of the device file, and the driver's two requests.
#include "usb_vendor_context.h"

#include "usb_vendor_operations.h"

namespace {

// The device, found and opened if it was not; null when there is none.
HANDLE openedDevice(PortHandle* handle) {
    // usbVendorOpenDevice can return 1 with no printer present, so callers must still test the
    // returned handle against INVALID_HANDLE_VALUE.
    if (!usbVendorOpenDevice(handle))
        return INVALID_HANDLE_VALUE;
    return usbVendorContextOf(handle)->device;
}

// Sends a driver request that takes no input and fills at most outSize bytes of out; 0 means no
// device or a failed call, and a failure closes the device so the next operation opens it anew.
int request(PortHandle* handle, DWORD code, BYTE* out, DWORD outSize) {
    HANDLE device = openedDevice(handle);
    if (device == INVALID_HANDLE_VALUE)
        return 0;
    DWORD returned = 0;
    if (!DeviceIoControl(device, code, nullptr, 0, out, outSize, &returned, nullptr)) {
        usbVendorCloseDevice(usbVendorContextOf(handle));
        return 0;
    }
    return 1;
}

} // namespace

int usbVendorRead(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead) {
    *bytesRead = 0;
    HANDLE device = openedDevice(handle);
    if (device == INVALID_HANDLE_VALUE)
        return 0;
    DWORD received = 0;
    // The count is handed back even when the read fails, so the caller sees what arrived.
    const BOOL ok = ReadFile(device, buffer, bytesWanted, &received, nullptr);
    *bytesRead = received;
    if (!ok) {
        usbVendorCloseDevice(usbVendorContextOf(handle));
        return 0;
    }
    return 1;
}

int usbVendorWrite(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten) {
    *bytesWritten = 0;
    HANDLE device = openedDevice(handle);
    if (device == INVALID_HANDLE_VALUE)
        return 0;
    // A count above kUsbVendorWriteLimit sends only that many bytes; *bytesWritten tells the
    // caller how far it got, so longer data needs more calls.
    const uint32_t now = count < kUsbVendorWriteLimit ? count : kUsbVendorWriteLimit;
    DWORD sent = 0;
    const BOOL ok = WriteFile(device, bytes, now, &sent, nullptr);
    *bytesWritten = sent;
    if (!ok) {
        usbVendorCloseDevice(usbVendorContextOf(handle));
        return 0;
    }
    return 1;
}

int usbVendorGetOnlineStatus(PortHandle* handle, uint32_t* online) {
    BYTE status = 0;
    if (!request(handle, kUsbVendorStatusRequest, &status, 1))
        return 0;
    // Online needs both NoError and Selected set and PaperEmpty clear: a status with Selected set
    // but NoError clear gives 0.
    const bool ready = (status & (kUsbVendorNoError | kUsbVendorSelected)) == (kUsbVendorNoError | kUsbVendorSelected);
    *online = ready && (status & kUsbVendorPaperEmpty) == 0 ? 1 : 0;
    return 1;
}

int usbVendorResetDevice(PortHandle* handle) { return request(handle, kUsbVendorResetRequest, nullptr, 0); }

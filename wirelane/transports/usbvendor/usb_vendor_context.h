// The per-handle record of the vendor-USB transport and what its operations
// share.
#pragma once

#include "../../port/port_handle.h"
#include "../../port/port_lock.h"
#include "../../status/parsed_status.h"

#include <cstdint>

constexpr int kUsbVendorPortNameCapacity = 262; // 261 characters and the terminator
constexpr int kUsbVendorComNameCapacity = 261;  // a SERIALCOMM text: 520 bytes and the terminator

struct UsbVendorContext {
    WCHAR portName[kUsbVendorPortNameCapacity]; // the whole name given to the open
    uint32_t timeoutMs;                         // the open's time-out: the device's read and write time-outs
    HANDLE device;                              // the open COM device, or INVALID_HANDLE_VALUE
    KeptPortLock* lock;                         // the port lock of the device's COM name; null when none is held
    DWORD lockError;                            // why the port lock was not obtained
    WCHAR lockName[kUsbVendorComNameCapacity];  // the COM name `lock` is held for
};

inline UsbVendorContext* usbVendorContextOf(PortHandle* handle) {
    return static_cast<UsbVendorContext*>(handle->transportContext);
}

constexpr uint32_t kUsbVendorWriteLimit = 64;

// The driver's requests: the printer's status byte, and a reset.
constexpr DWORD kUsbVendorStatusRequest = 0x22000C;
constexpr DWORD kUsbVendorResetRequest = 0x220014;
constexpr BYTE kUsbVendorNoError = 0x08;
constexpr BYTE kUsbVendorSelected = 0x10;
constexpr BYTE kUsbVendorPaperEmpty = 0x20;

// After a failed read, write or request the device is closed; the next
// operation opens it again, so a printer plugged in again is found.
inline void usbVendorCloseDevice(UsbVendorContext* context) {
    if (context->device == INVALID_HANDLE_VALUE)
        return;
    const DWORD error = GetLastError();
    CloseHandle(context->device);
    SetLastError(error);
    context->device = INVALID_HANDLE_VALUE;
}

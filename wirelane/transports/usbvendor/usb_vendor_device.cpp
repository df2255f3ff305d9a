// Finding the printer's COM port by the port name, under its port lock, and
// opening its device file.
#include "usb_vendor_context.h"

#include "serialcomm_snapshot.h"
#include "usb_vendor_names.h"
#include "usb_vendor_operations.h"

#include "../../port/port_lock.h"
#include "../../port/port_name_prefix.h"
#include "../common/device_path.h"
#include "../common/reply_read.h"

namespace {

bool sameComName(LPCWSTR a, LPCWSTR b) { return hasPrefixIgnoringCase(a, b) && lstrlenW(a) == lstrlenW(b); }

// Takes the port lock of `comName` unless the handle holds it already; a
// lock of another COM name is given back first, so a handle holds one at most.
// Any operation may get here, on any thread, so the lock is a kept one: the
// close gives it back whichever thread took it.
bool lockComName(UsbVendorContext* context, LPCWSTR comName) {
    if (context->lock != nullptr) {
        if (sameComName(context->lockName, comName))
            return true;
        releaseKeptPortLock(context->lock);
    }
    if (!acquireKeptPortLock(comName, &context->lock, context->timeoutMs, &context->lockError))
        return false;
    lstrcpynW(context->lockName, comName, kUsbVendorComNameCapacity);
    return true;
}

// An open that fails leaves `device` closed; the caller decides about the lock.
void openComDevice(UsbVendorContext* context, LPCWSTR comName) {
    WCHAR path[kUsbVendorComNameCapacity + 4];
    if (!buildDevicePath(comName, TEXT(""), path, sizeof path / sizeof path[0]))
        return;
    context->device =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int openNamedDevice(UsbVendorContext* context, LPCWSTR comName) {
    if (!lockComName(context, comName))
        return 0;
    openComDevice(context, comName);
    return 1;
}

// The first of the vendor's devices whose file opens; a device that does not
// open keeps no lock.
int openFirstDevice(UsbVendorContext* context) {
    std::unique_ptr<SerialCommSnapshot> snapshot = readSerialCommSnapshot();
    if (!snapshot)
        return 0;
    WCHAR prefix[kUsbVendorIdPrefixLength + 1];
    usbVendorIdPrefix(prefix);
    for (int i = 0; i < snapshot->count; ++i) {
        const SerialCommValue& value = snapshot->values[i];
        if (!hasPrefixIgnoringCase(value.name, prefix))
            continue;
        if (!lockComName(context, value.comName))
            return 0;
        openComDevice(context, value.comName);
        if (context->device != INVALID_HANDLE_VALUE)
            return 1;
        releaseKeptPortLock(context->lock);
    }
    return 1;
}

// The first value registered for the serial number under any of the
// products; the search ends there whether its device opens or not.
int openDeviceBySerial(UsbVendorContext* context, LPCWSTR serialNumber) {
    WCHAR prefixes[kUsbVendorProductCount][kUsbVendorSerialPrefixLength + 1];
    for (int product = 0; product < kUsbVendorProductCount; ++product)
        usbVendorSerialPrefix(product, serialNumber, prefixes[product]);
    std::unique_ptr<SerialCommSnapshot> snapshot = readSerialCommSnapshot();
    if (!snapshot)
        return 0;
    for (int i = 0; i < snapshot->count; ++i) {
        const SerialCommValue& value = snapshot->values[i];
        for (const auto& prefix : prefixes) {
            if (hasPrefixIgnoringCase(value.name, prefix))
                return openNamedDevice(context, value.comName);
        }
    }
    return 1;
}

int findAndOpen(UsbVendorContext* context) {
    const UsbVendorName name = usbVendorNameOf(context->portName);
    switch (name.form) {
    case UsbVendorNameForm::ComName:
        return openNamedDevice(context, name.rest);
    case UsbVendorNameForm::FirstDevice:
        return openFirstDevice(context);
    case UsbVendorNameForm::SerialNumber:
        return openDeviceBySerial(context, name.rest);
    case UsbVendorNameForm::None:
        break;
    }
    return 0;
}

bool setDeviceTimeouts(const UsbVendorContext* context) {
    COMMTIMEOUTS timeouts = handleTimeouts(context->timeoutMs);
    return SetCommTimeouts(context->device, &timeouts) != 0;
}

} // namespace

int usbVendorOpenDevice(PortHandle* handle) {
    UsbVendorContext* context = usbVendorContextOf(handle);
    if (context->device != INVALID_HANDLE_VALUE)
        return 1;
    if (!findAndOpen(context))
        return 0;
    if (context->device == INVALID_HANDLE_VALUE)
        return 1; // no printer yet: the next operation looks again
    if (!setDeviceTimeouts(context)) {
        usbVendorCloseDevice(context);
        return 0;
    }
    return 1;
}

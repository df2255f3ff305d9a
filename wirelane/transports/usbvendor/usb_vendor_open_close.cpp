// The open keeps the name and tries the device once; a printer that is not
// there yet does not fail it, a port lock held elsewhere does.
#include "usb_vendor_context.h"

#include "usb_vendor_names.h"
#include "usb_vendor_operations.h"

#include "../../port/port_lock.h"

#include <cstdlib>

PortHandle* usbVendorOpen(LPCWSTR portName, PortHandle* handle, DWORD timeoutMs, DWORD* lockError) {
    *lockError = 0;
    if (usbVendorNameOf(portName).form == UsbVendorNameForm::None)
        return nullptr;
    auto* context = static_cast<UsbVendorContext*>(std::calloc(1, sizeof(UsbVendorContext)));
    if (context == nullptr)
        return nullptr;
    lstrcpynW(context->portName, portName, kUsbVendorPortNameCapacity);
    context->timeoutMs = timeoutMs;
    context->device = INVALID_HANDLE_VALUE;
    context->lock = nullptr;
    handle->transportContext = context;
    if (usbVendorOpenDevice(handle))
        return handle;
    usbVendorCloseDevice(context);
    releaseKeptPortLock(context->lock);
    *lockError = context->lockError;
    std::free(context);
    handle->transportContext = nullptr;
    return nullptr;
}

// The transport gives its own lock back: the handle's portLock stays null.
int usbVendorClose(PortHandle* handle) {
    UsbVendorContext* context = usbVendorContextOf(handle);
    usbVendorCloseDevice(context);
    releaseKeptPortLock(context->lock);
    std::free(context);
    handle->transportContext = nullptr;
    return 1;
}

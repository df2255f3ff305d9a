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
    context->lockMutex = nullptr;
    handle->transportContext = context;
    if (usbVendorOpenDevice(handle))
        return handle;
    usbVendorCloseDevice(context);
    releasePortLock(context->lockMutex);
    handle->portLock = nullptr;
    *lockError = context->lockError;
    std::free(context);
    handle->transportContext = nullptr;
    return nullptr;
}

// The port lock stays with the handle: the core gives it back after this.
int usbVendorClose(PortHandle* handle) {
    UsbVendorContext* context = usbVendorContextOf(handle);
    usbVendorCloseDevice(context);
    handle->portLock = context->lockMutex;
    std::free(context);
    handle->transportContext = nullptr;
    return 1;
}

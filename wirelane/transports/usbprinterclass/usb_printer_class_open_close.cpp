// Open and close: the device object for a port number or a print queue, and
// the settings letters that turn reads into status bytes.
#include "usb_printer_class_operations.h"

#include "USBPrinterClassIO.h"
#include "usb_printer_class_context.h"

#include "../../port/port_names.h"

#include <new>

namespace {

using com::KeloVantrix::InterfacePtr;
using com::KeloVantrix::usbprinterclassio::IUSBPrinterClassIO;
using com::KeloVantrix::usbprinterclassio::USBPrinterClassIO;

const char kOpenFrame[] = "USBPrinterClassOpenPort";

bool containsLetter(LPCWSTR text, WCHAR letter) {
    for (; *text != 0; ++text) {
        if (*text == letter)
            return true;
    }
    return false;
}

// The number a name such as USB001 stands for, or 0 when the name is not
// written exactly as "USB%03d" would write it (case ignored).
UINT32 portNumberOf(LPCWSTR portName, const PortNameMatch& match) {
    if (match.rule->portType != PortTypeUsbPrinterClass)
        return 0;
    UINT32 number = 0;
    for (LPCWSTR digit = match.afterPrefix; *digit >= '0' && *digit <= '9'; ++digit)
        number = number * 10 + static_cast<UINT32>(*digit - '0');
    number &= 0xFFFFu;
    WCHAR canonical[16];
    wsprintfW(canonical, TEXT("USB%03d"), static_cast<int>(number));
    return CompareStringOrdinal(canonical, -1, portName, -1, TRUE) == CSTR_EQUAL ? number : 0;
}

} // namespace

PortHandle* USBPrinterClassOpenPort(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs) {
    com::KeloVantrix::StackTrace trace;
    com::KeloVantrix::StackTraceManager root(&trace, false);
    InterfacePtr<IUSBPrinterClassIO> device;
    try {
        com::KeloVantrix::StackTraceManager frame(root, kOpenFrame, __LINE__);
        // A print queue's port may itself name a queue.
        const PortNameMatch match = matchPortName(portName);
        if (match.rule->lock == LockRule::QueuePortName)
            device = InterfacePtr<IUSBPrinterClassIO>(new (frame) USBPrinterClassIO(frame, match.afterPrefix));
        else
            device =
                InterfacePtr<IUSBPrinterClassIO>(new (frame) USBPrinterClassIO(frame, portNumberOf(portName, match)));
    } catch (...) {
        return nullptr;
    }
    auto* context = new (std::nothrow) UsbPrinterClassContext{};
    if (context == nullptr)
        return nullptr;
    context->emulateQ = containsLetter(settings, 'q');
    context->emulateT = containsLetter(settings, 't');
    context->emulateB = containsLetter(settings, 'b');
    context->timeoutMs = timeoutMs;
    context->deviceObject = device;
    handle->transportContext = context;
    return handle;
}

int USBPrinterClassClosePort(PortHandle* handle) {
    delete usbPrinterClassContextOf(handle); // the last reference ends the device object and its watcher
    handle->transportContext = nullptr;
    return 1;
}

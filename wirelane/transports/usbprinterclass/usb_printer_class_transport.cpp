/*
 * Fills the core's transport table for USB printer-class ports with this transport's open, close,
 * read, write, status, block and reset functions.
 */
#include "usb_printer_class_transport.h"

#include "usb_printer_class_operations.h"

namespace {

// The unnamed DWORD pointer is neither read nor written.
PortHandle* openUsbPrinterClass(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs, DWORD*) {
    return USBPrinterClassOpenPort(portName, settings, handle, timeoutMs);
}

} // namespace

const Transport usbPrinterClassTransport = {
    PortTypeUsbPrinterClass,
    openUsbPrinterClass, // USBPrinterClassOpenPort with the core's arguments
    USBPrinterClassClosePort,
    USBPrinterClassReadPort,
    USBPrinterClassWritePort,
    USBPrinterClassGetParsedStatus,
    USBPrinterClassGetOnlineStatus,
    USBPrinterClassBeginCheckedBlock,
    USBPrinterClassEndCheckedBlock,
    USBPrinterClassResetDevice, // the printer class's soft reset
};

#include "transport.h"

const TransportOperations& transportOperations(int32_t portType) {
    switch (portType) {
    case PortTypeSerial:
        return serialOperations;
    case PortTypeParallel:
        return parallelOperations;
    case PortTypeUsbPrinterClass:
        return usbPrinterClassOperations;
    case PortTypeUsbVendor:
        return usbVendorOperations;
    case PortTypeTcp:
        return tcpOperations;
    default:
        return externalOperations;
    }
}

// What every transport provides to the port core. Each operation returns 1
// for success and 0 for failure.
#pragma once

#include "port_handle.h"

#include "../status/parsed_status.h"

struct TransportOperations {
    int (*close)(PortHandle* handle);
    int (*read)(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead);
    int (*write)(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten);
    int (*getParsedStatus)(PortHandle* handle, ParsedStatus* status);
    int (*getOnlineStatus)(PortHandle* handle, uint32_t* online);
    int (*beginCheckedBlock)(PortHandle* handle, ParsedStatus* status);
    int (*endCheckedBlock)(PortHandle* handle, ParsedStatus* status);
    int (*resetDevice)(PortHandle* handle); // null where the transport has no reset
};

// The operations of a handle's transport.
const TransportOperations& transportOperations(int32_t portType);

// The transports' opens. Each stores its context in the handle and returns
// the handle, or returns null.
PortHandle* serialOpen(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs);
PortHandle* parallelOpen(LPCWSTR portName, PortHandle* handle, DWORD timeoutMs);
PortHandle* USBPrinterClassOpenPort(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs);
PortHandle* usbVendorOpen(LPCWSTR portName, PortHandle* handle, DWORD timeoutMs, DWORD* lockFailureCode);
PortHandle* tcpOpen(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs);
PortHandle* externalOpen(LPCWSTR settings, LPCWSTR portName, PortHandle* handle, DWORD timeoutMs);

extern const TransportOperations serialOperations;
extern const TransportOperations parallelOperations;
extern const TransportOperations usbPrinterClassOperations;
extern const TransportOperations usbVendorOperations;
extern const TransportOperations tcpOperations;
extern const TransportOperations externalOperations;

// The vendor-USB transport's open and operations, each under its own name;
// usbVendorTransport describes them to the core.
#pragma once

#include "../../port/transport.h"

PortHandle* usbVendorOpen(LPCWSTR portName, PortHandle* handle, DWORD timeoutMs, DWORD* lockError);
int usbVendorClose(PortHandle* handle);
int usbVendorRead(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead);
int usbVendorWrite(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten);
int usbVendorGetParsedStatus(PortHandle* handle, ParsedStatus* status);
int usbVendorGetOnlineStatus(PortHandle* handle, uint32_t* online);
int usbVendorResetDevice(PortHandle* handle);
int usbVendorBeginCheckedBlock(PortHandle* handle, ParsedStatus* status);
int usbVendorEndCheckedBlock(PortHandle* handle, ParsedStatus* status);

// Makes sure the device is open when the printer is there: 1 also when it is
// not (the next operation looks again), 0 when the port lock could not be
// taken or the device's time-outs not set. The lock stays in the context; the
// close gives it back.
int usbVendorOpenDevice(PortHandle* handle);

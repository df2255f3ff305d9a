// The USB printer-class transport's open and operations, each under its own
// name; usbPrinterClassTransport describes them to the core.
#pragma once

#include "../../port/transport.h"

PortHandle* USBPrinterClassOpenPort(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs);
int USBPrinterClassClosePort(PortHandle* handle);
int USBPrinterClassReadPort(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead);
int USBPrinterClassWritePort(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten);
int USBPrinterClassGetParsedStatus(PortHandle* handle, ParsedStatus* status);
int USBPrinterClassGetOnlineStatus(PortHandle* handle, uint32_t* online);
int USBPrinterClassBeginCheckedBlock(PortHandle* handle, ParsedStatus* status);
int USBPrinterClassEndCheckedBlock(PortHandle* handle, ParsedStatus* status);
int USBPrinterClassResetDevice(PortHandle* handle);

// The external-library transport's open and operations; externalTransport
// describes them to the core.
#pragma once

#include "../../port/transport.h"

// Takes settings before the port name, the reverse of the Transport open's order. Returns the
// handle with its transportContext set, or null with nothing loaded.
PortHandle* externalOpen(LPCWSTR settings, LPCWSTR portName, PortHandle* handle, DWORD timeoutMs);
// Returns 1 even when the library's own close fails. It unloads the library, frees the context and
// clears transportContext.
int externalClose(PortHandle* handle);
int externalRead(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead);
int externalWrite(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten);
int externalGetParsedStatus(PortHandle* handle, ParsedStatus* status);
int externalGetOnlineStatus(PortHandle* handle, uint32_t* online);
int externalBeginCheckedBlock(PortHandle* handle, ParsedStatus* status);
int externalEndCheckedBlock(PortHandle* handle, ParsedStatus* status);
int externalResetDevice(PortHandle* handle);

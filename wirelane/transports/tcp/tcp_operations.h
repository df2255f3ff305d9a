// The network transport's open and operations, each under its own name and
// with its own arguments; tcpTransport describes them to the core.
#pragma once

#include "../../port/transport.h"

PortHandle* tcpOpen(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs);
int tcpClose(PortHandle* handle);
int tcpRead(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead);
int tcpWrite(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten);
int tcpGetParsedStatus(PortHandle* handle, ParsedStatus* status);
int tcpGetOnlineStatus(PortHandle* handle, uint32_t* online);
int tcpBeginCheckedBlock(PortHandle* handle, ParsedStatus* status);
int tcpEndCheckedBlock(PortHandle* handle, ParsedStatus* status);

// The network transport's operations (its open is declared with the others
// in api/transport.h).
#pragma once

#include "../../api/transport.h"

int tcpClose(PortHandle* handle);
int tcpRead(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead);
int tcpWrite(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten);
int tcpGetParsedStatus(PortHandle* handle, ParsedStatus* status);
int tcpGetOnlineStatus(PortHandle* handle, uint32_t* online);
int tcpBeginCheckedBlock(PortHandle* handle, ParsedStatus* status);
int tcpEndCheckedBlock(PortHandle* handle, ParsedStatus* status);

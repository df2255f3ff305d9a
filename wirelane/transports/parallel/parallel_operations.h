// The parallel transport's open and operations, each under its own name and
// with its own arguments; parallelTransport describes them to the core.
#pragma once

#include "../../port/transport.h"
#include "parallel_context.h"

PortHandle* parallelOpen(LPCWSTR portName, PortHandle* handle, DWORD timeoutMs);
// Closes the device if open and opens it again with its time-outs.
int parallelReopen(ParallelContext* context);
int parallelClose(PortHandle* handle);
int parallelRead(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead);
int parallelWrite(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten);
int parallelGetParsedStatus(PortHandle* handle, ParsedStatus* status);
int parallelGetOnlineStatus(PortHandle* handle, uint32_t* online);
int parallelBeginCheckedBlock(PortHandle* handle, ParsedStatus* status);
int parallelEndCheckedBlock(PortHandle* handle, ParsedStatus* status);
int parallelResetDevice(PortHandle* handle);

// The per-handle record of a port served by an external port library: the
// loaded library, its entry points and the handle its own open returned.
#pragma once

#include "../../port/port_handle.h"
#include "../../status/parsed_status.h"

#include <wirelane.h>

// The library's exports, as <wirelane_port_library.h> declares them: the
// signatures of Wirelane's own, except that the plain status calls take the
// whole version 2 record.
using ExternalOpenW = void*(WIRELANE_CALL*)(LPCWSTR portName, LPCWSTR settings, uint32_t timeoutMs);
using ExternalOpenA = void*(WIRELANE_CALL*)(const char* portName, const char* settings, uint32_t timeoutMs);
using ExternalClose = int32_t(WIRELANE_CALL*)(void* port);
using ExternalRead = int32_t(WIRELANE_CALL*)(void* port, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead);
using ExternalWrite = int32_t(WIRELANE_CALL*)(void* port, const void* bytes, uint32_t count, uint32_t* bytesWritten);
using ExternalStatus = int32_t(WIRELANE_CALL*)(void* port, ParsedStatusV2* status);
using ExternalStatusEx = int32_t(WIRELANE_CALL*)(void* port, void* status, uint32_t version);
using ExternalOnline = int32_t(WIRELANE_CALL*)(void* port, uint32_t* online);
using ExternalReset = int32_t(WIRELANE_CALL*)(void* port);

struct ExternalLibraryContext {
    HMODULE library;
    ExternalOpenW openPortW; // null when the library has only a narrow open
    ExternalOpenA openPortA; // OpenPortA, or else OpenPort; null when absent
    ExternalClose closePort;
    ExternalRead readPort;
    ExternalWrite writePort;
    ExternalStatus getParsedStatus;
    ExternalStatusEx getParsedStatusEx; // required, never called
    ExternalOnline getOnlineStatus;
    ExternalStatus beginCheckedBlock;
    ExternalStatusEx beginCheckedBlockEx; // required, never called
    ExternalStatus endCheckedBlock;
    ExternalStatusEx endCheckedBlockEx; // required, never called
    ExternalReset resetDevice;
    void* libraryHandle;
};

inline ExternalLibraryContext* externalContextOf(PortHandle* handle) {
    return static_cast<ExternalLibraryContext*>(handle->transportContext);
}

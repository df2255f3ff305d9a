// The per-handle record of the serial transport and the steps its
// operations share.
#pragma once

#include "../../port/port_handle.h"
#include "../../status/parsed_status.h"

#include <cstdint>

struct SerialContext {
    uint32_t timeoutMs; // device read and write time-outs; longest wait for a flow-control line
    HANDLE file;        // the open COM device
    WCHAR flowControl;  // 'n' none, 'c' wait for CTS, 'h' wait for DSR
};

inline SerialContext* serialContextOf(PortHandle* handle) {
    return static_cast<SerialContext*>(handle->transportContext);
}

constexpr DWORD kSerialQueueSize = 256;
constexpr uint32_t kSerialWriteLimit = 200;
constexpr DWORD kSerialPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

inline bool serialPurge(const SerialContext* context) { return PurgeComm(context->file, kSerialPurgeAll) != 0; }

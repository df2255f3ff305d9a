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

// After a failed step: pending transfers are aborted and both queues dropped.
inline bool serialPurge(const SerialContext* context) { return PurgeComm(context->file, kSerialPurgeAll) != 0; }

// Before a request or a poll only stale answers are dropped. A write can
// complete before its bytes have left the port (a USB adapter's driver, a
// terminal under a compatibility layer); dropping output then would lose the
// caller's print data or the command just sent.
constexpr DWORD kSerialPurgeInput = PURGE_RXABORT | PURGE_RXCLEAR;
inline bool serialDropStaleInput(const SerialContext* context) {
    return PurgeComm(context->file, kSerialPurgeInput) != 0;
}

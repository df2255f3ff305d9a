/*
 * Registers the TCP transport as a table of its operations, in the slot order Transport expects.
 * The open entry drops its last argument, and the reset slot is null.
 */
#include "tcp_transport.h"

#include "tcp_operations.h"

namespace {

// The final out-parameter is never written.
PortHandle* openTcp(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs, DWORD*) {
    return tcpOpen(portName, settings, handle, timeoutMs);
}

} // namespace

const Transport tcpTransport = {
    PortTypeTcp,
    openTcp,
    tcpClose,
    tcpRead,
    tcpWrite,
    tcpGetParsedStatus,
    tcpGetOnlineStatus,
    tcpBeginCheckedBlock,
    tcpEndCheckedBlock,
    nullptr, // a network printer has no reset
};

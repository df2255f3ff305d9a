/*
 * Describes the external-library transport to the core. The open adapter ignores the DWORD*
 * argument and swaps port name and settings into externalOpen's order.
 */
#include "external_transport.h"

#include "external_operations.h"

namespace {

PortHandle* openExternal(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs, DWORD*) {
    return externalOpen(settings, portName, handle, timeoutMs);
}

} // namespace

const Transport externalTransport = {
    PortTypeExternal,        openExternal,
    externalClose,           externalRead,
    externalWrite,           externalGetParsedStatus,
    externalGetOnlineStatus, externalBeginCheckedBlock,
    externalEndCheckedBlock, externalResetDevice,
};

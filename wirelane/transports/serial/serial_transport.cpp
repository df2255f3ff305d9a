/*
 * Fills the serial transport's table for the core: the port type, then the serial operations in
 * the table's fixed order.
 */
#include "serial_transport.h"

#include "serial_operations.h"

namespace {

// The trailing DWORD* argument is ignored and never written.
PortHandle* openSerial(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs, DWORD*) {
    return serialOpen(portName, settings, handle, timeoutMs);
}

} // namespace

const Transport serialTransport = {
    PortTypeSerial,
    openSerial, // serialOpen with the core's arguments
    serialClose,
    serialRead,
    serialWrite,
    serialGetParsedStatus,
    serialGetOnlineStatus,
    serialBeginCheckedBlock,
    serialEndCheckedBlock,
    serialResetDevice, // a pulse on DTR
};

#include "open_port.h"

#include "transport_table.h"
#include "write_preamble.h"

#include "../port/handle_list.h"
#include "../port/port_lock.h"
#include "../port/port_name_prefix.h"
#include "../port/port_names.h"

#include <winspool.h>

#include <cstdlib>

namespace {

// A USB port name begins with the prefix of the rule for USB001 and the like,
// as the queue and vendor prefixes do too.
bool isUsbPortName(LPCWSTR port) {
    const PortNameRule* usbPorts = findPortNameRule(PortTypeUsbPrinterClass, LockRule::WholeName);
    return usbPorts != nullptr && hasPrefixIgnoringCase(port, usbPorts->prefix);
}

// A lock taken on a mutex that existed already leaves ERROR_ALREADY_EXISTS
// behind; a transport that then fails without an error of its own must not
// make the port look held elsewhere.
void forgetLockOutcome() { SetLastError(ERROR_SUCCESS); }

// The open for a print queue: the queue's port (which must be a USB port) is
// what gets locked and what the rule's transport opens.
PortHandle* openQueuePort(const Transport& transport, LPCWSTR queueName, LPCWSTR settings, PortHandle* handle,
                          DWORD timeoutMs, DWORD* lockFailureCode) {
    HANDLE queue = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(queueName), &queue, nullptr))
        return nullptr;
    PortHandle* opened = nullptr;
    DWORD needed = 0;
    GetPrinterW(queue, 5, nullptr, 0, &needed);
    auto* info = needed > 0 ? static_cast<BYTE*>(std::calloc(1, needed + 8)) : nullptr;
    if (info != nullptr && GetPrinterW(queue, 5, info, needed, &needed)) {
        LPCWSTR port = reinterpret_cast<PRINTER_INFO_5W*>(info)->pPortName;
        if (port != nullptr && isUsbPortName(port) &&
            acquirePortLock(port, &handle->portLock, timeoutMs, lockFailureCode)) {
            forgetLockOutcome();
            opened = transport.open(port, settings, handle, timeoutMs, lockFailureCode);
        }
    }
    std::free(info);
    ClosePrinter(queue);
    return opened;
}

PortHandle* openTransport(const PortNameMatch& match, const Transport& transport, LPCWSTR portName, LPCWSTR settings,
                          PortHandle* handle, DWORD timeoutMs, DWORD* lockFailureCode) {
    switch (match.rule->lock) {
    case LockRule::QueuePortName:
        return openQueuePort(transport, match.afterPrefix, settings, handle, timeoutMs, lockFailureCode);
    case LockRule::WholeName:
    case LockRule::AfterPrefix: {
        LPCWSTR lockNamePart = match.rule->lock == LockRule::WholeName ? portName : match.afterPrefix;
        if (!acquirePortLock(lockNamePart, &handle->portLock, timeoutMs, lockFailureCode))
            return nullptr;
        forgetLockOutcome();
        break;
    }
    case LockRule::None:
        break;
    }
    return transport.open(portName, settings, handle, timeoutMs, lockFailureCode);
}

} // namespace

PortHandle* openPort(LPCWSTR portName, LPCWSTR settings, DWORD timeoutMs) {
    // Both strings are required; refusing them here keeps every later step
    // free of null checks and allocates nothing.
    if (portName == nullptr || settings == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* handle = static_cast<PortHandle*>(std::calloc(1, sizeof(PortHandle)));
    if (handle == nullptr)
        return nullptr;
    if (settings[0] != 0 && hasNoPreambleFlag(settings))
        handle->noPreamble = 1;

    const PortNameMatch match = matchPortName(portName);
    const Transport* transport = transportFor(match.rule->portType);
    handle->portType = match.rule->portType;
    // A port type whose transport this build leaves out opens nothing.
    DWORD lockFailureCode = transport == nullptr ? ERROR_NOT_SUPPORTED : 0;
    if (transport == nullptr ||
        openTransport(match, *transport, portName, settings, handle, timeoutMs, &lockFailureCode) == nullptr) {
        if (handle->portLock != nullptr) {
            // Keep the failing call's error across the lock's release.
            const DWORD error = GetLastError();
            releasePortLock(handle->portLock);
            SetLastError(error);
        } else {
            SetLastError(lockFailureCode);
        }
        std::free(handle);
        return nullptr;
    }
    if (!registerHandle(handle)) {
        transport->close(handle);
        releasePortLock(handle->portLock);
        std::free(handle);
        return nullptr;
    }
    return handle;
}

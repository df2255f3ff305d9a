// The fourteen exported functions: validation, lookup and dispatch to the
// handle's transport.
#include "ansi_argument.h"
#include "open_port.h"
#include "transport_table.h"
#include "write_preamble.h"

#include "../port/handle_list.h"
#include "../port/port_lock.h"

#include <wirelane.h>

#include <cstdlib>
#include <cstring>

namespace {

bool validVersion(uint32_t version) { return version <= 2; }

// A place the caller must give is missing: the call does nothing and fails
// with ERROR_INVALID_PARAMETER. A data pointer may be null only when its
// count is 0.
bool refusedAsMissing(const void* place) {
    if (place != nullptr)
        return false;
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
}

bool refusedAsMissing(const void* data, uint32_t count) { return count != 0 && refusedAsMissing(data); }

// Counts and flags go out through a copy: the caller's place need not be aligned.
void giveOut(uint32_t* place, uint32_t value) { std::memcpy(place, &value, sizeof value); }

// An open handle and the transport that serves it.
struct FoundPort {
    PortHandle* handle;
    const Transport* transport; // null when the handle is not open here or its type has no transport
};

FoundPort findPort(const void* port) {
    PortHandle* handle = findHandle(port);
    return {handle, handle == nullptr ? nullptr : transportFor(handle->portType)};
}

using StatusOperation = int (*)(PortHandle*, ParsedStatus*);

int32_t runStatusOperation(void* port, StatusOperation Transport::*operation, void* status, uint32_t version) {
    if (refusedAsMissing(status))
        return 0;
    ParsedStatus local;
    std::memset(&local, 0, sizeof(local));
    const FoundPort found = findPort(port);
    if (found.transport == nullptr)
        return 0;
    const int result = (found.transport->*operation)(found.handle, &local);
    // A begin starts the count of what its end may have to wait for; its own
    // polling counted what was written before it.
    if (operation == &Transport::beginCheckedBlock)
        found.handle->bytesSinceBegin = 0;
    if (result != 0)
        convertParsedStatus(version, local, status);
    return result;
}

int32_t runVersionedStatusOperation(void* port, StatusOperation Transport::*operation, void* status, uint32_t version) {
    if (!validVersion(version))
        return 0;
    return runStatusOperation(port, operation, status, version);
}

// Sends what is left of the handle's preamble. Returns 0 on failure, 1 when
// the caller's data may follow in this call, 2 when the preamble is still
// not complete and the caller must call again.
int sendPreamble(PortHandle* handle, const Transport& transport, uint32_t* bytesWritten) {
    if (handle->preambleLength == 0) {
        handle->preambleLength = buildWritePreamble(&handle->preamble);
        if (handle->preambleLength == 0)
            return 0;
    }
    const uint32_t left = handle->preambleLength - handle->preambleOffset;
    const int result = transport.write(handle, handle->preamble + handle->preambleOffset, left, bytesWritten);
    // What went out counts even when the write then failed: the printer has
    // those bytes, and sending them again would print the rest as text.
    const uint32_t sent = *bytesWritten < left ? *bytesWritten : left;
    handle->preambleOffset += sent;
    handle->bytesSinceBegin += sent;
    *bytesWritten = 0;
    if (handle->preambleOffset == handle->preambleLength)
        handle->preambleSent = 1;
    if (result == 0)
        return 0;
    return handle->preambleSent == 1 ? 1 : 2;
}

} // namespace

extern "C" {

WirelanePort WIRELANE_CALL OpenPortW(const WirelaneChar* portName, const WirelaneChar* portSettings,
                                     uint32_t timeoutMs) {
    return openPort(reinterpret_cast<LPCWSTR>(portName), reinterpret_cast<LPCWSTR>(portSettings), timeoutMs);
}

WirelanePort WIRELANE_CALL OpenPortA(const char* portName, const char* portSettings, uint32_t timeoutMs) {
    if (portName == nullptr || portSettings == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LPWSTR wideName = wideCopyOfAnsi(portName);
    if (wideName == nullptr)
        return nullptr;
    LPWSTR wideSettings = wideCopyOfAnsi(portSettings);
    if (wideSettings == nullptr) {
        std::free(wideName);
        return nullptr;
    }
    WirelanePort port = openPort(wideName, wideSettings, timeoutMs);
    const DWORD error = GetLastError();
    std::free(wideName);
    std::free(wideSettings);
    SetLastError(error);
    return port;
}

WirelanePort WIRELANE_CALL OpenPort(const char* portName, const char* portSettings, uint32_t timeoutMs) {
    return OpenPortA(portName, portSettings, timeoutMs);
}

int32_t WIRELANE_CALL ClosePort(WirelanePort port) {
    const FoundPort found = findPort(port);
    if (found.transport == nullptr)
        return 0;
    const int result = found.transport->close(found.handle);
    const bool unlisted = unregisterHandle(found.handle);
    releasePortLock(found.handle->portLock);
    std::free(found.handle->preamble);
    if (unlisted) {
        std::free(found.handle);
    } else {
        // Still listed: the record stays, with no transport behind it, so a
        // later call on the handle fails instead of reading freed memory.
        found.handle->portType = kClosedPortType;
        found.handle->transportContext = nullptr;
        found.handle->portLock = nullptr;
        found.handle->preamble = nullptr;
    }
    return result;
}

int32_t WIRELANE_CALL ReadPort(WirelanePort port, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead) {
    if (refusedAsMissing(bytesRead) || refusedAsMissing(buffer, bytesWanted))
        return 0;
    const FoundPort found = findPort(port);
    if (found.transport == nullptr)
        return 0;
    uint32_t count = 0;
    const int32_t result = found.transport->read(found.handle, buffer, bytesWanted, &count);
    giveOut(bytesRead, count);
    return result;
}

int32_t WIRELANE_CALL WritePort(WirelanePort port, const void* bytes, uint32_t count, uint32_t* bytesWritten) {
    if (refusedAsMissing(bytesWritten) || refusedAsMissing(bytes, count))
        return 0;
    const FoundPort found = findPort(port);
    if (found.transport == nullptr)
        return 0;
    uint32_t written = 0;
    if (found.handle->noPreamble != 1 && found.handle->preambleSent != 1) {
        const int preamble = sendPreamble(found.handle, *found.transport, &written);
        if (preamble != 1) {
            giveOut(bytesWritten, written);
            return preamble == 0 ? 0 : 1;
        }
    }
    const int32_t result = found.transport->write(found.handle, bytes, count, &written);
    found.handle->bytesSinceBegin += written;
    giveOut(bytesWritten, written);
    return result;
}

int32_t WIRELANE_CALL GetParsedStatus(WirelanePort port, ParsedStatusV0* status) {
    return runStatusOperation(port, &Transport::getParsedStatus, status, 0);
}

int32_t WIRELANE_CALL GetParsedStatusEx(WirelanePort port, void* status, uint32_t version) {
    return runVersionedStatusOperation(port, &Transport::getParsedStatus, status, version);
}

int32_t WIRELANE_CALL GetOnlineStatus(WirelanePort port, uint32_t* online) {
    if (refusedAsMissing(online))
        return 0;
    const FoundPort found = findPort(port);
    if (found.transport == nullptr)
        return 0;
    uint32_t value = 0;
    const int32_t result = found.transport->getOnlineStatus(found.handle, &value);
    if (result != 0)
        giveOut(online, value);
    return result;
}

int32_t WIRELANE_CALL BeginCheckedBlock(WirelanePort port, ParsedStatusV0* status) {
    return runStatusOperation(port, &Transport::beginCheckedBlock, status, 0);
}

int32_t WIRELANE_CALL BeginCheckedBlockEx(WirelanePort port, void* status, uint32_t version) {
    return runVersionedStatusOperation(port, &Transport::beginCheckedBlock, status, version);
}

int32_t WIRELANE_CALL EndCheckedBlock(WirelanePort port, ParsedStatusV0* status) {
    return runStatusOperation(port, &Transport::endCheckedBlock, status, 0);
}

int32_t WIRELANE_CALL EndCheckedBlockEx(WirelanePort port, void* status, uint32_t version) {
    return runVersionedStatusOperation(port, &Transport::endCheckedBlock, status, version);
}

int32_t WIRELANE_CALL ResetDevice(WirelanePort port) {
    const FoundPort found = findPort(port);
    if (found.transport == nullptr)
        return 0;
    return found.transport->resetDevice == nullptr ? 0 : found.transport->resetDevice(found.handle);
}

} // extern "C"

/*
 * Supplies the six transport descriptors the core looks up, all built from the same scripted
 * operations, so every call lands on the one shared ScriptedTransport record. Opens log their port
 * type, name, settings and timeout, then succeed or fail as set. Writes take bytes up to a limit,
 * and status calls hand back a scripted record. Only the TCP descriptor lacks a reset operation.
 */
#include "scripted_transport.h"

#include "transports/external/external_transport.h"
#include "transports/parallel/parallel_transport.h"
#include "transports/serial/serial_transport.h"
#include "transports/tcp/tcp_transport.h"
#include "transports/usbprinterclass/usb_printer_class_transport.h"
#include "transports/usbvendor/usb_vendor_transport.h"

#include <cstring>

// A function-local static, built on first use; its state carries over between tests unless clear
// is called.
ScriptedTransport& scripted() {
    static ScriptedTransport instance;
    return instance;
}

// Goes through unsigned char so bytes above 0x7F become U+0080 to U+00FF, not sign-extended
// values; the input must be non-null and NUL-terminated.
std::u16string wide(const char* ascii) {
    std::u16string out;
    for (const char* c = ascii; *c != 0; ++c)
        out += static_cast<char16_t>(static_cast<unsigned char>(*c));
    return out;
}

namespace {

// Only its address matters: a successful open stores it as the transport context, and close sets
// the context back to null.
int transportContextTag;

// The call is logged before the outcome is chosen, so a failing open still shows what the core
// passed. On failure openError is left as the last error and null is returned.
PortHandle* scriptedOpen(int32_t portType, LPCWSTR name, LPCWSTR settings, PortHandle* handle, DWORD timeout) {
    ScriptedTransport& t = scripted();
    ++t.opens;
    t.openedPortType = portType;
    t.openedName = reinterpret_cast<const char16_t*>(name);
    t.openedSettings = settings ? reinterpret_cast<const char16_t*>(settings) : u"";
    t.openedTimeout = timeout;
    if (!t.openSucceeds) {
        SetLastError(t.openError);
        return nullptr;
    }
    handle->transportContext = &transportContextTag;
    return handle;
}

// duringClose runs before the context is cleared, so a test can act while a close is still in
// progress.
int scriptedClose(PortHandle* handle) {
    ++scripted().closes;
    if (scripted().duringClose)
        scripted().duringClose();
    handle->transportContext = nullptr;
    return 1;
}

int scriptedRead(PortHandle*, void*, uint32_t, uint32_t* bytesRead) {
    ++scripted().operationCalls;
    *bytesRead = 0;
    return 1;
}

// The cap comes from writeLimit on success and from failingWriteTakes on failure. With writeLimit
// 3, a 5-byte write logs 3 bytes and returns 1. Failing with failingWriteTakes 2, it logs 2 bytes
// and returns 0; failing with 0, it logs nothing.
int scriptedWrite(PortHandle*, const void* bytes, uint32_t count, uint32_t* bytesWritten) {
    ScriptedTransport& t = scripted();
    ++t.operationCalls;
    const uint32_t limit = t.writeSucceeds ? t.writeLimit : t.failingWriteTakes;
    const uint32_t written = count < limit ? count : limit;
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (t.writeSucceeds || written != 0)
        t.writes.emplace_back(data, data + written);
    *bytesWritten = written;
    return t.writeSucceeds ? 1 : 0;
}

// Fills the status slot and two more descriptor slots. The record is copied out only for a nonzero
// result, so a failed call leaves it zero-filled.
int scriptedStatus(PortHandle* handle, ParsedStatus* status) {
    ScriptedTransport& t = scripted();
    ++t.operationCalls;
    t.bytesSinceBeginSeen.push_back(handle->bytesSinceBegin);
    // The core hands over a zero-filled record.
    ParsedStatus zero;
    std::memset(&zero, 0, sizeof zero);
    if (std::memcmp(status, &zero, sizeof zero) != 0)
        ADD_FAILURE() << "the status record reached the transport not zero-filled";
    if (t.statusResult != 0)
        std::memcpy(status, &t.statusToReport, sizeof *status);
    return t.statusResult;
}

int scriptedOnline(PortHandle*, uint32_t* online) {
    ++scripted().operationCalls;
    *online = 1;
    return 1;
}

int scriptedReset(PortHandle*) {
    ++scripted().resets;
    return 1;
}

// Each transport's open, with the arguments that transport itself takes:
// those without a settings string see none.
PortHandle* openSerial(LPCWSTR name, LPCWSTR settings, PortHandle* handle, DWORD timeout, DWORD*) {
    return scriptedOpen(PortTypeSerial, name, settings, handle, timeout);
}
// Parallel and USB vendor opens pass no settings, so openedSettings stays empty for them.
PortHandle* openParallel(LPCWSTR name, LPCWSTR, PortHandle* handle, DWORD timeout, DWORD*) {
    return scriptedOpen(PortTypeParallel, name, nullptr, handle, timeout);
}
PortHandle* openUsbPrinterClass(LPCWSTR name, LPCWSTR settings, PortHandle* handle, DWORD timeout, DWORD*) {
    return scriptedOpen(PortTypeUsbPrinterClass, name, settings, handle, timeout);
}
PortHandle* openUsbVendor(LPCWSTR name, LPCWSTR, PortHandle* handle, DWORD timeout, DWORD*) {
    return scriptedOpen(PortTypeUsbVendor, name, nullptr, handle, timeout);
}
PortHandle* openTcp(LPCWSTR name, LPCWSTR settings, PortHandle* handle, DWORD timeout, DWORD*) {
    return scriptedOpen(PortTypeTcp, name, settings, handle, timeout);
}
PortHandle* openExternal(LPCWSTR name, LPCWSTR settings, PortHandle* handle, DWORD timeout, DWORD*) {
    return scriptedOpen(PortTypeExternal, name, settings, handle, timeout);
}

constexpr Transport scriptedTransport(PortType portType, decltype(Transport::open) open) {
    return {portType,       open,           scriptedClose,  scriptedRead,   scriptedWrite,
            scriptedStatus, scriptedOnline, scriptedStatus, scriptedStatus, scriptedReset};
}

// Clears the reset slot; used for TCP, so a test can see how the core acts when a transport has no
// reset.
constexpr Transport withoutReset(Transport transport) {
    transport.resetDevice = nullptr;
    return transport;
}

} // namespace

const Transport serialTransport = scriptedTransport(PortTypeSerial, openSerial);
const Transport parallelTransport = scriptedTransport(PortTypeParallel, openParallel);
const Transport usbPrinterClassTransport = scriptedTransport(PortTypeUsbPrinterClass, openUsbPrinterClass);
const Transport usbVendorTransport = scriptedTransport(PortTypeUsbVendor, openUsbVendor);
const Transport tcpTransport = withoutReset(scriptedTransport(PortTypeTcp, openTcp));
const Transport externalTransport = scriptedTransport(PortTypeExternal, openExternal);

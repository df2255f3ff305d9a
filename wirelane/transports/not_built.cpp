// Transports this build does not contain yet. Their open fails with
// ERROR_CALL_NOT_IMPLEMENTED, so no handle of theirs ever exists and their
// other operations are never reached; they fail as well.
#include "not_built.h"

namespace {

PortHandle* notBuilt(LPCWSTR, LPCWSTR, PortHandle*, DWORD, DWORD*) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
}

int noClose(PortHandle*) { return 0; }
int noRead(PortHandle*, void*, uint32_t, uint32_t*) { return 0; }
int noWrite(PortHandle*, const void*, uint32_t, uint32_t*) { return 0; }
int noStatus(PortHandle*, ParsedStatus*) { return 0; }
int noOnline(PortHandle*, uint32_t*) { return 0; }
int noReset(PortHandle*) { return 0; }

constexpr Transport notBuiltTransport(PortType portType) {
    return {portType, notBuilt, noClose, noRead, noWrite, noStatus, noOnline, noStatus, noStatus, noReset};
}

} // namespace

const Transport usbVendorTransport = notBuiltTransport(PortTypeUsbVendor);

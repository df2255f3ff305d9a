// Transports this build does not contain yet. Their open fails with
// ERROR_CALL_NOT_IMPLEMENTED, so no handle of theirs ever exists and their
// other operations are never reached; they fail as well.
#include "../api/transport.h"

namespace {

PortHandle* notBuilt() {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
}

int noClose(PortHandle*) { return 0; }
int noRead(PortHandle*, void*, uint32_t, uint32_t*) { return 0; }
int noWrite(PortHandle*, const void*, uint32_t, uint32_t*) { return 0; }
int noStatus(PortHandle*, ParsedStatus*) { return 0; }
int noOnline(PortHandle*, uint32_t*) { return 0; }
int noReset(PortHandle*) { return 0; }

constexpr TransportOperations kNotBuilt = {noClose, noRead, noWrite, noStatus, noOnline, noStatus, noStatus, noReset};

} // namespace

PortHandle* parallelOpen(LPCWSTR, PortHandle*, DWORD) { return notBuilt(); }
PortHandle* USBPrinterClassOpenPort(LPCWSTR, LPCWSTR, PortHandle*, DWORD) { return notBuilt(); }
PortHandle* usbVendorOpen(LPCWSTR, PortHandle*, DWORD, DWORD*) { return notBuilt(); }
PortHandle* externalOpen(LPCWSTR, LPCWSTR, PortHandle*, DWORD) { return notBuilt(); }

const TransportOperations parallelOperations = kNotBuilt;
const TransportOperations usbPrinterClassOperations = kNotBuilt;
const TransportOperations usbVendorOperations = kNotBuilt;
const TransportOperations externalOperations = kNotBuilt;

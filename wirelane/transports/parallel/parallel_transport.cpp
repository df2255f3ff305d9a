#include "parallel_transport.h"

#include "parallel_operations.h"

namespace {

// The settings string is the core's alone (its no-preamble flag).
PortHandle* openParallel(LPCWSTR portName, LPCWSTR, PortHandle* handle, DWORD timeoutMs, DWORD*) {
    return parallelOpen(portName, handle, timeoutMs);
}

} // namespace

const Transport parallelTransport = {
    PortTypeParallel,
    openParallel, // parallelOpen with the core's arguments
    parallelClose,
    parallelRead,
    parallelWrite,
    parallelGetParsedStatus,
    parallelGetOnlineStatus,
    parallelBeginCheckedBlock,
    parallelEndCheckedBlock,
    parallelResetDevice, // the INIT line
};

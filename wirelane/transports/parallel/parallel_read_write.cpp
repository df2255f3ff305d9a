// Reads and writes, and the two driver requests: the online flag from the
// printer's status byte, and the reset through its INIT line.
#include "parallel_operations.h"

#include <winioctl.h>

#include <ntddpar.h>

namespace {

constexpr uint8_t kTroubleBits = PARALLEL_PAPER_EMPTY | PARALLEL_OFF_LINE | PARALLEL_POWER_OFF | PARALLEL_NOT_CONNECTED;

// The status byte, when the driver reports exactly one.
bool queryStatusByte(HANDLE device, uint8_t& status) {
    PAR_QUERY_INFORMATION information{};
    DWORD returned = 0;
    if (!DeviceIoControl(device, IOCTL_PAR_QUERY_INFORMATION, nullptr, 0, &information, sizeof information, &returned,
                         nullptr) ||
        returned != 1)
        return false;
    status = information.Status;
    return true;
}

// A closed device (a reopen failed) fails the call as an invalid handle.
bool closed(HANDLE device) {
    if (device != INVALID_HANDLE_VALUE)
        return false;
    SetLastError(ERROR_INVALID_HANDLE);
    return true;
}

} // namespace

int parallelWriteDevice(HANDLE device, const void* bytes, uint32_t count, uint32_t* written) {
    *written = 0;
    if (closed(device))
        return 0;
    DWORD sent = 0;
    const BOOL ok = WriteFile(device, bytes, count, &sent, nullptr);
    *written = sent;
    // The printer's BUSY line stopping a write part-way makes a short write,
    // not a failure: the count says what went out.
    return ok || GetLastError() == ERROR_BUSY ? 1 : 0;
}

ReplyRead parallelReadReply(ParallelContext* context, ParsedStatus* status, ReplyWait wait) {
    if (closed(context->device))
        return ReplyRead::Failed;
    uint32_t received = 0;
    const ReplyRead read = readReply(context->device, parallelSetTimeouts, context->timeoutMs, wait, status->raw,
                                     kParallelReplyLimit, &received);
    if (read == ReplyRead::TimeoutsLost) {
        const DWORD error = GetLastError();
        CloseHandle(context->device);
        context->device = INVALID_HANDLE_VALUE;
        SetLastError(error);
    }
    if (read == ReplyRead::Read)
        status->rawLength = received;
    return read;
}

int parallelRead(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead) {
    const ParallelContext* context = parallelContextOf(handle);
    *bytesRead = 0;
    if (closed(context->device))
        return 0;
    DWORD received = 0;
    const BOOL ok = ReadFile(context->device, buffer, bytesWanted, &received, nullptr);
    *bytesRead = received;
    return ok ? 1 : 0;
}

int parallelWrite(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten) {
    return parallelWriteDevice(parallelContextOf(handle)->device, bytes, count, bytesWritten);
}

int parallelGetOnlineStatus(PortHandle* handle, uint32_t* online) {
    ParallelContext* context = parallelContextOf(handle);
    // Every online query opens the device anew: a printer switched off and
    // on again, or a port that failed, is found again here.
    if (!parallelReopen(context))
        return 0;
    uint8_t status = 0;
    if (!queryStatusByte(context->device, status))
        return 0;
    *online = (status & kTroubleBits) == 0 && (status & PARALLEL_SELECTED) != 0 ? 1 : 0;
    return 1;
}

int parallelResetDevice(PortHandle* handle) {
    const ParallelContext* context = parallelContextOf(handle);
    if (closed(context->device))
        return 0;
    // Whether the pulse was taken is not what decides: the printer answering
    // its status afterwards is.
    PAR_SET_INFORMATION init{};
    init.Init = PARALLEL_INIT;
    DWORD returned = 0;
    DeviceIoControl(context->device, IOCTL_PAR_SET_INFORMATION, &init, sizeof init, nullptr, 0, &returned, nullptr);
    uint8_t status = 0;
    return queryStatusByte(context->device, status) ? 1 : 0;
}

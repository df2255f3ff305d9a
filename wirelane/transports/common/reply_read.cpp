#include "reply_read.h"

#include "device_timeout.h"

namespace {

// As Windows documents COMMTIMEOUTS: MAXDWORD interval with zero totals
// returns at once; MAXDWORD interval and multiplier with a constant returns
// with the first bytes, or empty once the constant ran out.
COMMTIMEOUTS replyTimeouts(ReplyWait wait, uint32_t timeoutMs) {
    COMMTIMEOUTS timeouts = handleTimeouts(timeoutMs);
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (wait == ReplyWait::AtOnce) {
        timeouts.ReadTotalTimeoutMultiplier = 0;
        timeouts.ReadTotalTimeoutConstant = 0;
    } else {
        timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
        // MAXDWORD there would be a refused setting; INFINITE waits as long.
        if (timeouts.ReadTotalTimeoutConstant == MAXDWORD)
            timeouts.ReadTotalTimeoutConstant = MAXDWORD - 1;
    }
    return timeouts;
}

} // namespace

COMMTIMEOUTS handleTimeouts(uint32_t timeoutMs) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadTotalTimeoutConstant = deviceTimeoutMs(timeoutMs);
    timeouts.WriteTotalTimeoutConstant = deviceTimeoutMs(timeoutMs);
    return timeouts;
}

ReplyRead readReply(HANDLE device, SetDeviceTimeouts set, uint32_t timeoutMs, ReplyWait wait, void* buffer,
                    uint32_t wanted, uint32_t* received) {
    *received = 0;
    if (!set(device, replyTimeouts(wait, timeoutMs)))
        return ReplyRead::Failed;
    DWORD count = 0;
    const BOOL ok = ReadFile(device, buffer, wanted, &count, nullptr);
    const DWORD readError = GetLastError();
    *received = count;
    if (!set(device, handleTimeouts(timeoutMs)))
        return ReplyRead::TimeoutsLost;
    if (!ok) {
        SetLastError(readError);
        return ReplyRead::Failed;
    }
    return ReplyRead::Read;
}

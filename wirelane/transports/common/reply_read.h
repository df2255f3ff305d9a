// The library's own reads on a port whose time-outs the application's reads
// use (LPT, vendor USB): a read of what waits returns at once, a read of a
// reply as soon as its first bytes came, and the handle's time-outs are put
// back after either.
#pragma once

#include <windows.h>

#include <cstdint>

enum class ReplyWait {
    AtOnce,     // what is there already, even nothing
    FirstBytes, // what is there once bytes came, or nothing after the handle's time-out
};

enum class ReplyRead {
    Read,         // the read succeeded; the handle's time-outs are back
    Failed,       // the read, or setting its time-outs, failed; the handle's time-outs stand
    TimeoutsLost, // the handle's time-outs could not be put back
};

// The time-outs the handle keeps for the application's reads and writes:
// each waits up to its time-out (0 given as the shortest bound).
COMMTIMEOUTS handleTimeouts(uint32_t timeoutMs);

// How a device takes its time-outs: SetCommTimeouts, or the driver's request.
using SetDeviceTimeouts = bool (*)(HANDLE device, const COMMTIMEOUTS& timeouts);

// One ReadFile of up to `wanted` bytes under `wait`, between two settings of
// the device's time-outs. The last error is the failing call's.
ReplyRead readReply(HANDLE device, SetDeviceTimeouts set, uint32_t timeoutMs, ReplyWait wait, void* buffer,
                    uint32_t wanted, uint32_t* received);

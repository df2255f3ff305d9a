// The per-handle record of the parallel transport and the steps its
// operations share.
#pragma once

#include "../../port/port_handle.h"
#include "../../status/parsed_status.h"
#include "../common/reply_read.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t kParallelDevicePathCapacity = 262; // with the terminating zero

struct ParallelContext {
    WCHAR devicePath[kParallelDevicePathCapacity];
    uint32_t timeoutMs; // the device's read and write time-outs
    HANDLE device;      // INVALID_HANDLE_VALUE while closed (a reopen failed)
};

inline ParallelContext* parallelContextOf(PortHandle* handle) {
    return static_cast<ParallelContext*>(handle->transportContext);
}

// Replies are read in pieces that always fit the record's raw bytes.
constexpr uint32_t kParallelReplyLimit = 63;
constexpr DWORD kParallelReplyWaitMs = 100;

// One WriteFile on the device. A printer that stays busy makes the driver
// give up with ERROR_BUSY: that is success, with the count that went.
int parallelWriteDevice(HANDLE device, const void* bytes, uint32_t count, uint32_t* written);

// All `count` bytes went (busy or not).
inline bool parallelWriteWhole(const ParallelContext* context, const uint8_t* bytes, uint32_t count) {
    uint32_t written = 0;
    return parallelWriteDevice(context->device, bytes, count, &written) != 0 && written == count;
}

// Sets the device's five time-outs through the driver's request.
bool parallelSetTimeouts(HANDLE device, const COMMTIMEOUTS& timeouts);

// Reads what the printer sent, up to kParallelReplyLimit bytes, into the
// record's raw bytes and rawLength, waiting as `wait` says. Time-outs that
// cannot be put back close the device, as a failed reopen does, so no read
// of the application runs under them.
ReplyRead parallelReadReply(ParallelContext* context, ParsedStatus* status, ReplyWait wait);

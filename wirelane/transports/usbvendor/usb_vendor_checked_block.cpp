// Checked blocks counted by the printer's ETB counter: the begin clears it,
// the end sends two ETBs and waits until the printer counted both.
#include "usb_vendor_context.h"

#include "usb_vendor_operations.h"

#include "../common/checked_block_limit.h"

#include <cstring>

namespace {

constexpr uint32_t kFlushLength = 2503;
// Zero bytes the printer ignores, ahead of a block; in the image from the
// start, so nothing is allocated for them.
const uint8_t kFlushBytes[kFlushLength] = {};
constexpr int kStallLimit = 3;
constexpr DWORD kPollIntervalMs = 200;
const uint8_t kEtb[] = {0x17};
const uint8_t kEtbClear[] = {0x1B, 0x1E, 0x45, 0x00};
const uint8_t kEndEtbs[] = {0x17, 0x17};

// What a block reports when the printer never gave the awaited counter.
int pollingLimitOutcome(ParsedStatus* status) {
    status->offline = 1;
    return 1;
}

bool writeExactly(PortHandle* handle, const uint8_t* bytes, uint32_t count) {
    uint32_t sent = 0;
    return usbVendorWrite(handle, bytes, count, &sent) && sent == count;
}

bool writeFlush(PortHandle* handle) {
    uint32_t done = 0;
    int stalls = 0;
    while (done < kFlushLength && stalls < kStallLimit) {
        if (!usbVendorOpenDevice(handle))
            return false;
        const uint32_t piece = kFlushLength - done < kUsbVendorWriteLimit ? kFlushLength - done : kUsbVendorWriteLimit;
        uint32_t sent = 0;
        if (!usbVendorWrite(handle, kFlushBytes + done, piece, &sent))
            return false;
        stalls = sent == 0 ? stalls + 1 : 0;
        done += sent;
    }
    return done == kFlushLength;
}

enum class Awaited { Reached, Offline, Failed, TimedOut };

// Polls the status until the counter is non-zero (`nonZero`) or zero.
Awaited awaitCounter(PortHandle* handle, ParsedStatus* status, bool nonZero) {
    CheckedBlockDeadline deadline(usbVendorContextOf(handle)->timeoutMs, handle->bytesSinceBegin);
    if (!usbVendorGetParsedStatus(handle, status))
        return Awaited::Failed;
    for (;;) {
        if (status->offline == 1)
            return Awaited::Offline;
        if ((status->etbCounter != 0) == nonZero)
            return Awaited::Reached;
        if (deadline.passed())
            return Awaited::TimedOut;
        Sleep(kPollIntervalMs);
        if (!usbVendorGetParsedStatus(handle, status))
            return Awaited::Failed;
    }
}

// 1 or 0 for an outcome that ends the block; -1 to go on.
int blockEnds(Awaited awaited, ParsedStatus* status) {
    switch (awaited) {
    case Awaited::Reached:
        return -1;
    case Awaited::Offline:
        return 1;
    case Awaited::Failed:
        return 0;
    case Awaited::TimedOut:
        break;
    }
    return pollingLimitOutcome(status);
}

// The status, or when it cannot be read the driver's online flag alone.
bool endStatus(PortHandle* handle, ParsedStatus* status) {
    if (usbVendorGetParsedStatus(handle, status))
        return true;
    uint32_t online = 0;
    if (!usbVendorGetOnlineStatus(handle, &online))
        return false;
    std::memset(status, 0, sizeof *status);
    status->offline = online ? 0 : 1;
    return true;
}

} // namespace

int usbVendorBeginCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    if (!usbVendorOpenDevice(handle) || !usbVendorGetParsedStatus(handle, status))
        return 0;
    if (status->offline == 1)
        return 1;
    if (!writeFlush(handle) || !writeExactly(handle, kEtb, sizeof kEtb))
        return 0;
    int ends = blockEnds(awaitCounter(handle, status, true), status);
    if (ends >= 0)
        return ends;
    if (!writeExactly(handle, kEtbClear, sizeof kEtbClear))
        return 0;
    ends = blockEnds(awaitCounter(handle, status, false), status);
    return ends >= 0 ? ends : 1;
}

int usbVendorEndCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    if (!usbVendorOpenDevice(handle) || !writeExactly(handle, kEndEtbs, sizeof kEndEtbs))
        return 0;
    CheckedBlockDeadline deadline(usbVendorContextOf(handle)->timeoutMs, handle->bytesSinceBegin);
    for (;;) {
        if (!endStatus(handle, status))
            return 0;
        if (status->offline == 1 || status->etbCounter == 2)
            return 1;
        if (deadline.passed())
            return pollingLimitOutcome(status);
        Sleep(kPollIntervalMs);
    }
}

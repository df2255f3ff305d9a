// The printer's status block: what is already waiting, else asked for.
#include "usb_vendor_context.h"

#include "usb_vendor_operations.h"

#include "../../status/status_block.h"
#include "../common/reply_read.h"

namespace {

constexpr uint32_t kRawRead = 63;
constexpr uint32_t kShortestBlock = 7;
constexpr DWORD kAnswerDelayMs = 100;
const uint8_t kStatusRequest[] = {0x1B, 0x1E, 0x61, 0x32};

bool setCommTimeouts(HANDLE device, const COMMTIMEOUTS& timeouts) {
    COMMTIMEOUTS set = timeouts;
    return SetCommTimeouts(device, &set) != 0;
}

// One read into the record's raw bytes, waiting as `wait` says. A failed
// read closes the device, as every failed call does; so do time-outs that
// cannot be put back, which no read of the application may run under.
ReplyRead readRaw(PortHandle* handle, ParsedStatus* status, ReplyWait wait) {
    status->rawLength = 0;
    UsbVendorContext* context = usbVendorContextOf(handle);
    if (!usbVendorOpenDevice(handle) || context->device == INVALID_HANDLE_VALUE)
        return ReplyRead::Failed;
    uint32_t count = 0;
    const ReplyRead read =
        readReply(context->device, setCommTimeouts, context->timeoutMs, wait, status->raw, kRawRead, &count);
    status->rawLength = count;
    if (read != ReplyRead::Read)
        usbVendorCloseDevice(context);
    return read;
}

} // namespace

int usbVendorGetParsedStatus(PortHandle* handle, ParsedStatus* status) {
    if (!usbVendorOpenDevice(handle))
        return 0;
    // What waits is read at once: a block the printer sent by itself.
    const ReplyRead waiting = readRaw(handle, status, ReplyWait::AtOnce);
    if (waiting == ReplyRead::TimeoutsLost)
        return 0;
    if (waiting == ReplyRead::Read && status->rawLength >= kShortestBlock) {
        parseStatusBlock(*status);
        return 1;
    }
    uint32_t sent = 0;
    if (!usbVendorWrite(handle, kStatusRequest, sizeof kStatusRequest, &sent))
        return 0;
    Sleep(kAnswerDelayMs);
    if (readRaw(handle, status, ReplyWait::FirstBytes) != ReplyRead::Read || status->rawLength < kShortestBlock)
        return 0;
    parseStatusBlock(*status);
    return 1;
}

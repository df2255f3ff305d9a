// The printer's status block: what is already waiting, else asked for.
#include "usb_vendor_context.h"

#include "usb_vendor_operations.h"

#include "../../status/status_block.h"

namespace {

constexpr uint32_t kRawRead = 63;
constexpr uint32_t kShortestBlock = 7;
constexpr DWORD kAnswerDelayMs = 100;
const uint8_t kStatusRequest[] = {0x1B, 0x1E, 0x61, 0x32};

// One read into the record's raw bytes; false when it failed.
bool readRaw(PortHandle* handle, ParsedStatus* status) {
    uint32_t count = 0;
    const int ok = usbVendorRead(handle, status->raw, kRawRead, &count);
    status->rawLength = count;
    return ok != 0;
}

} // namespace

int usbVendorGetParsedStatus(PortHandle* handle, ParsedStatus* status) {
    if (!usbVendorOpenDevice(handle))
        return 0;
    if (readRaw(handle, status) && status->rawLength >= kShortestBlock) {
        parseStatusBlock(*status);
        return 1;
    }
    uint32_t sent = 0;
    if (!usbVendorWrite(handle, kStatusRequest, sizeof kStatusRequest, &sent))
        return 0;
    Sleep(kAnswerDelayMs);
    if (!readRaw(handle, status) || status->rawLength < kShortestBlock)
        return 0;
    parseStatusBlock(*status);
    return 1;
}

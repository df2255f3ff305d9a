// libFuzzer target: what the printer sends about its status, read by the
// three decoders: the multi-byte status block, the one-byte real-time
// replies and the four-byte automatic status back. The first byte picks the
// real-time request; the rest is the printer's bytes.
#include "status/automatic_status_back.h"
#include "status/realtime_status.h"
#include "status/status_block.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Every flag of the record is 0 or 1, and the counters stay in their ranges.
void checkFlags(const ParsedStatus& status) {
    const uint32_t* flags = &status.coverOpen;
    const size_t count = offsetof(ParsedStatus, etbCounter) / sizeof(uint32_t);
    for (size_t i = 0; i < count; ++i)
        if (flags[i] > 1)
            __builtin_trap();
    if (status.etbCounter > 31 || status.presenterState > 7)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const RealTimeStatusRequest request = kRealTimeStatusOrder[data[0] % 4];
    ++data;
    --size;

    // The status block: a known header gives a length of 7 to 15 bytes, and a
    // block of that length decodes into flags of 0 or 1.
    if (size >= 1) {
        const uint32_t length = statusBlockLength(data[0]);
        if (length != 0 && (length < 7 || length > 15))
            __builtin_trap();
        if (length != 0 && size >= length) {
            ParsedStatus status;
            std::memset(&status, 0, sizeof status);
            std::memcpy(status.raw, data, length);
            status.rawLength = length;
            parseStatusBlock(status);
            checkFlags(status);
            // The bytes read stay as they came.
            if (status.rawLength != length || std::memcmp(status.raw, data, length) != 0)
                __builtin_trap();
        }
    }

    // Each byte as a real-time reply: an invalid one leaves the record alone.
    for (size_t i = 0; i < size && i < 16; ++i) {
        ParsedStatus status, before;
        std::memset(&status, 0, sizeof status);
        before = status;
        const RealTimeReply outcome = readRealTimeReply(request, data[i], status);
        if (outcome == RealTimeReply::Invalid && std::memcmp(&status, &before, sizeof status) != 0)
            __builtin_trap();
        if (outcome == RealTimeReply::Online && (status.offline || status.coverOpen || status.receiptPaperEmpty))
            __builtin_trap();
        checkFlags(status);
    }

    // The automatic status back sets flags and never clears one.
    ParsedStatus status;
    std::memset(&status, 0, sizeof status);
    status.offline = 1;
    status.cutterError = 1;
    const int found = scanAutomaticStatusBack(static_cast<uint32_t>(size), data, status);
    if (!status.offline || !status.cutterError)
        __builtin_trap();
    if (found != 0 && found != 1)
        __builtin_trap();
    checkFlags(status);
    return 0;
}

/*
 * Builds the three bytes of a real-time status request and checks each one-byte reply against a
 * fixed bit mask for its request. A reply that fails its mask changes nothing in the record.
 */
#include "realtime_status.h"

RealTimeStatusCommand realTimeStatusCommand(RealTimeStatusRequest request) {
    return RealTimeStatusCommand{{0x10, 0x04, static_cast<uint8_t>(request)}};
}

RealTimeReply readRealTimeReply(RealTimeStatusRequest request, uint8_t reply, ParsedStatus& status) {
    switch (request) {
    case ErrorStatusRequest:
        if ((reply & 0xD3) != 0x12)
            return RealTimeReply::Invalid;
        return (reply & 0x20) ? RealTimeReply::Offline : RealTimeReply::Continue;
    case PrinterStatusRequest:
        // Bits 1 and 4 must be set and bits 0, 5, 6 and 7 clear. So 0x12 passes and reports
        // Online, while 0x1A passes and sets offline.
        if ((reply & 0xF3) != 0x12)
            return RealTimeReply::Invalid;
        if ((reply & 0x08) == 0) {
            status.offline = 0;
            status.coverOpen = 0;
            status.receiptPaperEmpty = 0;
            return RealTimeReply::Online;
        }
        status.offline = 1;
        return RealTimeReply::Continue;
    case OfflineCauseRequest:
        if ((reply & 0x93) != 0x12)
            return RealTimeReply::Invalid;
        status.coverOpen = (reply >> 2) & 1u;
        return RealTimeReply::Continue;
    case PaperSensorRequest:
        if ((reply & 0x93) != 0x12)
            return RealTimeReply::Invalid;
        status.receiptPaperEmpty = (reply & 0x60) ? 1u : 0u;
        return RealTimeReply::Complete;
    }
    // Reached only for a request value outside the four enumerators.
    return RealTimeReply::Invalid;
}

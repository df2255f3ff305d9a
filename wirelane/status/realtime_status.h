// The one-byte replies to the real-time status requests DLE EOT n. The
// transports ask in kRealTimeStatusOrder and stop at the first outcome that
// is not Continue; how they wait and what an invalid reply means is theirs.
#pragma once

#include "parsed_status.h"

enum RealTimeStatusRequest : uint8_t {
    PrinterStatusRequest = 1,
    OfflineCauseRequest = 2,
    ErrorStatusRequest = 3,
    PaperSensorRequest = 4,
};

constexpr RealTimeStatusRequest kRealTimeStatusOrder[] = {ErrorStatusRequest, PrinterStatusRequest, OfflineCauseRequest,
                                                          PaperSensorRequest};

// The three bytes of a request.
struct RealTimeStatusCommand {
    uint8_t bytes[3];
};
RealTimeStatusCommand realTimeStatusCommand(RealTimeStatusRequest request);

enum class RealTimeReply {
    Invalid,  // not a reply to this request; the record is unchanged
    Offline,  // unrecoverable error: the printer counts as off line, stop asking
    Online,   // on line: offline, coverOpen and receiptPaperEmpty are 0, stop asking
    Continue, // fields set; ask the next request
    Complete, // the last request's fields are set
};

// Checks a reply against its request and sets the fields it carries.
RealTimeReply readRealTimeReply(RealTimeStatusRequest request, uint8_t reply, ParsedStatus& status);

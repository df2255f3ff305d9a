/*
 * Asks the printer's real-time statuses one request at a time, in kRealTimeStatusOrder, through
 * the transport's callbacks, and stops at the first failure, outright answer or decisive reply.
 */
#include "realtime_status_query.h"

int askRealTimeStatus(PortHandle* handle, ParsedStatus* status, const RealTimeStatusAsking& asking) {
    for (RealTimeStatusRequest request : kRealTimeStatusOrder) {
        uint8_t reply = 0;
        switch (asking.ask(handle, request, status, &reply)) {
        case RealTimeAsked::Failed:
            return 0;
        case RealTimeAsked::Answered:
            return 1;
        case RealTimeAsked::Reply:
            break;
        }
        switch (readRealTimeReply(request, reply, *status)) {
        case RealTimeReply::Invalid:
            return asking.invalidReply(status);
        case RealTimeReply::Offline:
            return asking.unrecoverableError(status);
        case RealTimeReply::Online:
        case RealTimeReply::Complete:
            return 1;
        case RealTimeReply::Continue:
            break;
        }
    }
    // When every reply says to continue, the call still succeeds with the record as read.
    return 1;
}

/*
 * Asks the real-time status requests in kRealTimeStatusOrder, one at a time, through the
 * transport's ask callback, and judges each reply byte with readRealTimeReply. The first answer
 * that settles the status ends the query. takeRealTimeReply turns one read into an ask outcome.
 * foundStatusBack parses a status back into the record. realTimeQueryFails and
 * realTimeReportsOffline are ready-made outcomes for invalidReply and unrecoverableError.
 */
#include "realtime_status_query.h"

#include "../../status/automatic_status_back.h"
#include "failure_outcome.h"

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
        // This is reached only on Reply, so the byte was read for this very request.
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
    // Every request gave Continue, so nothing settled the status early.
    return 1;
}

RealTimeAsked takeRealTimeReply(bool read, ParsedStatus* status, uint8_t* reply) {
    if (!read || status->rawLength == 0)
        return RealTimeAsked::Failed;
    // Several bytes hold a status back only if a scan finds one. Answered leaves the record as the
    // scan filled it.
    if (status->rawLength > 1)
        return foundStatusBack(status) ? RealTimeAsked::Answered : RealTimeAsked::Failed;
    *reply = status->raw[0];
    return RealTimeAsked::Reply;
}

bool foundStatusBack(ParsedStatus* status) {
    return scanAutomaticStatusBack(status->rawLength, status->raw, *status) != 0;
}

// Leaves the record untouched.
int realTimeQueryFails(ParsedStatus*) { return 0; }

int realTimeReportsOffline(ParsedStatus* status) { return failureOutcome(status); }

// The printer's status: an automatic status back already waiting, else one
// it is asked for (GS a 2), else its real-time status replies.
#include "parallel_operations.h"

#include "../../status/automatic_status_back.h"
#include "../completion_commands.h"
#include "../realtime_status_query.h"

namespace {

// GS a 2: send a status back on every change of the on-line state.
constexpr uint8_t kStatusBackOnOnlineChange[] = {0x1D, 0x61, 0x02};

bool foundStatusBack(ParsedStatus* status) {
    return scanAutomaticStatusBack(status->rawLength, status->raw, *status) != 0;
}

int fail(ParsedStatus*) { return 0; }

int offline(ParsedStatus* status) {
    status->offline = 1;
    return 1;
}

// One request, then the reply after a pause. Several bytes are the status
// back the printer sent meanwhile, or nothing to trust.
RealTimeAsked askOnce(PortHandle* handle, RealTimeStatusRequest request, ParsedStatus* status, uint8_t* reply) {
    const ParallelContext* context = parallelContextOf(handle);
    const RealTimeStatusCommand command = realTimeStatusCommand(request);
    if (!parallelWriteWhole(context, command.bytes, sizeof command.bytes))
        return RealTimeAsked::Failed;
    Sleep(kParallelReplyWaitMs);
    if (!parallelReadReply(context, status) || status->rawLength == 0)
        return RealTimeAsked::Failed;
    if (status->rawLength > 1)
        return foundStatusBack(status) ? RealTimeAsked::Answered : RealTimeAsked::Failed;
    *reply = status->raw[0];
    return RealTimeAsked::Reply;
}

const RealTimeStatusAsking kParallelAsking = {askOnce, fail, offline};

} // namespace

int parallelGetParsedStatus(PortHandle* handle, ParsedStatus* status) {
    const ParallelContext* context = parallelContextOf(handle);
    if (!parallelReadReply(context, status))
        return offline(status);
    if (foundStatusBack(status))
        return 1;
    if (!parallelWriteWhole(context, kFirstBeginCommand, kCompletionCommandLength) ||
        !parallelWriteWhole(context, kStatusBackOnOnlineChange, sizeof kStatusBackOnOnlineChange))
        return 0;
    Sleep(kParallelReplyWaitMs);
    if (!parallelReadReply(context, status))
        return 0;
    if (foundStatusBack(status))
        return 1;
    return askRealTimeStatus(handle, status, kParallelAsking);
}

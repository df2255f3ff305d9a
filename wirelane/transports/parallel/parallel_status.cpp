// The printer's status: an automatic status back already waiting, else one
// it is asked for (GS a 2), else its real-time status replies.
#include "parallel_operations.h"

#include "../common/completion_commands.h"
#include "../common/realtime_status_query.h"

namespace {

// GS a 2: send a status back on every change of the on-line state.
constexpr uint8_t kStatusBackOnOnlineChange[] = {0x1D, 0x61, 0x02};

// One request, then the reply after a pause.
RealTimeAsked askOnce(PortHandle* handle, RealTimeStatusRequest request, ParsedStatus* status, uint8_t* reply) {
    const ParallelContext* context = parallelContextOf(handle);
    const RealTimeStatusCommand command = realTimeStatusCommand(request);
    if (!parallelWriteWhole(context, command.bytes, sizeof command.bytes))
        return RealTimeAsked::Failed;
    Sleep(kParallelReplyWaitMs);
    return takeRealTimeReply(parallelReadReply(context, status), status, reply);
}

const RealTimeStatusAsking kParallelAsking = {askOnce, realTimeQueryFails, realTimeReportsOffline};

} // namespace

int parallelGetParsedStatus(PortHandle* handle, ParsedStatus* status) {
    const ParallelContext* context = parallelContextOf(handle);
    if (!parallelReadReply(context, status))
        return realTimeReportsOffline(status);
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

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
    ParallelContext* context = parallelContextOf(handle);
    const RealTimeStatusCommand command = realTimeStatusCommand(request);
    if (!parallelWriteWhole(context, command.bytes, sizeof command.bytes))
        return RealTimeAsked::Failed;
    Sleep(kParallelReplyWaitMs);
    const bool read = parallelReadReply(context, status, ReplyWait::FirstBytes) == ReplyRead::Read;
    return takeRealTimeReply(read, status, reply);
}

const RealTimeStatusAsking kParallelAsking = {askOnce, realTimeQueryFails, realTimeReportsOffline};

} // namespace

int parallelGetParsedStatus(PortHandle* handle, ParsedStatus* status) {
    ParallelContext* context = parallelContextOf(handle);
    // What waits is read at once: a status back the printer sent by itself.
    switch (parallelReadReply(context, status, ReplyWait::AtOnce)) {
    case ReplyRead::Read:
        break;
    case ReplyRead::Failed:
        return realTimeReportsOffline(status);
    case ReplyRead::TimeoutsLost:
        return 0;
    }
    if (foundStatusBack(status))
        return 1;
    if (!parallelWriteWhole(context, kFirstBeginCommand, kCompletionCommandLength) ||
        !parallelWriteWhole(context, kStatusBackOnOnlineChange, sizeof kStatusBackOnOnlineChange))
        return 0;
    Sleep(kParallelReplyWaitMs);
    if (parallelReadReply(context, status, ReplyWait::FirstBytes) != ReplyRead::Read)
        return 0;
    if (foundStatusBack(status))
        return 1;
    return askRealTimeStatus(handle, status, kParallelAsking);
}

// The printer's status from its real-time status replies, one byte each.
#include "serial_context.h"

#include "../common/completion_commands.h"
#include "../common/realtime_status_query.h"
#include "serial_operations.h"

namespace {

// A printer that cannot be asked, or answers what it should not, counts as
// off line.
int offlineOutcome(ParsedStatus* status) {
    status->offline = 1;
    status->coverOpen = 0;
    status->receiptPaperEmpty = 0;
    return 1;
}

int purgeAndFail(const SerialContext* context) {
    serialPurge(context);
    return 0;
}

// One request and its one reply byte, read within the port's time-out.
RealTimeAsked askOnce(PortHandle* handle, RealTimeStatusRequest request, ParsedStatus*, uint8_t* reply) {
    const RealTimeStatusCommand command = realTimeStatusCommand(request);
    uint32_t written = 0;
    uint32_t received = 0;
    if (!serialWrite(handle, command.bytes, sizeof command.bytes, &written) ||
        !serialRead(handle, reply, 1, &received) || received != 1) {
        serialPurge(serialContextOf(handle));
        return RealTimeAsked::Failed;
    }
    return RealTimeAsked::Reply;
}

const RealTimeStatusAsking kSerialAsking = {askOnce, offlineOutcome, offlineOutcome};

} // namespace

int serialGetParsedStatus(PortHandle* handle, ParsedStatus* status) {
    const SerialContext* context = serialContextOf(handle);
    if (!serialDropStaleInput(context))
        return offlineOutcome(status);
    uint32_t written = 0;
    if (!serialWrite(handle, kFirstBeginCommand, kCompletionCommandLength, &written))
        return purgeAndFail(context);
    return askRealTimeStatus(handle, status, kSerialAsking);
}

// The printer's status from its real-time status replies, one byte each.
#include "serial_context.h"

#include "../../status/realtime_status.h"
#include "../completion_commands.h"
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

} // namespace

int serialGetParsedStatus(PortHandle* handle, ParsedStatus* status) {
    const SerialContext* context = serialContextOf(handle);
    if (!serialDropStaleInput(context))
        return offlineOutcome(status);
    uint32_t written = 0;
    if (!serialWrite(handle, kFirstBeginCommand, kCompletionCommandLength, &written))
        return purgeAndFail(context);
    for (RealTimeStatusRequest request : kRealTimeStatusOrder) {
        const RealTimeStatusCommand command = realTimeStatusCommand(request);
        if (!serialWrite(handle, command.bytes, sizeof command.bytes, &written))
            return purgeAndFail(context);
        uint8_t reply = 0;
        uint32_t received = 0;
        if (!serialRead(handle, &reply, 1, &received) || received != 1)
            return purgeAndFail(context);
        switch (readRealTimeReply(request, reply, *status)) {
        case RealTimeReply::Invalid:
        case RealTimeReply::Offline:
            return offlineOutcome(status);
        case RealTimeReply::Online:
        case RealTimeReply::Complete:
            return 1;
        case RealTimeReply::Continue:
            break;
        }
    }
    return 1;
}

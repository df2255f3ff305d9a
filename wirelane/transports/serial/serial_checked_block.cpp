// Checked blocks over the serial line: the completion commands, and polling
// every 100 ms, each pass starting from an empty line, until the printer
// answers or the polling limit is reached.
#include "serial_context.h"

#include "../../status/realtime_status.h"
#include "../common/checked_block_limit.h"
#include "../common/completion_commands.h"
#include "../common/failure_outcome.h"
#include "serial_operations.h"

namespace {

// Both queues are dropped before failureOutcome decides what the failed step reports.
int purgeAndFailOver(const SerialContext* context, ParsedStatus* status) {
    serialPurge(context);
    return failureOutcome(status);
}

// A short count fails the step. serialWrite sends at most 200 bytes a call, and after a
// flow-control time-out it reports success with 0 bytes written.
bool writeWhole(PortHandle* handle, const uint8_t* bytes, uint32_t count) {
    uint32_t written = 0;
    return serialWrite(handle, bytes, count, &written) != 0 && written == count;
}

// A read that ends at the port's time-out still succeeds; rawLength then holds fewer than
// kCompletionAnswerLength bytes, possibly 0.
bool readReply(PortHandle* handle, ParsedStatus* status) {
    uint32_t count = 0;
    if (!serialRead(handle, status->raw, kCompletionAnswerLength, &count))
        return false;
    status->rawLength = count;
    return true;
}

// GoOn means neither finished nor failed, so the end block polls again.
enum class EndStep { Failed, Finished, GoOn };

// What serialCheckEndReply's outcome means for the end block: finished when
// the printer went off line (not completed) or confirmed (etbCounter 1).
EndStep judgeEndReply(ParsedStatus* status, HANDLE file) {
    if (!serialCheckEndReply(status, file))
        return EndStep::Failed;
    return status->offline || status->etbCounter == 1 ? EndStep::Finished : EndStep::GoOn;
}

// The nine-byte request: the first begin command, then DLE EOT 1; its reply
// is a status byte, or the start of an end answer that was late.
enum class RequestResult { Failed, FailOver, Read };
RequestResult requestPrinterStatus(PortHandle* handle, const SerialContext* context, ParsedStatus* status) {
    const RealTimeStatusCommand statusRequest = realTimeStatusCommand(PrinterStatusRequest);
    // Both commands are copied into one buffer and go out in a single write call.
    uint8_t request[kCompletionCommandLength + sizeof statusRequest.bytes];
    for (uint32_t i = 0; i < kCompletionCommandLength; ++i)
        request[i] = kFirstBeginCommand[i];
    for (uint32_t i = 0; i < sizeof statusRequest.bytes; ++i)
        request[kCompletionCommandLength + i] = statusRequest.bytes[i];
    uint32_t written = 0;
    // A failed write purges and returns Failed, which ends the block with 0 rather than with
    // failureOutcome.
    if (!serialWrite(handle, request, sizeof request, &written)) {
        serialPurge(context);
        return RequestResult::Failed;
    }
    // A partial write, including the 0 bytes of a flow-control time-out, fails over.
    if (written < sizeof request)
        return RequestResult::FailOver;
    uint32_t count = 0;
    if (!serialRead(handle, status->raw, 1, &count))
        return RequestResult::FailOver;
    status->rawLength = count;
    // An ESC first byte is taken as the start of the late end answer; its remaining
    // kCompletionAnswerLength - 1 bytes are read after it.
    if (count == 1 && status->raw[0] == 0x1B) {
        uint32_t rest = 0;
        if (!serialRead(handle, status->raw + 1, kCompletionAnswerLength - 1, &rest))
            return RequestResult::FailOver;
        status->rawLength += rest;
    }
    return RequestResult::Read;
}

} // namespace

int serialCheckEndReply(ParsedStatus* status, HANDLE file) {
    if (status->rawLength == 1 || status->raw[0] != 0x1B) {
        // A single status byte; with nothing read, the byte of the read before.
        if (status->raw[0] & 0x08)
            status->offline = 1;
        return 1;
    }
    // A reply that starts with ESC but is shorter than a whole answer fails the end block.
    if (status->rawLength < kCompletionAnswerLength)
        return 0;
    const int result = findCompletionAnswer(status->raw, status->rawLength, CompletionAnswer::End);
    // A negative result returns 1 without touching offline or etbCounter, so judgeEndReply yields
    // GoOn unless one of them was already set.
    if (result < 0)
        return 1;
    if (result != 1)
        return 0;
    // Result 1 is acknowledged with the first begin command; only a whole write marks the block
    // confirmed through etbCounter 1.
    DWORD written = 0;
    if (WriteFile(file, kFirstBeginCommand, kCompletionCommandLength, &written, nullptr) &&
        written == kCompletionCommandLength) {
        status->etbCounter = 1;
        return 1;
    }
    PurgeComm(file, kSerialPurgeAll);
    return failureOutcome(status);
}

int serialBeginCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    const SerialContext* context = serialContextOf(handle);
    // A status query that fails counts as off line. Off line returns 1 without starting a block,
    // leaving the caller to read status->offline.
    if (!serialGetParsedStatus(handle, status))
        status->offline = 1;
    if (status->offline)
        return 1;
    if (!writeWhole(handle, kSecondBeginCommand, kCompletionCommandLength))
        return purgeAndFailOver(context, status);
    // The deadline starts after the second begin command, from the port's time-out and
    // handle->bytesSinceBegin.
    CheckedBlockDeadline deadline(context->timeoutMs, handle->bytesSinceBegin);
    for (;;) {
        // An answer that came after the last read's time-out is dropped here
        // and the printer is asked again.
        if (!serialDropStaleInput(context))
            return failureOutcome(status);
        if (!writeWhole(handle, kBeginPoll, kCompletionCommandLength) || !readReply(handle, status))
            return purgeAndFailOver(context, status);
        // Only a whole answer recognised as a begin answer ends polling. A nonzero result byte
        // returns 0 without purging and without failureOutcome.
        if (status->rawLength == kCompletionAnswerLength && isBeginAnswer(status->raw)) {
            if (status->raw[kCompletionAnswerResultIndex] != 0)
                return 0;
            if (!writeWhole(handle, kFinalCommand, kCompletionCommandLength))
                return purgeAndFailOver(context, status);
            return 1;
        }
        // Each pass that gets no begin answer checks the deadline before waiting for the next
        // poll.
        if (deadline.passed())
            return purgeAndFailOver(context, status);
        Sleep(kCheckedBlockPollIntervalMs);
    }
}

int serialEndCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    const SerialContext* context = serialContextOf(handle);
    if (!serialDropStaleInput(context))
        return failureOutcome(status);
    if (!writeWhole(handle, kEndCommand, kCompletionCommandLength))
        return purgeAndFailOver(context, status);
    Sleep(kCheckedBlockPollIntervalMs);
    // The first reply comes from the end command itself. Later passes alternate a printer status
    // request and an end poll, and judge each reply.
    if (!readReply(handle, status))
        return purgeAndFailOver(context, status);
    CheckedBlockDeadline deadline(context->timeoutMs, handle->bytesSinceBegin);
    for (;;) {
        EndStep step = judgeEndReply(status, context->file);
        if (step != EndStep::GoOn)
            return step == EndStep::Failed ? 0 : 1;
        // The deadline is checked only after a reply was judged GoOn, so a reply that finishes the
        // block is taken even when time is up.
        if (deadline.passed())
            return purgeAndFailOver(context, status);

        Sleep(kCheckedBlockPollIntervalMs);
        if (!serialDropStaleInput(context))
            return failureOutcome(status);
        switch (requestPrinterStatus(handle, context, status)) {
        case RequestResult::Failed:
            return 0;
        case RequestResult::FailOver:
            return purgeAndFailOver(context, status);
        case RequestResult::Read:
            break;
        }
        step = judgeEndReply(status, context->file);
        if (step != EndStep::GoOn)
            return step == EndStep::Failed ? 0 : 1;

        // Input is dropped again so that the end poll's reply is not mixed with bytes left over
        // from the status request.
        if (!serialDropStaleInput(context))
            return failureOutcome(status);
        if (!writeWhole(handle, kEndPoll, kCompletionCommandLength))
            return purgeAndFailOver(context, status);
        Sleep(kCheckedBlockPollIntervalMs);
        if (!readReply(handle, status))
            return purgeAndFailOver(context, status);
    }
}

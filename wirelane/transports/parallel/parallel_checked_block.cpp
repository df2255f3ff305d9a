// Checked blocks over the parallel port: the completion commands, and
// polling every 100 ms until the printer answers, reports itself off line in
// a status back, or the polling limit is reached.
#include "parallel_operations.h"

#include "../../status/automatic_status_back.h"
#include "../checked_block_limit.h"
#include "../completion_commands.h"

namespace {

constexpr DWORD kPollInterval = 100;
constexpr uint32_t kStatusBackLength = 4;
constexpr int kGoOn = -1;

// The printer could not be reached or did not confirm: reported as off line.
int failureOutcome(ParsedStatus* status) {
    status->offline = 1;
    return 1;
}

bool send(const ParallelContext* context, const CompletionCommand& command) {
    return parallelWriteWhole(context, command, kCompletionCommandLength);
}

// What a poll's reply decides: kGoOn, or the block's result. A status back
// that says off line ends the block; an answer ends it with its result byte,
// the final command going out when that is the one expected.
int judgeReply(const ParallelContext* context, ParsedStatus* status, CompletionAnswer kind, int expected) {
    if (status->rawLength == kStatusBackLength)
        return scanAutomaticStatusBack(status->rawLength, status->raw, *status) && status->offline ? 1 : kGoOn;
    const int result = findCompletionAnswer(status->raw, status->rawLength, kind);
    if (result < 0)
        return kGoOn;
    if (result != expected)
        return 0;
    return send(context, kFinalCommand) ? 1 : failureOutcome(status);
}

} // namespace

int parallelBeginCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    const ParallelContext* context = parallelContextOf(handle);
    if (!parallelGetParsedStatus(handle, status))
        status->offline = 1;
    if (status->offline)
        return 1;
    if (!send(context, kSecondBeginCommand))
        return failureOutcome(status);
    const CheckedBlockDeadline deadline(context->timeoutMs);
    for (;;) {
        if (!send(context, kBeginPoll) || !parallelReadReply(context, status))
            return failureOutcome(status);
        const int verdict = judgeReply(context, status, CompletionAnswer::Begin, 0);
        if (verdict != kGoOn)
            return verdict;
        if (deadline.passed())
            return failureOutcome(status);
        Sleep(kPollInterval);
    }
}

int parallelEndCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    const ParallelContext* context = parallelContextOf(handle);
    if (!send(context, kEndCommand))
        return failureOutcome(status);
    const CheckedBlockDeadline deadline(context->timeoutMs);
    for (;;) {
        Sleep(kPollInterval);
        if (!parallelReadReply(context, status))
            return failureOutcome(status);
        const int verdict = judgeReply(context, status, CompletionAnswer::End, 1);
        if (verdict != kGoOn)
            return verdict;
        if (deadline.passed())
            return failureOutcome(status);
        Sleep(kPollInterval);
        // Its result is not what counts: a printer that went off line is.
        parallelGetParsedStatus(handle, status);
        if (status->offline)
            return 1;
        if (!send(context, kEndPoll))
            return failureOutcome(status);
    }
}

#include "checked_block_polling.h"

#include "../../status/automatic_status_back.h"
#include "checked_block_limit.h"
#include "failure_outcome.h"

namespace {

constexpr uint32_t kStatusBackLength = 4;
constexpr int kGoOn = -1;

// What a poll's reply decides: kGoOn, or the block's result. A status back
// that says off line ends the block; an answer ends it with its result byte,
// the final command going out when that is the one expected.
int judgeReply(CheckedBlockSteps& steps, ParsedStatus* status, CompletionAnswer kind, int expected) {
    if (status->rawLength == kStatusBackLength)
        return scanAutomaticStatusBack(status->rawLength, status->raw, *status) && status->offline ? 1 : kGoOn;
    const int result = findCompletionAnswer(status->raw, status->rawLength, kind);
    if (result < 0)
        return kGoOn;
    if (result != expected)
        return 0;
    return steps.send(kFinalCommand) ? 1 : failureOutcome(status);
}

} // namespace

int runBeginCheckedBlock(CheckedBlockSteps& steps, uint32_t timeoutMs, uint64_t bytesAhead, ParsedStatus* status) {
    if (!steps.getParsedStatus(status))
        status->offline = 1;
    if (status->offline)
        return 1;
    if (!steps.send(kSecondBeginCommand))
        return failureOutcome(status);
    CheckedBlockDeadline deadline(timeoutMs, bytesAhead);
    for (;;) {
        steps.dropUnasked();
        if (!steps.send(kBeginPoll) || !steps.readReply(status))
            return failureOutcome(status);
        const int verdict = judgeReply(steps, status, CompletionAnswer::Begin, 0);
        if (verdict != kGoOn)
            return verdict;
        if (deadline.passed())
            return failureOutcome(status);
        Sleep(kCheckedBlockPollIntervalMs);
    }
}

int runEndCheckedBlock(CheckedBlockSteps& steps, uint32_t timeoutMs, uint64_t bytesAhead, ParsedStatus* status) {
    if (!steps.send(kEndCommand))
        return failureOutcome(status);
    CheckedBlockDeadline deadline(timeoutMs, bytesAhead);
    for (;;) {
        Sleep(kCheckedBlockPollIntervalMs);
        if (!steps.readReply(status))
            return failureOutcome(status);
        const int verdict = judgeReply(steps, status, CompletionAnswer::End, 1);
        if (verdict != kGoOn)
            return verdict;
        if (deadline.passed())
            return failureOutcome(status);
        Sleep(kCheckedBlockPollIntervalMs);
        // Its result is not what counts: a printer that went off line is.
        steps.getParsedStatus(status);
        if (status->offline)
            return 1;
        steps.dropUnasked();
        if (!steps.send(kEndPoll))
            return failureOutcome(status);
    }
}

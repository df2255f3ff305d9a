// Checked blocks over the data connection: the completion commands, and
// polling every 100 ms until the printer answers. A block whose data
// connection broke before its end command went out is not confirmed: what was
// written on the broken connection may not have reached the printer, which
// would still confirm the block on a new one. Once the end command went out on
// the block's connection, a new connection only carries polls: a printer that
// lost the end command has no end mark and cannot confirm.
#include "tcp_context.h"

#include "../common/checked_block_limit.h"
#include "../common/completion_commands.h"
#include "../common/failure_outcome.h"
#include "tcp_operations.h"

#include <cstring>

namespace {

constexpr uint32_t kRawLimit = 63;

bool sendWhole(TcpContext* context, const CompletionCommand& command) {
    return context->dataSocket != INVALID_SOCKET &&
           tcpSendOnce(context, command, kCompletionCommandLength) == static_cast<int>(kCompletionCommandLength);
}

bool writeWhole(PortHandle* handle, const CompletionCommand& command) {
    uint32_t written = 0;
    return tcpWrite(handle, command, kCompletionCommandLength, &written) != 0 && written == kCompletionCommandLength;
}

// The answer nearest the end of what was read; -1 when none stands there.
int findAnswer(const ParsedStatus& status, bool endAnswer) {
    return findCompletionAnswer(status.raw, status.rawLength,
                                endAnswer ? CompletionAnswer::End : CompletionAnswer::Begin);
}

bool connectionBrokeInBlock(const TcpContext* context) { return context->connectionsBroken != context->blockBreaks; }

void readReply(PortHandle* handle, ParsedStatus* status) {
    uint32_t count = 0;
    tcpRead(handle, status->raw, kRawLimit, &count);
    status->rawLength = count;
}

} // namespace

int tcpBeginCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    TcpContext* context = tcpContextOf(handle);
    if (!tcpGetParsedStatus(handle, status))
        return 0;
    if (status->offline)
        return 1;
    if (!tcpEnsureConnected(context) || !sendWhole(context, kFirstBeginCommand) ||
        !writeWhole(handle, kSecondBeginCommand))
        return failureOutcome(status);
    bool pollSent = writeWhole(handle, kBeginPoll);
    CheckedBlockDeadline deadline(context->timeoutMs, handle->bytesSinceBegin);
    for (;;) {
        if (!pollSent)
            return failureOutcome(status);
        Sleep(kCheckedBlockPollIntervalMs);
        readReply(handle, status);
        const int result = findAnswer(*status, false);
        if (result > 0)
            return 0;
        if (result == 0) {
            context->blockBreaks = context->connectionsBroken;
            return writeWhole(handle, kFinalCommand) ? 1 : failureOutcome(status);
        }
        if (deadline.passed())
            return failureOutcome(status);
        pollSent = writeWhole(handle, kBeginPoll);
    }
}

int tcpEndCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    TcpContext* context = tcpContextOf(handle);
    if (connectionBrokeInBlock(context) || !tcpEnsureConnected(context) || !sendWhole(context, kEndCommand))
        return failureOutcome(status);
    CheckedBlockDeadline deadline(context->timeoutMs, handle->bytesSinceBegin);
    for (;;) {
        Sleep(kCheckedBlockPollIntervalMs);
        readReply(handle, status);
        const int result = findAnswer(*status, true);
        if (result >= 0) {
            if (result != 1)
                return 0;
            return writeWhole(handle, kFinalCommand) ? 1 : failureOutcome(status);
        }
        Sleep(kCheckedBlockPollIntervalMs);
        tcpGetParsedStatus(handle, status);
        if (status->offline || deadline.passed())
            return failureOutcome(status);
        if (!tcpEnsureConnected(context) || !sendWhole(context, kEndPoll))
            return failureOutcome(status);
    }
}

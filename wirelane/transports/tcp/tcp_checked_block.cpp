// Checked blocks over the data connection: the completion commands, and
// polling every 100 ms until the printer answers.
#include "tcp_context.h"

#include "checked_block_limit.h"
#include "tcp_operations.h"

#include <cstring>

namespace {

constexpr uint32_t kCommandLength = 6;
constexpr uint8_t kFirstBegin[kCommandLength] = {0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00};
constexpr uint8_t kSecondBegin[kCommandLength] = {0x1B, 0x1D, 0x03, 0x02, 0x00, 0x00};
constexpr uint8_t kBeginPoll[kCommandLength] = {0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00};
constexpr uint8_t kEndCommand[kCommandLength] = {0x1B, 0x1D, 0x03, 0x01, 0x01, 0x01};
constexpr uint8_t kEndPoll[kCommandLength] = {0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01};
constexpr uint8_t kFinal[kCommandLength] = {0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00};
constexpr uint32_t kAnswerLength = 8;
constexpr DWORD kPollInterval = 100;
constexpr uint32_t kRawLimit = 63;

// The printer could not be reached or did not confirm: reported as off line.
int failureOutcome(ParsedStatus* status) {
    status->offline = 1;
    return 1;
}

bool sendWhole(TcpContext* context, const uint8_t (&command)[kCommandLength]) {
    return context->dataSocket != INVALID_SOCKET &&
           tcpSendOnce(context, command, kCommandLength) == static_cast<int>(kCommandLength);
}

bool writeWhole(PortHandle* handle, const uint8_t (&command)[kCommandLength]) {
    uint32_t written = 0;
    return tcpWrite(handle, command, kCommandLength, &written) != 0 && written == kCommandLength;
}

// The answer nearest the end of what was read; -1 when none stands there.
int findAnswer(const ParsedStatus& status, bool endAnswer) {
    if (status.rawLength < kAnswerLength)
        return -1;
    for (uint32_t at = status.rawLength - kAnswerLength + 1; at-- > 0;) {
        const uint8_t* a = status.raw + at;
        const bool match =
            endAnswer ? a[0] == 0x1B && a[1] == 0x1D && a[2] == 0x03 && a[4] == 0x01 && a[5] == 0x01 && a[7] == 0x00
                      : a[0] == 0x1B && a[1] == 0x1D && a[2] == 0x03 && a[3] == 0x00 && a[4] == 0x00 && a[5] == 0x00 &&
                            a[7] == 0x00;
        if (match)
            return a[6];
    }
    return -1;
}

void readReply(PortHandle* handle, ParsedStatus* status) {
    uint32_t count = 0;
    tcpRead(handle, status->raw, kRawLimit, &count);
    status->rawLength = count;
}

bool pollingTimeIsUp(DWORD start, uint32_t timeoutMs) {
    return GetTickCount() - start >= checkedBlockPollingLimitMs(timeoutMs);
}

} // namespace

int tcpBeginCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    TcpContext* context = tcpContextOf(handle);
    if (!tcpGetParsedStatus(handle, status))
        return 0;
    if (status->offline)
        return 1;
    if (!tcpEnsureConnected(context) || !sendWhole(context, kFirstBegin) || !writeWhole(handle, kSecondBegin))
        return failureOutcome(status);
    bool pollSent = writeWhole(handle, kBeginPoll);
    const DWORD start = GetTickCount();
    for (;;) {
        if (!pollSent)
            return failureOutcome(status);
        Sleep(kPollInterval);
        readReply(handle, status);
        const int result = findAnswer(*status, false);
        if (result > 0)
            return 0;
        if (result == 0)
            return writeWhole(handle, kFinal) ? 1 : failureOutcome(status);
        if (pollingTimeIsUp(start, context->timeoutMs))
            return failureOutcome(status);
        pollSent = writeWhole(handle, kBeginPoll);
    }
}

int tcpEndCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    TcpContext* context = tcpContextOf(handle);
    if (!tcpEnsureConnected(context) || !sendWhole(context, kEndCommand))
        return failureOutcome(status);
    const DWORD start = GetTickCount();
    for (;;) {
        Sleep(kPollInterval);
        readReply(handle, status);
        const int result = findAnswer(*status, true);
        if (result >= 0) {
            if (result != 1)
                return 0;
            return writeWhole(handle, kFinal) ? 1 : failureOutcome(status);
        }
        Sleep(kPollInterval);
        tcpGetParsedStatus(handle, status);
        if (status->offline || pollingTimeIsUp(start, context->timeoutMs))
            return failureOutcome(status);
        if (!tcpEnsureConnected(context) || !sendWhole(context, kEndPoll))
            return failureOutcome(status);
    }
}

// Checked blocks over a USB printer: the completion commands, and polling
// every 100 ms until the printer answers, reports itself off line, or the
// polling limit is reached.
#include "usb_printer_class_operations.h"

#include "usb_printer_class_context.h"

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

bool send(PortHandle* handle, const CompletionCommand& command) {
    return usbWriteWhole(handle, command, kCompletionCommandLength);
}

// What a poll's reply decides: kGoOn, or the block's result.
int judgeReply(PortHandle* handle, ParsedStatus* status, CompletionAnswer kind, int expected) {
    if (status->rawLength == kStatusBackLength)
        return scanAutomaticStatusBack(status->rawLength, status->raw, *status) && status->offline ? 1 : kGoOn;
    const int result = findCompletionAnswer(status->raw, status->rawLength, kind);
    if (result < 0)
        return kGoOn;
    if (result != expected)
        return 0;
    return send(handle, kFinalCommand) ? 1 : failureOutcome(status);
}

} // namespace

int USBPrinterClassBeginCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    UsbPrinterClassContext* context = usbPrinterClassContextOf(handle);
    if (!USBPrinterClassGetParsedStatus(handle, status))
        status->offline = 1;
    if (status->offline)
        return 1;
    if (!send(handle, kSecondBeginCommand))
        return failureOutcome(status);
    const CheckedBlockDeadline deadline(context->timeoutMs);
    UsbOperationRoot root("USBPrinterClassBeginCheckedBlock");
    for (;;) {
        // Whatever came before this poll is not its answer.
        usbDropUnasked(root, context, 0);
        if (!send(handle, kBeginPoll))
            return failureOutcome(status);
        usbReadReply(root, context, status);
        const int verdict = judgeReply(handle, status, CompletionAnswer::Begin, 0);
        if (verdict != kGoOn)
            return verdict;
        if (deadline.passed())
            return failureOutcome(status);
        Sleep(kPollInterval);
    }
}

int USBPrinterClassEndCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    UsbPrinterClassContext* context = usbPrinterClassContextOf(handle);
    if (!send(handle, kEndCommand))
        return failureOutcome(status);
    const CheckedBlockDeadline deadline(context->timeoutMs);
    UsbOperationRoot root("USBPrinterClassEndCheckedBlock");
    for (;;) {
        Sleep(kPollInterval);
        usbReadReply(root, context, status);
        const int verdict = judgeReply(handle, status, CompletionAnswer::End, 1);
        if (verdict != kGoOn)
            return verdict;
        if (deadline.passed())
            return failureOutcome(status);
        Sleep(kPollInterval);
        // Its result is not what counts: a printer that went off line is.
        USBPrinterClassGetParsedStatus(handle, status);
        if (status->offline)
            return 1;
        usbDropUnasked(root, context, 0);
        if (!send(handle, kEndPoll))
            return failureOutcome(status);
    }
}

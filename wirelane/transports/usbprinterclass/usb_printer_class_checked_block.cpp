// Checked blocks over a USB printer. Replies are read with no check of the
// read's result: a poll that brought nothing is polled again.
#include "usb_printer_class_operations.h"

#include "usb_printer_class_context.h"

#include "../common/checked_block_polling.h"

namespace {

// USB steps for the shared begin/end polling. Commands are written whole through the handle,
// replies are read into the record, and unasked bytes are dropped.
class UsbPrinterClassCheckedBlockSteps : public CheckedBlockSteps {
  public:
    UsbPrinterClassCheckedBlockSteps(PortHandle* handle, const char* operation)
        : handle_(handle), context_(usbPrinterClassContextOf(handle)), root_(operation) {}
    bool send(const CompletionCommand& command) override {
        return usbWriteWhole(handle_, command, kCompletionCommandLength);
    }
    // usbReadReply's own result is discarded. True only tells the poller that a reply step ran,
    // and it judges the record's bytes itself.
    bool readReply(ParsedStatus* status) override {
        usbReadReply(root_, context_, status);
        return true;
    }
    // A time-out of 0: takes what is already waiting and never waits for more.
    void dropUnasked() override { usbDropUnasked(root_, context_, 0); }
    int getParsedStatus(ParsedStatus* status) override { return USBPrinterClassGetParsedStatus(handle_, status); }

  private:
    PortHandle* handle_;
    UsbPrinterClassContext* context_;
    // One root per steps object, so every device call within one begin or end carries the
    // operation's name.
    UsbPrinterClassOperationRoot root_;
};

} // namespace

// The context's time-out bounds the polling, and the handle's byte count since the last begin is
// passed along to it.
int USBPrinterClassBeginCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    UsbPrinterClassCheckedBlockSteps steps(handle, "USBPrinterClassBeginCheckedBlock");
    return runBeginCheckedBlock(steps, usbPrinterClassContextOf(handle)->timeoutMs, handle->bytesSinceBegin, status);
}

int USBPrinterClassEndCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    UsbPrinterClassCheckedBlockSteps steps(handle, "USBPrinterClassEndCheckedBlock");
    return runEndCheckedBlock(steps, usbPrinterClassContextOf(handle)->timeoutMs, handle->bytesSinceBegin, status);
}

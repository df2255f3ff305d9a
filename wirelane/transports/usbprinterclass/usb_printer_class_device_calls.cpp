/*
 * Wraps the device object's write, read and control calls so that any exception becomes a false
 * return, while still reporting how many bytes moved. Each call opens a stack-trace frame under
 * the operation root before it touches the device. The helpers below build this transport's steps
 * on these calls: a write that must send every byte, a reply read, a read of whatever is already
 * waiting, and a read that discards. Reads use the open's time-out unless a caller passes its own.
 */
#include "usb_printer_class_context.h"

#include "usb_printer_class_operations.h"

bool UsbPrinterClassOperationRoot::write(UsbPrinterClassContext* context, const uint8_t* bytes, uint32_t count,
                                         uint32_t* written) {
    // Starts at 0, so a throw before the device reports progress gives the caller a count of 0;
    // the count is stored on both paths.
    DWORD done = 0;
    try {
        com::KeloVantrix::StackTraceManager frame(root_, operation_, __LINE__);
        context->deviceObject->write(frame, bytes, count, &done, context->timeoutMs);
    } catch (...) {
        *written = done;
        return false;
    }
    *written = done;
    return true;
}

bool UsbPrinterClassOperationRoot::read(UsbPrinterClassContext* context, uint8_t* buffer, uint32_t size,
                                        uint32_t* count) {
    // Ordinary reads wait as long as the time-out given to the open.
    return read(context, buffer, size, count, context->timeoutMs);
}

bool UsbPrinterClassOperationRoot::read(UsbPrinterClassContext* context, uint8_t* buffer, uint32_t size,
                                        uint32_t* count, DWORD timeoutMs) {
    DWORD done = 0;
    try {
        com::KeloVantrix::StackTraceManager frame(root_, operation_, __LINE__);
        context->deviceObject->read(frame, buffer, size, &done, timeoutMs);
    } catch (...) {
        *count = done;
        return false;
    }
    *count = done;
    return true;
}

bool UsbPrinterClassOperationRoot::control(UsbPrinterClassContext* context, DWORD code, void* output,
                                           uint32_t outputSize) {
    DWORD returned = 0;
    try {
        com::KeloVantrix::StackTraceManager frame(root_, operation_, __LINE__);
        // No input buffer is sent. Success means only that the call did not throw; the count in
        // returned is not passed back.
        context->deviceObject->control(frame, code, nullptr, 0, output, outputSize, &returned, context->timeoutMs);
    } catch (...) {
        return false;
    }
    return true;
}

bool usbWriteWhole(PortHandle* handle, const uint8_t* bytes, uint32_t count) {
    uint32_t written = 0;
    // A short write counts as a failure: asking for 10 bytes and sending 8 returns false even
    // though the port call succeeded.
    return USBPrinterClassWritePort(handle, bytes, count, &written) != 0 && written == count;
}

bool usbReadReply(UsbPrinterClassOperationRoot& root, UsbPrinterClassContext* context, ParsedStatus* status) {
    uint32_t count = 0;
    // rawLength is set even when the read fails, to whatever arrived before the error.
    const bool read = root.read(context, status->raw, kUsbReplyLimit, &count);
    status->rawLength = count;
    return read;
}

void usbReadWaiting(UsbPrinterClassOperationRoot& root, UsbPrinterClassContext* context, ParsedStatus* status) {
    uint32_t count = 0;
    // A time-out of 0 takes only what is already waiting, and the result is ignored; rawLength is
    // 0 when nothing was there.
    root.read(context, status->raw, kUsbReplyLimit, &count, 0);
    status->rawLength = count;
}

void usbDropUnasked(UsbPrinterClassOperationRoot& root, UsbPrinterClassContext* context, DWORD timeoutMs) {
    uint8_t scratch[kUsbScratchSize];
    uint32_t count = 0;
    // The bytes land in a stack buffer and are thrown away, and a failed read changes nothing for
    // the caller.
    root.read(context, scratch, sizeof scratch, &count, timeoutMs);
}

// The printer's status: an automatic status back already waiting, else its
// real-time status replies; the online flag from the port status byte; the
// soft reset.
#include "usb_printer_class_operations.h"

#include "usb_printer_class_context.h"

#include "../common/completion_commands.h"
#include "../common/realtime_status_query.h"

namespace {

const char kStatusFrame[] = "USBPrinterClassGetParsedStatus";

// The USB printer-class driver's requests.
constexpr DWORD kGetLptStatus = 0x220030;
constexpr DWORD kSoftReset = 0x220040;

// Port status bits of the printer class.
constexpr uint8_t kNoError = 0x08;
constexpr uint8_t kSelected = 0x10;
constexpr uint8_t kPaperEmpty = 0x20;

// One request, then its reply after a pause. What the printer sent before
// the request is dropped first, so that the reply is what gets read.
RealTimeAsked askOnce(PortHandle* handle, RealTimeStatusRequest request, ParsedStatus* status, uint8_t* reply) {
    UsbPrinterClassContext* context = usbPrinterClassContextOf(handle);
    UsbPrinterClassOperationRoot root(kStatusFrame);
    usbDropUnasked(root, context, 0);
    const RealTimeStatusCommand command = realTimeStatusCommand(request);
    if (!usbWriteWhole(handle, command.bytes, sizeof command.bytes))
        return RealTimeAsked::Failed;
    Sleep(kUsbReplyWaitMs);
    return takeRealTimeReply(usbReadReply(root, context, status), status, reply);
}

const RealTimeStatusAsking kUsbAsking = {askOnce, realTimeQueryFails, realTimeReportsOffline};

} // namespace

int USBPrinterClassGetParsedStatus(PortHandle* handle, ParsedStatus* status) {
    UsbPrinterClassContext* context = usbPrinterClassContextOf(handle);
    {
        UsbPrinterClassOperationRoot root(kStatusFrame);
        // Only a status back the second read brings counts: the first one
        // takes what was left over from before. Both take what waits and
        // wait for nothing: the printer was asked nothing yet.
        usbDropUnasked(root, context, 0);
        usbReadWaiting(root, context, status);
        if (foundStatusBack(status))
            return 1;
    }
    if (!usbWriteWhole(handle, kFirstBeginCommand, kCompletionCommandLength))
        return 0;
    return askRealTimeStatus(handle, status, kUsbAsking);
}

int USBPrinterClassGetOnlineStatus(PortHandle* handle, uint32_t* online) {
    UsbPrinterClassOperationRoot root("USBPrinterClassGetOnlineStatus");
    uint8_t port = 0;
    if (!root.control(usbPrinterClassContextOf(handle), kGetLptStatus, &port, sizeof port))
        return 0;
    *online = (port & kNoError) && (port & kSelected) && !(port & kPaperEmpty) ? 1 : 0;
    return 1;
}

int USBPrinterClassResetDevice(PortHandle* handle) {
    UsbPrinterClassOperationRoot root("USBPrinterClassResetDevice");
    return root.control(usbPrinterClassContextOf(handle), kSoftReset, nullptr, 0) ? 1 : 0;
}

// Writes and reads through the device object; reads that return status bytes
// built from the parsed status when a settings letter asks for them.
#include "usb_printer_class_operations.h"

#include "usb_printer_class_context.h"

#include <cstring>

namespace {

// The b letter's status is seven bytes, appended only when all of them fit.
constexpr uint32_t kBlockStatusLength = 7;

// Any non-zero flag sets the bit; for example, bit(5, 3) gives 0x08.
uint8_t bit(uint32_t flag, int position) { return flag ? static_cast<uint8_t>(1u << position) : 0; }

// The status bytes of the letters q, t and b, each only while it fits.
uint32_t appendStatusBytes(const UsbPrinterClassContext* context, const ParsedStatus& s, uint8_t* out, uint32_t room) {
    uint32_t count = 0;
    // count never exceeds room, so room - count cannot wrap. With q, t and b and room 8, q and t
    // take one byte each, the 6 bytes left are fewer than 7, so b is skipped and 2 is returned.
    if (context->emulateQ && room - count >= 1)
        out[count++] = 0x20 | bit(s.compulsionSwitch, 7) | bit(s.receiptPaperEmpty, 3) | bit(s.offline, 2);
    if (context->emulateT && room - count >= 1)
        out[count++] = 0x10 | bit(s.presenterPaperJamError, 6) | bit(s.receiptPaperNearEmptyOuter, 5) |
                       bit(s.receiptPaperEmpty, 3) | bit(s.receiptPaperNearEmptyInner, 2);
    if (context->emulateB && room - count >= kBlockStatusLength) {
        uint8_t block[kBlockStatusLength] = {};
        // Bytes 2, 4, 5 and 6 of the block stay zero.
        block[0] = bit(s.coverOpen, 5) | bit(s.offline, 3) | bit(s.compulsionSwitch, 2);
        block[1] = bit(s.overTemp, 6) | bit(s.unrecoverableError, 5) | bit(s.cutterError, 3) | bit(s.mechError, 2);
        block[3] = bit(s.receiptBlackMarkDetection, 5) | bit(s.receiptPaperEmpty, 3) |
                   bit(s.receiptPaperNearEmptyInner || s.receiptPaperNearEmptyOuter, 2);
        std::memcpy(out + count, block, sizeof block);
        count += kBlockStatusLength;
    }
    return count;
}

} // namespace

int USBPrinterClassWritePort(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten) {
    UsbPrinterClassOperationRoot root("USBPrinterClassWritePort");
    return root.write(usbPrinterClassContextOf(handle), static_cast<const uint8_t*>(bytes), count, bytesWritten) ? 1
                                                                                                                 : 0;
}

int USBPrinterClassReadPort(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead) {
    UsbPrinterClassContext* context = usbPrinterClassContextOf(handle);
    // Without any letter, the read goes straight to the device.
    if (!context->emulateQ && !context->emulateT && !context->emulateB) {
        UsbPrinterClassOperationRoot root("USBPrinterClassReadPort");
        return root.read(context, static_cast<uint8_t*>(buffer), bytesWanted, bytesRead) ? 1 : 0;
    }
    *bytesRead = 0;
    ParsedStatus status;
    std::memset(&status, 0, sizeof status);
    if (!USBPrinterClassGetParsedStatus(handle, &status))
        return 0;
    *bytesRead = appendStatusBytes(context, status, static_cast<uint8_t*>(buffer), bytesWanted);
    return 1;
}

#include "usb_vendor_names.h"

#include "../../port/port_names.h"

namespace {

const WCHAR* const kProducts[kUsbVendorProductCount] = {TEXT("0002"), TEXT("0004"), TEXT("0006"), TEXT("000A")};

// COM1 to COM99.
bool isComNameLength(int length) { return length == 4 || length == 5; }

// The lengths of this transport's two prefixes in the port-name rules: the
// plain one, and the non-spooled one that begins with it.
struct VendorPrefixLengths {
    int plain = 0;
    int nonSpooled = 0;
};

VendorPrefixLengths vendorPrefixLengths() {
    VendorPrefixLengths lengths;
    for (int i = 0; i < kPortNameRuleCount; ++i) {
        if (kPortNameRules[i].portType != PortTypeUsbVendor)
            continue;
        const int length = prefixLength(kPortNameRules[i]);
        if (lengths.plain == 0 || length < lengths.plain)
            lengths.plain = length;
        if (length > lengths.nonSpooled)
            lengths.nonSpooled = length;
    }
    return lengths;
}

} // namespace

UsbVendorName usbVendorNameOf(LPCWSTR portName) {
    // The whole name's length alone decides, not which prefix it begins with:
    // a plain name as long as a non-spooled one with a COM name reads its COM
    // name from the same place.
    const VendorPrefixLengths prefix = vendorPrefixLengths();
    const int length = lstrlenW(portName);
    if (length == prefix.plain)
        return {UsbVendorNameForm::FirstDevice, portName + prefix.plain};
    if (isComNameLength(length - prefix.plain))
        return {UsbVendorNameForm::ComName, portName + prefix.plain};
    if (length - prefix.plain == kUsbVendorSerialLength)
        return {UsbVendorNameForm::SerialNumber, portName + prefix.plain};
    if (isComNameLength(length - prefix.nonSpooled))
        return {UsbVendorNameForm::ComName, portName + prefix.nonSpooled};
    return {UsbVendorNameForm::None, nullptr};
}

uint16_t usbVendorId() { return WIRELANE_USB_VENDOR_ID; }

void usbVendorIdPrefix(WCHAR (&prefix)[kUsbVendorIdPrefixLength + 1]) {
    wsprintfW(prefix, TEXT("\\??\\USB#VID_%04X"), static_cast<unsigned>(usbVendorId()));
}

void usbVendorSerialPrefix(int product, LPCWSTR serialNumber, WCHAR (&prefix)[kUsbVendorSerialPrefixLength + 1]) {
    WCHAR device[kUsbVendorSerialPrefixLength + 1] = {};
    wsprintfW(device, TEXT("\\??\\USB#VID_%04X&PID_%s"), static_cast<unsigned>(usbVendorId()), kProducts[product]);
    WCHAR serial[kUsbVendorSerialLength + 1] = {};
    lstrcpynW(serial, serialNumber, kUsbVendorSerialLength + 1);
    wsprintfW(prefix, TEXT("%s#%s"), device, serial);
}

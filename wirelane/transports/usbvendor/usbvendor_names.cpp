/*
 * Classifies a port name by its length alone, and builds device-path prefixes from the vendor id
 * and, for one product index, its product id and a serial number.
 */
#include "usbvendor_names.h"

namespace {

constexpr int kShortPrefixLength = 7; // "USBVEN:"
constexpr int kLongPrefixLength = 23; // "USBVEN:KELO_NONSPOOLED_"

const WCHAR* const kProducts[kUsbVendorProductCount] = {TEXT("0002"), TEXT("0004"), TEXT("0006"), TEXT("000A")};

} // namespace

UsbVendorName usbVendorNameOf(LPCWSTR portName) {
    // A length of 7 is the short prefix alone, so the returned rest points at the terminator; 11
    // or 12 leave four or five characters after the short prefix, and 27 or 28 leave the same
    // after the long one.
    switch (lstrlenW(portName)) {
    case 7:
        return {UsbVendorNameForm::FirstDevice, portName + kShortPrefixLength};
    case 11:
    case 12:
        return {UsbVendorNameForm::ComName, portName + kShortPrefixLength};
    case 15:
        return {UsbVendorNameForm::SerialNumber, portName + kShortPrefixLength};
    case 27:
    case 28:
        return {UsbVendorNameForm::ComName, portName + kLongPrefixLength};
    default:
        return {UsbVendorNameForm::None, nullptr};
    }
}

uint16_t usbVendorId() { return WIRELANE_USB_VENDOR_ID; }

void usbVendorIdPrefix(WCHAR (&prefix)[kUsbVendorIdPrefixLength + 1]) {
    wsprintfW(prefix, TEXT("\\??\\USB#VID_%04X"), static_cast<unsigned>(usbVendorId()));
}

void usbVendorSerialPrefix(int product, LPCWSTR serialNumber, WCHAR (&prefix)[kUsbVendorSerialPrefixLength + 1]) {
    WCHAR device[kUsbVendorSerialPrefixLength + 1] = {};
    // product indexes kProducts, so it must lie below kUsbVendorProductCount.
    wsprintfW(device, TEXT("\\??\\USB#VID_%04X&PID_%s"), static_cast<unsigned>(usbVendorId()), kProducts[product]);
    WCHAR serial[kUsbVendorSerialLength + 1] = {};
    lstrcpynW(serial, serialNumber, kUsbVendorSerialLength + 1);
    wsprintfW(prefix, TEXT("%s#%s"), device, serial);
}

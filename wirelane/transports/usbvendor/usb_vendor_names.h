// What a vendor USB port name asks for, by its length, and the names the
// vendor's driver registers its printers under.
#pragma once

#include <windows.h>

#include <cstdint>

enum class UsbVendorNameForm {
    FirstDevice,  // the plain prefix alone
    ComName,      // a COM name after the plain or the non-spooled prefix
    SerialNumber, // eight characters after the plain prefix
    None,         // the open fails
};

struct UsbVendorName {
    UsbVendorNameForm form;
    LPCWSTR rest; // the COM name or the serial number within the port name
};

UsbVendorName usbVendorNameOf(LPCWSTR portName);

// The vendor's USB vendor id, fixed when the library is built.
uint16_t usbVendorId();

// "\??\USB#VID_" and the vendor id in four upper-case hex digits (16
// characters): how a SERIALCOMM value of the vendor's devices begins.
constexpr int kUsbVendorIdPrefixLength = 16;
void usbVendorIdPrefix(WCHAR (&prefix)[kUsbVendorIdPrefixLength + 1]);

// The products searched for a serial number, in order.
constexpr int kUsbVendorProductCount = 4;
constexpr int kUsbVendorSerialLength = 8;
// "\??\USB#VID_vvvv&PID_pppp#" and the serial number: 34 characters.
constexpr int kUsbVendorSerialPrefixLength = 34;
void usbVendorSerialPrefix(int product, LPCWSTR serialNumber, WCHAR (&prefix)[kUsbVendorSerialPrefixLength + 1]);

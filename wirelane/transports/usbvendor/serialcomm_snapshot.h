// The COM ports the system lists under HARDWARE\DEVICEMAP\SERIALCOMM, read
// once per search: value names are device instance paths, texts COM names.
#pragma once

#include "usb_vendor_context.h"

#include <memory>

constexpr int kSerialCommValueLimit = 256;
constexpr DWORD kSerialCommNameCapacity = 261;   // 260 characters and the terminator
constexpr DWORD kSerialCommDataLimitBytes = 520; // what is read of a text

struct SerialCommValue {
    WCHAR name[kSerialCommNameCapacity];
    WCHAR comName[kUsbVendorComNameCapacity]; // always terminated
};

struct SerialCommSnapshot {
    int count;
    SerialCommValue values[kSerialCommValueLimit];
};

// In index order, stopping at the first value that cannot be read or is not
// a text; empty when the key is not there. Null only when memory runs out.
std::unique_ptr<SerialCommSnapshot> readSerialCommSnapshot();

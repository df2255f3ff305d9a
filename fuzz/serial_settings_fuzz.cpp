// The serial settings string and the device path built from a port name,
// both caller input: any UTF-16 text, split at the first zero character.
#include "transports/serial/serial_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<WCHAR> text(size / sizeof(WCHAR) + 2, 0);
    std::memcpy(text.data(), data, size / sizeof(WCHAR) * sizeof(WCHAR));
    // The settings end at the first zero; the port name follows it.
    const WCHAR* settings = text.data();
    const WCHAR* portName = settings;
    while (*portName != 0)
        ++portName;
    ++portName;

    SerialLineSettings line{};
    if (readSerialSettings(settings, line)) {
        if (line.dataBits != 7 && line.dataBits != 8)
            __builtin_trap();
        if (line.stopBits != 1 && line.stopBits != 2)
            __builtin_trap();
    }
    WCHAR path[kSerialDevicePathCapacity];
    if (buildSerialDevicePath(portName, path)) {
        // A path that fits is terminated inside the buffer.
        size_t length = 0;
        while (length < kSerialDevicePathCapacity && path[length] != 0)
            ++length;
        if (length == kSerialDevicePathCapacity)
            __builtin_trap();
    }
    return 0;
}

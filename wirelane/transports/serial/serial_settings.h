// The settings string of a serial port, "baud,parity,data,stop,flow[,np]",
// and the device path of a port name.
#pragma once

#include <windows.h>

#include <cstddef>

struct SerialLineSettings {
    DWORD baudRate;
    WCHAR parity;      // 'n', 'e' or 'o'
    BYTE dataBits;     // 7 or 8
    BYTE stopBits;     // 1 or 2
    WCHAR flowControl; // 'n', 'c' or 'h'
};

// Reads the five fields; false when one is missing or not an accepted value.
// There are no defaults.
bool readSerialSettings(LPCWSTR settings, SerialLineSettings& line);

// "\\.\" and the port name, without a leading "SERIAL:" (case as written);
// false when the path does not fit the buffer.
constexpr std::size_t kSerialDevicePathCapacity = 261;
bool buildSerialDevicePath(LPCWSTR portName, WCHAR (&path)[kSerialDevicePathCapacity]);

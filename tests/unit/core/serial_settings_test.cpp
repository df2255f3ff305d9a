/*
 * Checks the serial settings parser and the device-path builder. readSerialSettings reads a
 * comma-separated baud rate, parity, data bits, stop bits and flow control into a
 * SerialLineSettings, and succeeds only when every value is one it lists. buildSerialDevicePath
 * puts the device namespace before the port name in a fixed-size buffer.
 */
#include "transports/serial/serial_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SettingsCase {
    LPCWSTR settings;
    bool accepted;
    DWORD baudRate;
    WCHAR parity;
    BYTE dataBits;
    BYTE stopBits;
    WCHAR flowControl;
};

// Leading blanks, a plus sign, text after the baud digits and a sixth field are tolerated. Refused
// are 1200 baud, upper-case parity, a missing or empty fifth field, a minus sign, an overflowing
// number and an empty baud rate.
TEST(SerialSettings, AcceptsTheListedValuesOnly) {
    const SettingsCase cases[] = {
        {TEXT("9600,n,8,1,n"), true, 9600, 'n', 8, 1, 'n'},
        {TEXT("9600,even,8,1,n"), true, 9600, 'e', 8, 1, 'n'}, // only the first letter counts
        {TEXT("2400,o,7,2,c"), true, 2400, 'o', 7, 2, 'c'},
        {TEXT("4800,n,8,1,h"), true, 4800, 'n', 8, 1, 'h'},
        {TEXT("19200,n,8,1,n"), true, 19200, 'n', 8, 1, 'n'},
        {TEXT("38400,n,8,1,n"), true, 38400, 'n', 8, 1, 'n'},
        {TEXT("57600,n,8,1,n"), true, 57600, 'n', 8, 1, 'n'},
        {TEXT("115200,n,8,1,n"), true, 115200, 'n', 8, 1, 'n'},
        {TEXT(" \t+9600baud,n,8,1,n,np"), true, 9600, 'n', 8, 1, 'n'},
        {TEXT("1200,n,8,1,n"), false, 0, 0, 0, 0, 0},
        {TEXT("9600,N,8,1,n"), false, 0, 0, 0, 0, 0},
        {TEXT("9600,n,6,1,n"), false, 0, 0, 0, 0, 0},
        {TEXT("9600,n,8,1"), false, 0, 0, 0, 0, 0},
        {TEXT("9600,n,8,3,n"), false, 0, 0, 0, 0, 0},
        {TEXT("9600,n,8,1,x"), false, 0, 0, 0, 0, 0},
        {TEXT("9600,n,8,1,"), false, 0, 0, 0, 0, 0},
        {TEXT("-9600,n,8,1,n"), false, 0, 0, 0, 0, 0},
        {TEXT("96000000000000000009600,n,8,1,n"), false, 0, 0, 0, 0, 0},
        {TEXT(",n,8,1,n"), false, 0, 0, 0, 0, 0},
        {TEXT(""), false, 0, 0, 0, 0, 0},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Zeroed first; a refused case is judged by the return value alone.
        SerialLineSettings line{};
        ASSERT_EQ(readSerialSettings(c.settings, line), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(line.baudRate, c.baudRate);
        EXPECT_EQ(line.parity, c.parity);
        EXPECT_EQ(line.dataBits, c.dataBits);
        EXPECT_EQ(line.stopBits, c.stopBits);
        EXPECT_EQ(line.flowControl, c.flowControl);
    }
}

using WString = std::basic_string<WCHAR>;

WString devicePath(const WString& portName) {
    WCHAR path[kSerialDevicePathCapacity];
    if (!buildSerialDevicePath(portName.c_str(), path))
        return TEXT("(does not fit)");
    return path;
}

// Only the upper-case SERIAL: prefix is stripped; the lower-case spelling stays whole after the
// namespace.
TEST(SerialSettings, DevicePathDropsAnExactSerialPrefixOnly) {
    EXPECT_EQ(devicePath(TEXT("COM3")), TEXT("\\\\.\\COM3"));
    EXPECT_EQ(devicePath(TEXT("SERIAL:KELO_NONSPOOLED_COM1")), TEXT("\\\\.\\KELO_NONSPOOLED_COM1"));
    EXPECT_EQ(devicePath(TEXT("serial:kelo_nonspooled_com1")), TEXT("\\\\.\\serial:kelo_nonspooled_com1"));
}

TEST(SerialSettings, DevicePathMustFitItsBuffer) {
    // Four characters of namespace, the name and a terminator.
    const size_t longestName = kSerialDevicePathCapacity - 5;
    // With capacity N, a name of N-5 characters makes a path of N-1 characters plus the
    // terminator, and one character more must be refused.
    EXPECT_EQ(devicePath(WString(longestName, TEXT('C'))).size(), longestName + 4);
    EXPECT_EQ(devicePath(WString(longestName + 1, TEXT('C'))), TEXT("(does not fit)"));
}

} // namespace

#include "transports/serial/serial_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SettingsCase {
    const char16_t* settings;
    bool accepted;
    DWORD baudRate;
    WCHAR parity;
    BYTE dataBits;
    BYTE stopBits;
    WCHAR flowControl;
};

TEST(SerialSettings, AcceptsTheListedValuesOnly) {
    const SettingsCase cases[] = {
        {u"9600,n,8,1,n", true, 9600, 'n', 8, 1, 'n'},
        {u"9600,even,8,1,n", true, 9600, 'e', 8, 1, 'n'}, // only the first letter counts
        {u"2400,o,7,2,c", true, 2400, 'o', 7, 2, 'c'},
        {u"4800,n,8,1,h", true, 4800, 'n', 8, 1, 'h'},
        {u"19200,n,8,1,n", true, 19200, 'n', 8, 1, 'n'},
        {u"38400,n,8,1,n", true, 38400, 'n', 8, 1, 'n'},
        {u"57600,n,8,1,n", true, 57600, 'n', 8, 1, 'n'},
        {u"115200,n,8,1,n", true, 115200, 'n', 8, 1, 'n'},
        {u" \t+9600baud,n,8,1,n,np", true, 9600, 'n', 8, 1, 'n'},
        {u"1200,n,8,1,n", false},
        {u"9600,N,8,1,n", false},
        {u"9600,n,6,1,n", false},
        {u"9600,n,8,1", false},
        {u"9600,n,8,3,n", false},
        {u"9600,n,8,1,x", false},
        {u"9600,n,8,1,", false},
        {u"-9600,n,8,1,n", false},
        {u"96000000000000000009600,n,8,1,n", false},
        {u",n,8,1,n", false},
        {u"", false},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(std::string(c.settings, c.settings + std::char_traits<char16_t>::length(c.settings)));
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

std::u16string devicePath(const std::u16string& portName) {
    WCHAR path[kSerialDevicePathCapacity];
    if (!buildSerialDevicePath(portName.c_str(), path))
        return u"(does not fit)";
    return path;
}

TEST(SerialSettings, DevicePathDropsAnExactSerialPrefixOnly) {
    EXPECT_EQ(devicePath(u"COM3"), u"\\\\.\\COM3");
    EXPECT_EQ(devicePath(u"SERIAL:KELO_NONSPOOLED_COM1"), u"\\\\.\\KELO_NONSPOOLED_COM1");
    EXPECT_EQ(devicePath(u"serial:kelo_nonspooled_com1"), u"\\\\.\\serial:kelo_nonspooled_com1");
}

TEST(SerialSettings, DevicePathMustFitItsBuffer) {
    // Four characters of namespace, the name and a terminator.
    const size_t longestName = kSerialDevicePathCapacity - 5;
    EXPECT_EQ(devicePath(std::u16string(longestName, u'C')).size(), longestName + 4);
    EXPECT_EQ(devicePath(std::u16string(longestName + 1, u'C')), u"(does not fit)");
}

} // namespace

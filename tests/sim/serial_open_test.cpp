// Opening a serial port: the settings string, the device, the port lock.
#include "serial_printer.h"

#include <thread>

namespace {

// One accepted settings string and the line values it must produce. The fifth field (n, c or h)
// does not change the expected handshake flags: every case is checked against the same ones below.
struct AcceptedCase {
    const char16_t* settings;
    DWORD baudRate;
    BYTE parity;
    BYTE byteSize;
    BYTE stopBits;
};

// Each string opens the device with its own baud rate, parity, data bits and stop bits. The 250
// passed to open becomes both the read and the write timeout.
TEST_F(SerialPrinterTest, AcceptedSettingsReachTheLine) {
    const AcceptedCase cases[] = {
        {u"9600,n,8,1,n", 9600, NOPARITY, 8, ONESTOPBIT},   {u"9600,even,8,1,n", 9600, EVENPARITY, 8, ONESTOPBIT},
        {u"2400,o,7,2,n", 2400, ODDPARITY, 7, TWOSTOPBITS}, {u"4800,n,8,1,c", 4800, NOPARITY, 8, ONESTOPBIT},
        {u"19200,n,8,1,h", 19200, NOPARITY, 8, ONESTOPBIT}, {u"38400,n,8,1,n", 38400, NOPARITY, 8, ONESTOPBIT},
        {u"57600,n,8,1,n", 57600, NOPARITY, 8, ONESTOPBIT}, {u"115200,n,8,1,n,np", 115200, NOPARITY, 8, ONESTOPBIT},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(narrow(c.settings));
        WirelanePort port = open(c.settings, 250);
        ASSERT_NE(port, nullptr) << openFailure();
        ASSERT_TRUE(line().isOpen());
        const DCB dcb = line().lineSettings();
        EXPECT_EQ(dcb.BaudRate, c.baudRate);
        EXPECT_EQ(dcb.Parity, c.parity);
        // The parity check flag follows the parity letter: "9600,even,8,1,n" expects 1 and
        // "9600,n,8,1,n" expects 0.
        EXPECT_EQ(dcb.fParity, c.parity == NOPARITY ? 0u : 1u);
        EXPECT_EQ(dcb.ByteSize, c.byteSize);
        EXPECT_EQ(dcb.StopBits, c.stopBits);
        // No handshaking by the driver; DTR and RTS held on.
        EXPECT_EQ(dcb.fBinary, 1u);
        EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
        EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
        EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
        EXPECT_EQ(dcb.fDsrSensitivity, 0u);
        EXPECT_EQ(dcb.fTXContinueOnXoff, 1u);
        EXPECT_EQ(dcb.fOutX, 0u);
        EXPECT_EQ(dcb.fInX, 0u);
        EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
        EXPECT_EQ(dcb.fAbortOnError, 0u);
        EXPECT_TRUE(line().dtr());
        EXPECT_TRUE(line().rts());
        // The interval and both multipliers are zero, so each read or write waits at most the
        // constant. That constant is the 250 ms given to open.
        const COMMTIMEOUTS timeouts = line().timeouts();
        EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
        EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
        EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 250u);
        EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
        EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 250u);
        // Both driver queues are sized to 256 bytes, whatever the baud rate.
        EXPECT_EQ(line().inputQueueSize(), 256u);
        EXPECT_EQ(line().outputQueueSize(), 256u);
        close(port);
        EXPECT_FALSE(line().isOpen());
    }
}

// The refused strings are an unlisted baud rate, an upper-case parity letter, six data bits, a
// missing fifth field and an empty string. Each fails with ERROR_INVALID_PARAMETER, and the line
// is never opened or purged.
TEST_F(SerialPrinterTest, RefusedSettingsOpenNoDevice) {
    for (const char16_t* settings : {u"1200,n,8,1,n", u"9600,N,8,1,n", u"9600,n,6,1,n", u"9600,n,8,1", u""}) {
        SCOPED_TRACE(narrow(settings));
        // Cleared first, so the check sees the error set by this open and not one left from an
        // earlier call.
        SetLastError(0);
        EXPECT_EQ(open(settings), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(line().purgeCount(), 0u);
        EXPECT_FALSE(line().isOpen());
    }
}

TEST_F(SerialPrinterTest, DeviceFailuresFailTheOpen) {
    // Absent.
    EXPECT_EQ(openNamed(deviceName() + u"0", u"9600,n,8,1,n"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The lower-case prefix is chosen as serial but kept in the device path.
    EXPECT_EQ(openNamed(u"serial:kelo_nonspooled_" + deviceName(), u"9600,n,8,1,n"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Held by another program: serial devices are exclusive.
    const std::u16string path = u"\\\\.\\" + deviceName();
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open(u"9600,n,8,1,n"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Released before the remaining opens, so they find the device free again.
    CloseHandle(other);
    // A device path longer than the library holds.
    EXPECT_EQ(openNamed(u"COM" + std::u16string(300, u'9'), u"9600,n,8,1,n"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    // The named form opens the device named after "SERIAL:".
    const std::u16string named = u"KELO_NONSPOOLED_" + deviceName();
    // The extra device is registered only for this check. It is removed after closeAll, so later
    // tests do not see it.
    auto namedLine = winsim::testing::addSerialDevice(named, nullptr);
    EXPECT_NE(openNamed(u"SERIAL:" + named, u"9600,n,8,1,n"), nullptr) << openFailure();
    EXPECT_TRUE(namedLine->isOpen());
    closeAll();
    winsim::testing::removeSerialDevice(named);
}

// While one handle is open, the same name, its lower-case form and the SERIAL: form are each
// refused with ERROR_ALREADY_EXISTS.
TEST_F(SerialPrinterTest, OneNameFormHoldsThePortAgainstTheOthers) {
    WirelanePort first = open(u"9600,n,8,1,n");
    ASSERT_NE(first, nullptr) << openFailure();
    std::u16string lower = deviceName();
    // Only ASCII A to Z are lowered; other characters are kept.
    for (char16_t& c : lower)
        c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    for (const std::u16string& name : {deviceName(), lower, u"SERIAL:KELO_NONSPOOLED_" + deviceName()}) {
        WirelanePort second = nullptr;
        DWORD error = 0;
        // GetLastError is per thread, so it is read inside the thread that opened. Both results
        // are checked only after join.
        std::thread other([&] {
            second = OpenPortW(name.c_str(), u"9600,n,8,1,n", 200);
            error = GetLastError();
        });
        other.join();
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
}

} // namespace

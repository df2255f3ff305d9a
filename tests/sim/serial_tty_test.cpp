// A COM port the device map puts on a pseudo-terminal, with printersim on
// its other side: the exported API and the communications calls through the
// real termios path.
#include "host_devices.h"
#include "sim_support.h"

#include "printersim/pty_link.h"

#include <winsim/testing.h>

#include <fcntl.h>
#include <future>
#include <termios.h>
#include <unistd.h>

namespace {

using printersim::Flag;

class TtySerialTest : public testing::Test {
  protected:
    void SetUp() override {
        handlesBefore_ = winsim::testing::openHandleCount();
        model_ = fastPrinter();
        link_ = std::make_unique<printersim::PtyLink>(*model_);
        name_ = processDeviceName("WIRELANE_SIM_TTY_COM", "COM71");
        map_ = std::make_unique<DeviceMapScope>(narrow(name_) + " = " + link_->slavePath());
    }
    void TearDown() override {
        ports_.closeAll();
        map_.reset();
        link_.reset();
        EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_) << "a handle was left open";
    }

    WirelanePort open(const std::u16string& settings, uint32_t timeoutMs = 1000) {
        return ports_.open(name_, settings, timeoutMs);
    }
    // The port's device, opened as the transport does.
    HANDLE openDevice() const {
        const std::u16string path = u"\\\\.\\" + name_;
        return CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }
    // The line goes away, as when the printer's cable or adapter is pulled.
    void pullTheLine() { link_.reset(); }

    std::unique_ptr<printersim::PrinterModel> model_;
    std::unique_ptr<printersim::PtyLink> link_;
    std::u16string name_;
    std::unique_ptr<DeviceMapScope> map_;
    OpenPorts ports_;
    size_t handlesBefore_ = 0;
};

// The settings string's line settings reach the tty itself. A
// pseudo-terminal keeps the speed, the stop bits and odd or even parity, but
// forces 8 data bits and clears the parity enable bit whatever is set.
TEST_F(TtySerialTest, LineSettingsReachTheTty) {
    // Opened before the port takes the line for itself: the settings are the tty's.
    const int observer = ::open(link_->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(observer, 0);
    const struct {
        const char16_t* settings;
        speed_t speed;
        bool oddParity;
        bool twoStopBits;
    } cases[] = {
        {u"19200,e,7,2,n", B19200, false, true},
        {u"115200,o,8,1,n", B115200, true, false},
        {u"9600,n,8,1,n", B9600, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.settings));
        WirelanePort port = open(c.settings);
        ASSERT_NE(port, nullptr) << GetLastError();
        termios t{};
        ASSERT_EQ(tcgetattr(observer, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.oddParity);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "not a raw line";
        ports_.close(port);
    }
    ::close(observer);
}

TEST_F(TtySerialTest, StatusWriteAndCheckedBlock) {
    WirelanePort port = open(u"9600,n,8,1,n");
    ASSERT_NE(port, nullptr) << GetLastError();

    ParsedStatusV0 status{};
    ASSERT_EQ(GetParsedStatus(port, &status), 1);
    EXPECT_EQ(status.offline, 0u);
    model_->setFlag(Flag::CoverOpen, true);
    ASSERT_EQ(GetParsedStatus(port, &status), 1);
    EXPECT_EQ(status.offline, 1u);
    EXPECT_EQ(status.coverOpen, 1u);
    model_->setFlag(Flag::CoverOpen, false);

    writeAll(port, "OVER THE TTY\n");
    EXPECT_TRUE(printedEventually(*model_, "OVER THE TTY", 60s));

    StatusRecord begin(0);
    ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    EXPECT_EQ(begin.v2.offline, 0u);
    writeAll(port, "CHECKED\n");
    StatusRecord end(0);
    ASSERT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
    EXPECT_EQ(end.v2.offline, 0u);
    EXPECT_EQ(end.v2.etbCounter, 1u);
    // Confirmed means printed.
    EXPECT_EQ(printedLines(*model_), (std::vector<std::string>{"OVER THE TTY", "CHECKED"}));
}

// A time-out of 0 never waits for a printer that does not answer.
TEST_F(TtySerialTest, ZeroTimeOutNeverWaitsForASilentPrinter) {
    model_->setMuted(true);
    WirelanePort port = open(u"9600,n,8,1,n", 0);
    ASSERT_NE(port, nullptr) << GetLastError();
    expectNoWaitForASilentPrinter(port);
}

// A line that goes away fails the calls with "device not connected", ends a
// read that waits on it, and is not there to open again.
TEST_F(TtySerialTest, ALineThatGoesAway) {
    model_->setMuted(true);
    WirelanePort port = open(u"9600,n,8,1,n", 600000);
    ASSERT_NE(port, nullptr) << GetLastError();
    std::promise<void> reading;
    auto waitingRead = std::async(std::launch::async, [&] {
        uint8_t byte = 0;
        uint32_t count = 0;
        reading.set_value();
        const int result = ReadPort(port, &byte, 1, &count);
        return std::make_pair(result, GetLastError());
    });
    reading.get_future().wait();
    pullTheLine();
    const auto [readResult, readError] = waitingRead.get();
    EXPECT_EQ(readResult, 0);
    EXPECT_EQ(readError, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));

    uint32_t written = 0;
    EXPECT_EQ(WritePort(port, "LOST\n", 5, &written), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    ports_.close(port);
    EXPECT_EQ(open(u"9600,n,8,1,n"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// One open at a time, as a COM port: a second open of the device is
// refused, and the library's second open of the port finds it held.
TEST_F(TtySerialTest, OneOpenAtATime) {
    HANDLE first = openDevice();
    ASSERT_NE(first, INVALID_HANDLE_VALUE) << GetLastError();
    SetLastError(0xDEAD);
    EXPECT_EQ(openDevice(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Not even a program that does not ask for the lock shares the line
    // (TIOCEXCL; root is let through it, so only when not root).
    if (geteuid() != 0) {
        EXPECT_LT(::open(link_->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC), 0);
        EXPECT_EQ(errno, EBUSY);
    }
    CloseHandle(first);

    WirelanePort port = open(u"9600,n,8,1,n");
    ASSERT_NE(port, nullptr) << GetLastError();
    // The port lock is taken per thread, as another program would.
    auto second = std::async(std::launch::async, [&] {
                      WirelanePort other = OpenPortW(name_.c_str(), u"9600,n,8,1,n", 50);
                      return std::make_pair(other, GetLastError());
                  }).get();
    EXPECT_EQ(second.first, nullptr);
    EXPECT_EQ(second.second, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

// The communications calls on the tty: purge and the count of bytes
// waiting, the read time-outs, the modem lines.
TEST_F(TtySerialTest, CommunicationsCallsOnTheTty) {
    HANDLE device = openDevice();
    ASSERT_NE(device, INVALID_HANDLE_VALUE) << GetLastError();
    COMMTIMEOUTS atOnce{MAXDWORD, 0, 0, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(device, &atOnce));

    const uint8_t ask[] = {0x10, 0x04, 0x01};
    DWORD moved = 0;
    ASSERT_TRUE(WriteFile(device, ask, sizeof ask, &moved, nullptr));
    EXPECT_EQ(moved, 3u);
    COMSTAT stat{};
    DWORD errors = 99;
    EXPECT_TRUE(eventually([&] { return ClearCommError(device, &errors, &stat) && stat.cbInQue == 1; }));
    EXPECT_EQ(errors, 0u);
    ASSERT_TRUE(PurgeComm(device, PURGE_RXCLEAR | PURGE_TXCLEAR));
    ASSERT_TRUE(ClearCommError(device, &errors, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    uint8_t reply[4];
    ASSERT_TRUE(ReadFile(device, reply, sizeof reply, &moved, nullptr));
    EXPECT_EQ(moved, 0u) << "the purged reply was read";

    // The first bytes end a read that waits for them; the total ends one that waits in vain.
    COMMTIMEOUTS firstBytes{MAXDWORD, MAXDWORD, 60000, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(device, &firstBytes));
    ASSERT_TRUE(WriteFile(device, ask, sizeof ask, &moved, nullptr));
    ASSERT_TRUE(ReadFile(device, reply, sizeof reply, &moved, nullptr));
    EXPECT_EQ(moved, 1u);
    model_->setMuted(true);
    COMMTIMEOUTS shortTotal{0, 0, 20, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(device, &shortTotal));
    ASSERT_TRUE(WriteFile(device, ask, sizeof ask, &moved, nullptr));
    ASSERT_TRUE(ReadFile(device, reply, sizeof reply, &moved, nullptr));
    EXPECT_EQ(moved, 0u);
    COMMTIMEOUTS refused{MAXDWORD, MAXDWORD, MAXDWORD, 0, 0};
    EXPECT_FALSE(SetCommTimeouts(device, &refused));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // A pseudo-terminal has no modem lines: DTR and RTS come back as DSR and CTS.
    DWORD modem = 0;
    ASSERT_TRUE(GetCommModemStatus(device, &modem));
    EXPECT_EQ(modem, static_cast<DWORD>(MS_CTS_ON | MS_DSR_ON));
    ASSERT_TRUE(EscapeCommFunction(device, CLRDTR));
    ASSERT_TRUE(GetCommModemStatus(device, &modem));
    EXPECT_EQ(modem, static_cast<DWORD>(MS_CTS_ON));

    // Settings a tty cannot take are refused and leave the line as it was.
    DCB dcb{};
    ASSERT_TRUE(GetCommState(device, &dcb));
    DCB odd = dcb;
    odd.BaudRate = 12345;
    EXPECT_FALSE(SetCommState(device, &odd));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DCB after{};
    ASSERT_TRUE(GetCommState(device, &after));
    EXPECT_EQ(after.BaudRate, dcb.BaudRate);
    CloseHandle(device);
}

} // namespace

// The printer behind a COM device of winsim's simulated machine, driven the way
// a Windows program drives a serial printer.
#include <gtest/gtest.h>

#include <windows.h>

#include "model_support.h"
#include "printersim/winsim_serial_link.h"

namespace printersim::test {
namespace {

class WinsimSerialLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        handlesBefore_ = winsim::testing::openHandleCount();
        // With OPEN_EXISTING and no sharing, the open only works because link_ already made COM5
        // exist.
        port_ = CreateFileW(u"\\\\.\\COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(port_, INVALID_HANDLE_VALUE);
        // Reads and writes give up after 5000 ms in total, so a missing answer fails the test
        // instead of hanging it.
        COMMTIMEOUTS timeouts{0, 0, 5000, 0, 5000};
        ASSERT_TRUE(SetCommTimeouts(port_, &timeouts));
    }
    void TearDown() override {
        closePort();
        EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_);
    }
    void closePort() {
        if (port_ != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(port_));
        }
        // Cleared even after a close, so TearDown after an explicit closePort closes nothing
        // twice.
        port_ = INVALID_HANDLE_VALUE;
    }
    void write(const Bytes& b) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(port_, b.data(), static_cast<DWORD>(b.size()), &written, nullptr));
        ASSERT_EQ(written, b.size());
    }
    Bytes read(DWORD wanted) {
        Bytes b(wanted);
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(port_, b.data(), wanted, &got, nullptr));
        b.resize(got);
        return b;
    }
    void escape(DWORD function) { ASSERT_TRUE(EscapeCommFunction(port_, function)); }

    PrinterModel model_;
    WinsimSerialLink link_{model_, u"COM5"};
    HANDLE port_ = INVALID_HANDLE_VALUE;

  private:
    std::size_t handlesBefore_ = 0;
};

TEST_F(WinsimSerialLinkTest, PrintsWhatTheHostWritesAndAnswersThroughReadFile) {
    DWORD modem = 0;
    ASSERT_TRUE(GetCommModemStatus(port_, &modem));
    // A fresh port reports CTS and DSR on, with nothing else set.
    EXPECT_EQ(modem, MS_CTS_ON | MS_DSR_ON);

    write(text("over the line\n"));
    write(bytes({0x10, 0x04, 0x01}));
    EXPECT_EQ(hex(read(1)), "12");
    model_.setFlag(Flag::CoverOpen, true);
    write(bytes({0x10, 0x04, 0x02}));
    // With the cover open, the answer to DLE EOT 2 becomes 0x16. The flag is cleared again before
    // the end exchange, so that exchange sees a closed cover.
    EXPECT_EQ(hex(read(1)), "16");
    model_.setFlag(Flag::CoverOpen, false);

    write(kEndCommand + kEndPoll);
    EXPECT_EQ(hex(read(16)), hex(endCommandAnswer(1) + endAnswer(1)));
    EXPECT_EQ(printedLines(model_), std::vector<std::string>{"over the line"});
}

TEST_F(WinsimSerialLinkTest, DtrPulseResetsThePrinterButReopeningDoesNot) {
    model_.setEtbCounter(5);
    // A drop of DTR followed by a raise counts as one reset, and it clears the ETB counter from 5
    // to 0.
    escape(CLRDTR);
    escape(SETDTR);
    EXPECT_EQ(link_.resetCount(), 1u);
    EXPECT_EQ(model_.status().etbCounter, 0);

    model_.setEtbCounter(3);
    // Closing and reopening the handle must leave both the reset count and the counter of 3 as
    // they were.
    closePort();
    port_ = CreateFileW(u"\\\\.\\COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port_, INVALID_HANDLE_VALUE);
    EXPECT_EQ(link_.resetCount(), 1u);
    EXPECT_EQ(model_.status().etbCounter, 3);
}

TEST_F(WinsimSerialLinkTest, RecordsTheLineSettingsTheHostChose) {
    DCB dcb;
    ASSERT_TRUE(GetCommState(port_, &dcb));
    dcb.BaudRate = CBR_38400;
    dcb.Parity = ODDPARITY;
    dcb.fParity = TRUE;
    dcb.fOutxDsrFlow = TRUE;
    ASSERT_TRUE(SetCommState(port_, &dcb));
    // The link keeps the DCB the host last set, read here from the device side.
    const DCB seen = link_.line().lineSettings();
    EXPECT_EQ(seen.BaudRate, 38400u);
    EXPECT_EQ(seen.Parity, ODDPARITY);
    EXPECT_EQ(seen.fOutxDsrFlow, 1u);
    EXPECT_EQ(link_.line().timeouts().ReadTotalTimeoutConstant, 5000u);

    // With DSR flow control, a printer that drops DSR takes nothing.
    COMMTIMEOUTS timeouts{0, 0, 5000, 0, 20};
    // A 20 ms write total lets the blocked write end quickly.
    ASSERT_TRUE(SetCommTimeouts(port_, &timeouts));
    link_.line().setDsr(false);
    DWORD written = 99;
    // A serial write that times out still returns TRUE, and reports the bytes taken: none here,
    // with DSR down.
    EXPECT_TRUE(WriteFile(port_, "x\n", 2, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(model_.queuedBytes(), 0u);
}

TEST(WinsimSerialLink, UnplugsItsDeviceWhenItGoes) {
    {
        PrinterModel model;
        // The device lives as long as the link object, so it is gone once this block ends.
        WinsimSerialLink link(model, u"COM6");
        HANDLE port = CreateFileW(u"\\\\.\\COM6", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        CloseHandle(port);
    }
    // Cleared so the error checked next can only come from the CreateFileW below.
    SetLastError(0);
    EXPECT_EQ(CreateFileW(u"\\\\.\\COM6", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
} // namespace printersim::test

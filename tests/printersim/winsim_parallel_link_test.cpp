// The printer behind an LPT device of winsim's simulated machine, driven the
// way a Windows program drives a parallel printer.
#include <gtest/gtest.h>

#include <windows.h>

#include <ntddpar.h>

#include "model_support.h"
#include "printersim/winsim_parallel_link.h"

namespace printersim::test {
namespace {

// Same value as the serial driver's IOCTL_SERIAL_SET_TIMEOUTS, which the LPT device takes here to
// set its timeouts.
constexpr DWORD kSetTimeouts = CTL_CODE(FILE_DEVICE_SERIAL_PORT, 7, METHOD_BUFFERED, FILE_ANY_ACCESS);

class WinsimParallelLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Counted before the port opens, so TearDown can check that every handle the test opened,
        // port_ included, was closed.
        handlesBefore_ = winsim::testing::openHandleCount();
        port_ = CreateFileW(u"\\\\.\\LPT5", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(port_, INVALID_HANDLE_VALUE);
        // Fields in order: read interval 0, read multiplier 0, read total 5000 ms, write
        // multiplier 0, write total 5000 ms. A missing answer therefore ends the read after five
        // seconds instead of blocking the test.
        COMMTIMEOUTS timeouts{0, 0, 5000, 0, 5000};
        DWORD returned = 0;
        ASSERT_TRUE(DeviceIoControl(port_, kSetTimeouts, &timeouts, sizeof timeouts, nullptr, 0, &returned, nullptr));
    }
    void TearDown() override {
        if (port_ != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(port_));
        }
        EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_);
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
        // Only the bytes that came before the timeout are kept, so a short answer shows up as a
        // shorter hex string.
        b.resize(got);
        return b;
    }
    int statusByte() {
        // Prefilled with 0x5A, so a call that wrote no status byte shows that value. Any failure,
        // or a reply that is not exactly one byte, returns -1.
        PAR_QUERY_INFORMATION information{0x5A};
        DWORD returned = 0;
        if (!DeviceIoControl(port_, IOCTL_PAR_QUERY_INFORMATION, nullptr, 0, &information, sizeof information,
                             &returned, nullptr) ||
            returned != 1)
            return -1;
        return information.Status;
    }

    PrinterModel model_;
    // Declared after model_ so it is built after model_, which it takes. Both exist before SetUp
    // opens LPT5.
    WinsimParallelLink link_{model_, u"LPT5"};
    HANDLE port_ = INVALID_HANDLE_VALUE;

  private:
    std::size_t handlesBefore_ = 0;
};

TEST_F(WinsimParallelLinkTest, PrintsWhatTheHostWritesAndAnswersOnTheReverseChannel) {
    write(text("over the cable\n"));
    write(bytes({0x10, 0x04, 0x01}));
    EXPECT_EQ(hex(read(1)), "12");
    write(kEndCommand + kEndPoll);
    // Two 8-byte answers are expected, one to each of the two commands written together.
    EXPECT_EQ(hex(read(16)), hex(endCommandAnswer(1) + endAnswer(1)));
    EXPECT_EQ(printedLines(model_), std::vector<std::string>{"over the cable"});
}

TEST_F(WinsimParallelLinkTest, StatusBackOnOnlineChangeComesAtOnceAndOnEachChange) {
    // Once the status back is switched on, the first 4-byte status comes without being asked.
    // Turning Offline on changes its first byte from 0x10 to 0x18.
    write(bytes({0x1D, 0x61, 0x02}));
    EXPECT_EQ(hex(read(4)), "10 00 00 00");
    model_.setFlag(Flag::Offline, true);
    EXPECT_EQ(hex(read(4)), "18 00 00 00");
}

TEST_F(WinsimParallelLinkTest, StatusByteFollowsThePrinterAndThePort) {
    struct Case {
        const char* what;
        Flag flag;
        bool flagOn, powerOff, notConnected;
        int expected;
    };
    const Case cases[] = {
        {"on line", Flag::CoverOpen, false, false, false, 0x80},
        {"cover open", Flag::CoverOpen, true, false, false, 0x08},
        {"taken off line", Flag::Offline, true, false, false, 0x08},
        {"paper end", Flag::PaperEnd, true, false, false, 0x0C},
        {"near end only", Flag::PaperNearEndInner, true, false, false, 0x80},
        {"power off", Flag::CoverOpen, false, true, false, 0x10},
        {"not connected", Flag::CoverOpen, false, false, true, 0x20},
    };
    for (const Case& c : cases) {
        // Each case sets power and connection outright and clears its flag afterwards, so no case
        // inherits the state of the one before.
        model_.setFlag(c.flag, c.flagOn);
        link_.setPowerOff(c.powerOff);
        link_.setNotConnected(c.notConnected);
        EXPECT_EQ(statusByte(), c.expected) << c.what;
        model_.setFlag(c.flag, false);
    }
    link_.setPowerOff(false);
    link_.setNotConnected(false);
    // Each statusByte call is one query on the line: seven cases, seven queries.
    EXPECT_EQ(link_.line().statusQueries(), sizeof cases / sizeof cases[0]);
}

TEST_F(WinsimParallelLinkTest, InitLineResetsThePrinterAndDropsWhatItHadToSend) {
    model_.setEtbCounter(5);
    write(bytes({0x10, 0x04, 0x01}));
    // Waiting until the 1-byte answer is pending makes the later zero show that the init dropped
    // it, not that it was never made.
    ASSERT_TRUE(waitUntil([&] { return link_.line().pendingInput() == 1; }));
    PAR_SET_INFORMATION init{PARALLEL_INIT};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(port_, IOCTL_PAR_SET_INFORMATION, &init, sizeof init, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(link_.resetCount(), 1u);
    // The reset brings the ETB counter from 5 back to 0.
    EXPECT_EQ(model_.status().etbCounter, 0);
    EXPECT_EQ(link_.line().pendingInput(), 0u);
}

TEST_F(WinsimParallelLinkTest, BusyPrinterTakesPartOfAWrite) {
    link_.setBusyAfter(4);
    const Bytes line = text("busy\nnot this\n");
    // written and the last error are preset, so the test sees that the failed WriteFile overwrote
    // both.
    DWORD written = 99;
    SetLastError(0xDEAD);
    EXPECT_FALSE(WriteFile(port_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    // Exactly the 4 bytes "busy" went through. The rest of the write never reached the printer.
    EXPECT_EQ(written, 4u);
    link_.setBusyAfter(std::nullopt);
    // This newline ends the line "busy", so it alone is printed.
    write(text("\n"));
    ASSERT_TRUE(model_.waitIdle(5s));
    EXPECT_EQ(printedLines(model_), std::vector<std::string>{"busy"});
}

} // namespace
} // namespace printersim::test

// Writes, the preamble, flow control, the online flag and the reset over a
// serial line.
#include "serial_printer.h"

#include <atomic>
#include <thread>

namespace {

// The write must send at least eight bytes ahead of "AB", starting 1B 1D 21. The caller's bytes
// come last.
TEST_F(SerialPrinterTest, PreambleGoesFirstAndIsNeverPrinted) {
    ScriptedSerialPeer& peer = useScriptedPeer();
    WirelanePort port = open(u"9600,n,8,1,n");
    ASSERT_NE(port, nullptr) << openFailure();
    writeAll(port, "AB");
    const Bytes sent = peer.bytes();
    ASSERT_GE(sent.size(), 2u + 8u) << hex(sent);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 3), (Bytes{0x1B, 0x1D, 0x21})) << hex(sent);
    EXPECT_EQ(Bytes(sent.end() - 2, sent.end()), bytesOf("AB"));
}

// Only HELLO appears, so the model takes the bytes written ahead of it without printing them.
TEST_F(SerialPrinterTest, PrinterConsumesThePreamble) {
    WirelanePort port = open(u"9600,n,8,1,n");
    ASSERT_NE(port, nullptr) << openFailure();
    writeAll(port, "HELLO\n");
    ASSERT_TRUE(printed("HELLO"));
    EXPECT_EQ(printedLines(), std::vector<std::string>{"HELLO"});
}

TEST_F(SerialPrinterTest, NoPreambleFlagSendsOnlyTheCallersBytes) {
    ScriptedSerialPeer& peer = useScriptedPeer();
    // The trailing "np" in the settings turns those leading bytes off: the peer sees exactly the
    // caller's two bytes.
    WirelanePort port = open(u"9600,n,8,1,n,np");
    ASSERT_NE(port, nullptr) << openFailure();
    writeAll(port, "AB");
    EXPECT_EQ(peer.bytes(), bytesOf("AB"));
}

TEST_F(SerialPrinterTest, APreambleHeldBackReportsNothingWrittenAndDataFollowsLater) {
    WirelanePort port = open(u"9600,n,8,1,n", 100);
    ASSERT_NE(port, nullptr) << openFailure();
    // With output held, WritePort still returns 1 but reports 0 bytes written. Exactly one LATER
    // is printed later, so nothing from that first attempt is printed once the hold ends.
    line().holdOutput(true);
    uint32_t written = 99;
    EXPECT_EQ(WritePort(port, "LATER\n", 6, &written), 1);
    EXPECT_EQ(written, 0u);
    line().holdOutput(false);
    writeAll(port, "LATER\n");
    ASSERT_TRUE(printed("LATER"));
    EXPECT_EQ(printedLines(), std::vector<std::string>{"LATER"});
}

// With "np" the peer's bytes equal what was written: 1000 asked, 200 taken and reported by one
// call.
TEST_F(SerialPrinterTest, OneWriteTakesAtMost200Bytes) {
    ScriptedSerialPeer& peer = useScriptedPeer();
    WirelanePort port = open(u"9600,n,8,1,n,np");
    ASSERT_NE(port, nullptr) << openFailure();
    const std::string data(1000, 'x');
    uint32_t written = 0;
    ASSERT_EQ(WritePort(port, data.data(), 1000, &written), 1);
    EXPECT_EQ(written, 200u);
    EXPECT_EQ(peer.bytes().size(), 200u);
}

struct FlowCase {
    const char16_t* settings;
    bool cts;
    bool dsr;
    bool writes;
};

TEST_F(SerialPrinterTest, FlowControlLineGatesWrites) {
    // Letter c lets writes through only with CTS on, h only with DSR on, and n with neither line.
    const FlowCase cases[] = {
        {u"9600,n,8,1,c,np", false, true, false}, {u"9600,n,8,1,c,np", true, false, true},
        {u"9600,n,8,1,h,np", true, false, false}, {u"9600,n,8,1,h,np", false, true, true},
        {u"9600,n,8,1,n,np", false, false, true},
    };
    // One peer serves every case, so each case checks only the bytes added since it began.
    ScriptedSerialPeer& peer = useScriptedPeer();
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << narrow(c.settings) << " cts " << c.cts << " dsr " << c.dsr);
        scriptedLine().setCts(c.cts);
        scriptedLine().setDsr(c.dsr);
        // The 100 ms time-out ends a blocked write, which returns 1 with 0 written.
        WirelanePort port = open(c.settings, 100);
        ASSERT_NE(port, nullptr) << openFailure();
        const size_t before = peer.bytes().size();
        uint32_t written = 99;
        ASSERT_EQ(WritePort(port, "abc", 3, &written), 1);
        EXPECT_EQ(written, c.writes ? 3u : 0u);
        EXPECT_EQ(peer.bytes().size() - before, written);
        close(port);
    }
}

// The thread waits until the write has read the modem status twice, then raises CTS. returned lets
// the thread stop early if the write comes back first, so join does not wait out the 60 s bound.
TEST_F(SerialPrinterTest, FlowControlLineThatComesOnLetsTheWriteGo) {
    ScriptedSerialPeer& peer = useScriptedPeer();
    WirelanePort port = open(u"9600,n,8,1,c,np", 5000);
    ASSERT_NE(port, nullptr) << openFailure();
    const unsigned readsBefore = scriptedLine().modemStatusReads();
    std::atomic<bool> returned{false};
    std::thread raiser([&] {
        // CTS comes on once the write has found it off twice.
        eventually([&] { return returned || scriptedLine().modemStatusReads() >= readsBefore + 2; }, 60s);
        scriptedLine().setCts(true);
    });
    uint32_t written = 0;
    EXPECT_EQ(WritePort(port, "abc", 3, &written), 1);
    returned = true;
    raiser.join();
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(peer.bytes(), bytesOf("abc"));
    // Off twice, then on: the write waited for the line and went once it came.
    EXPECT_GE(scriptedLine().modemStatusReads(), readsBefore + 3);
}

// online follows the same rule as the write gating in FlowControlLineGatesWrites.
struct OnlineCase {
    const char16_t* settings;
    bool cts;
    bool dsr;
    uint32_t online;
};

TEST_F(SerialPrinterTest, OnlineFollowsTheFlowControlLetter) {
    const OnlineCase cases[] = {
        {u"9600,n,8,1,n", false, false, 1}, {u"9600,n,8,1,c", false, true, 0}, {u"9600,n,8,1,c", true, false, 1},
        {u"9600,n,8,1,h", true, false, 0},  {u"9600,n,8,1,h", false, true, 1},
    };
    for (const OnlineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << narrow(c.settings) << " cts " << c.cts << " dsr " << c.dsr);
        // Set on the printer link's line before the open, so the port sees them from the start.
        line().setCts(c.cts);
        line().setDsr(c.dsr);
        WirelanePort port = open(c.settings);
        ASSERT_NE(port, nullptr) << openFailure();
        uint32_t online = 7;
        ASSERT_EQ(GetOnlineStatus(port, &online), 1);
        EXPECT_EQ(online, c.online);
        close(port);
    }
}

// One ResetDevice call counts one reset on the link and leaves DTR raised afterwards.
TEST_F(SerialPrinterTest, ResetPulsesDtrAndThePrinterResets) {
    WirelanePort port = open(u"9600,n,8,1,n");
    ASSERT_NE(port, nullptr) << openFailure();
    EXPECT_EQ(link().resetCount(), 0u);
    EXPECT_EQ(ResetDevice(port), 1);
    EXPECT_EQ(link().resetCount(), 1u);
    EXPECT_TRUE(line().dtr());
}

TEST_F(SerialPrinterTest, FailingDeviceCallsFailTheOperations) {
    WirelanePort port = open(u"9600,n,8,1,c,np");
    ASSERT_NE(port, nullptr) << openFailure();
    // Write, read, online status and reset all return 0 while every line call fails. Only the last
    // error after ResetDevice is checked.
    line().failCalls(ERROR_GEN_FAILURE);
    uint32_t count = 0;
    uint8_t buffer[4];
    EXPECT_EQ(WritePort(port, "x", 1, &count), 0);
    EXPECT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(GetOnlineStatus(port, &count), 0);
    EXPECT_EQ(ResetDevice(port), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    line().failCalls(0);
}

} // namespace

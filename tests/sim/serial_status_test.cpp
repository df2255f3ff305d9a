// The status sequence over a serial line: real-time requests one byte each.
#include "serial_printer.h"

#include <optional>

namespace {

// replies[i] answers DLE EOT i+1, and an empty entry leaves that request unanswered. requests is
// the exact sequence of n values the call must send, which shows where it stops. For example, {3}
// means it stopped after the error status.
struct StatusCase {
    const char* name;
    std::optional<uint8_t> replies[4]; // to DLE EOT 1, 2, 3, 4
    int result;
    // Checked only when result is 1.
    uint32_t offline, coverOpen, paperEmpty;
    Bytes requests; // asked, in order
};

TEST_F(SerialPrinterTest, StatusSequence) {
    const std::optional<uint8_t> none;
    const StatusCase cases[] = {
        {"on line stops after printer status", {0x12, 0x12, 0x12, 0x12}, 1, 0, 0, 0, {3, 1}},
        {"off line with cover open and paper end", {0x1A, 0x16, 0x12, 0x72}, 1, 1, 1, 1, {3, 1, 2, 4}},
        {"off line, paper near end only", {0x1A, 0x12, 0x12, 0x1E}, 1, 1, 0, 0, {3, 1, 2, 4}},
        {"unrecoverable error", {0x12, 0x12, 0x32, 0x12}, 1, 1, 0, 0, {3}},
        {"invalid error status", {0x12, 0x12, 0xFF, 0x12}, 1, 1, 0, 0, {3}},
        {"invalid printer status", {0x00, 0x12, 0x12, 0x12}, 1, 1, 0, 0, {3, 1}},
        {"invalid off-line cause", {0x1A, 0x96, 0x12, 0x72}, 1, 1, 0, 0, {3, 1, 2}},
        {"invalid paper sensor", {0x1A, 0x16, 0x12, 0xF2}, 1, 1, 0, 0, {3, 1, 2, 4}},
        {"no reply to error status", {0x12, 0x12, none, 0x12}, 0, 0, 0, 0, {3}},
        {"no reply to printer status", {none, 0x12, 0x12, 0x12}, 0, 0, 0, 0, {3, 1}},
        {"no reply to paper sensor", {0x1A, 0x16, 0x12, none}, 0, 1, 1, 0, {3, 1, 2, 4}},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh peer for each case, so bytes() and statusRequests() hold only that case's
        // traffic.
        ScriptedSerialPeer& peer = useScriptedPeer();
        for (uint8_t n = 1; n <= 4; ++n)
            peer.answer(n, c.replies[n - 1]);
        // A short time-out bounds the cases where a request goes unanswered.
        WirelanePort port = open(u"9600,n,8,1,n", 100);
        ASSERT_NE(port, nullptr) << openFailure();
        StatusRecord status;
        EXPECT_EQ(GetParsedStatusEx(port, &status.v2, 2), c.result);
        EXPECT_EQ(peer.statusRequests(), c.requests) << hex(peer.bytes());
        const Bytes sent = peer.bytes();
        ASSERT_GE(sent.size(), 6u);
        // Whatever the replies, the same six bytes 1B 1D 03 04 00 00 go out ahead of any status
        // request.
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 6), (Bytes{0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00}));
        if (c.result == 1) {
            EXPECT_EQ(status.v2.offline, c.offline);
            EXPECT_EQ(status.v2.coverOpen, c.coverOpen);
            EXPECT_EQ(status.v2.receiptPaperEmpty, c.paperEmpty);
            EXPECT_EQ(status.v2.rawLength, 0u);
        }
        close(port);
    }
}

struct PrinterCase {
    printersim::Flag flag;
    uint32_t coverOpen, paperEmpty;
};

TEST_F(SerialPrinterTest, StatusOfThePrinter) {
    WirelanePort port = open(u"9600,n,8,1,n");
    ASSERT_NE(port, nullptr) << openFailure();
    StatusRecord status;
    ASSERT_EQ(GetParsedStatusEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 0u);
    // Each flag is set alone and cleared again afterwards, so the next case starts on line. Every
    // flag, Offline included, must report offline; only cover and paper differ.
    for (const PrinterCase& c :
         {PrinterCase{printersim::Flag::CoverOpen, 1, 0}, PrinterCase{printersim::Flag::PaperEnd, 0, 1},
          PrinterCase{printersim::Flag::Offline, 0, 0}}) {
        SCOPED_TRACE(printersim::flagName(c.flag));
        model().setFlag(c.flag, true);
        StatusRecord flagged;
        ASSERT_EQ(GetParsedStatusEx(port, &flagged.v2, 2), 1);
        EXPECT_EQ(flagged.v2.offline, 1u);
        EXPECT_EQ(flagged.v2.coverOpen, c.coverOpen);
        EXPECT_EQ(flagged.v2.receiptPaperEmpty, c.paperEmpty);
        model().setFlag(c.flag, false);
    }
    // A muted model sends no reply, so the call returns 0 instead of a status.
    model().setMuted(true);
    StatusRecord silent;
    EXPECT_EQ(GetParsedStatusEx(port, &silent.v2, 2), 0);
}

TEST_F(SerialPrinterTest, AFailedPurgeReportsThePrinterOffline) {
    WirelanePort port = open(u"9600,n,8,1,n");
    ASSERT_NE(port, nullptr) << openFailure();
    // With every line call failing, the status call still returns 1 and reports offline rather
    // than failing. failCalls(0) restores the line before TearDown.
    line().failCalls(ERROR_GEN_FAILURE);
    StatusRecord status;
    EXPECT_EQ(GetParsedStatusEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 1u);
    EXPECT_EQ(status.v2.coverOpen, 0u);
    line().failCalls(0);
}

// A time-out of 0 means "do not wait": the line's time-outs get the shortest
// bound there is (0 would be none at all), so a silent printer makes the
// status call fail instead of holding it for ever.
TEST_F(SerialPrinterTest, ZeroTimeOutNeverWaitsForASilentPrinter) {
    model().setMuted(true);
    WirelanePort port = open(u"9600,n,8,1,n", 0);
    ASSERT_NE(port, nullptr) << openFailure();
    const COMMTIMEOUTS timeouts = line().timeouts();
    // A time-out of 0 is turned into 1 ms on both read and write.
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 1u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 1u);
    expectNoWaitForASilentPrinter(port);
}

} // namespace

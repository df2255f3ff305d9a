// Checked blocks over a serial line against printersim.
#include "completion_bytes.h"
#include "serial_printer.h"

#include <limits>

namespace {

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Begin, the text, end: the result of each and the end record.
struct BlockRun {
    int begin = -1;
    uint32_t beginOffline = 99;
    int end = -1;
    uint32_t endOffline = 99;
    uint32_t etbCounter = 99;

    // Begun on line, ended with the printer's confirmation.
    bool confirmed() const { return begin == 1 && beginOffline == 0 && end == 1 && endOffline == 0 && etbCounter == 1; }
    std::string describe() const {
        return "begin " + std::to_string(begin) + " offline " + std::to_string(beginOffline) + ", end " +
               std::to_string(end) + " offline " + std::to_string(endOffline) + " etbCounter " +
               std::to_string(etbCounter);
    }
};

BlockRun runBlock(WirelanePort port, const std::string& text) {
    BlockRun run;
    StatusRecord begin(0);
    run.begin = BeginCheckedBlockEx(port, &begin.v2, 2);
    run.beginOffline = begin.v2.offline;
    if (run.begin != 1 || run.beginOffline != 0)
        return run;
    writeAll(port, text);
    StatusRecord end(0);
    run.end = EndCheckedBlockEx(port, &end.v2, 2);
    run.endOffline = end.v2.offline;
    run.etbCounter = end.v2.etbCounter;
    return run;
}

// Confirmed by the end command's own answer, or by an end poll where the
// printer answers only those.
TEST_F(SerialPrinterTest, ConfirmedBlock) {
    for (bool endCommandAnswered : {true, false}) {
        SCOPED_TRACE(endCommandAnswered ? "end command answered" : "end polls only");
        model().setEndCommandAnswered(endCommandAnswered);
        WirelanePort port = open(u"9600,n,8,1,n");
        ASSERT_NE(port, nullptr) << openFailure();
        const BlockRun run = runBlock(port, "CHECKED\n");
        EXPECT_TRUE(run.confirmed()) << run.describe();
        EXPECT_EQ(printedLines(), std::vector<std::string>{"CHECKED"});
        close(port);
        model().clearTranscript();
    }
}

TEST_F(SerialPrinterTest, SlowPrinterIsConfirmedOnceItHasPrinted) {
    model().setLineTime(150ms);
    WirelanePort port = open(u"9600,n,8,1,n", 200);
    ASSERT_NE(port, nullptr) << openFailure();
    const BlockRun run = runBlock(port, "ONE\nTWO\nTHREE\nFOUR\nFIVE\n");
    EXPECT_TRUE(run.confirmed()) << run.describe();
    // Confirmed means printed: everything is out when the end returns.
    EXPECT_EQ(printedLines().size(), 5u);
}

TEST_F(SerialPrinterTest, BeginOnAnOfflinePrinterSendsNothingAfterTheStatus) {
    ScriptedSerialPeer& peer = useScriptedPeer();
    for (uint8_t n : {1, 2, 3, 4})
        peer.answer(n, n == 1 ? 0x1A : 0x12);
    WirelanePort port = open(u"9600,n,8,1,n,np");
    ASSERT_NE(port, nullptr) << openFailure();
    StatusRecord status(0);
    EXPECT_EQ(BeginCheckedBlockEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 1u);
    // The first begin command and the four requests, nothing else.
    const Bytes sent = peer.bytes();
    EXPECT_EQ(sent.size(), 6u + 4 * 3u) << hex(sent);
}

TEST_F(SerialPrinterTest, BeginOnAPrinterThatDoesNotAnswerReportsOffline) {
    model().setMuted(true);
    WirelanePort port = open(u"9600,n,8,1,n", 100);
    ASSERT_NE(port, nullptr) << openFailure();
    StatusRecord status(0);
    EXPECT_EQ(BeginCheckedBlockEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 1u);
}

TEST_F(SerialPrinterTest, WrongResultBytesBreakTheProtocol) {
    WirelanePort port = open(u"9600,n,8,1,n");
    ASSERT_NE(port, nullptr) << openFailure();
    model().setResultOverride(2);
    StatusRecord begin(0);
    EXPECT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 0);

    model().setResultOverride(std::nullopt);
    ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    ASSERT_EQ(begin.v2.offline, 0u);
    writeAll(port, "BROKEN\n");
    model().setResultOverride(2);
    StatusRecord end(0);
    EXPECT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 0);
}

TEST_F(SerialPrinterTest, PrinterGoingOfflineDuringTheBlockIsNotConfirmed) {
    WirelanePort port = open(u"9600,n,8,1,n");
    ASSERT_NE(port, nullptr) << openFailure();
    StatusRecord begin(0);
    ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    writeAll(port, "HALF\n");
    model().setFlag(printersim::Flag::CoverOpen, true);
    const unsigned purgesBefore = line().purgeCount();
    StatusRecord end(0);
    EXPECT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
    EXPECT_EQ(end.v2.offline, 1u);
    EXPECT_EQ(end.v2.etbCounter, 0u);
    // The off-line reply to the first status request ends it: one purge before
    // the end command, one before that request, none for an end poll.
    EXPECT_EQ(line().purgeCount() - purgesBefore, 2u);
}

// A write of the end block that the line cuts short: the printer did not get
// the whole command, so the end asks nothing more of it, drops everything
// still on the line and reports the printer off line, unconfirmed.
TEST_F(SerialPrinterTest, EndWhoseNextCommandIsCutShortFailsOver) {
    constexpr size_t kWhole = std::numeric_limits<size_t>::max();
    struct Case {
        const char* name;
        bool endCommandAnswered;
        std::vector<size_t> writeLimits; // the end command, then the write cut
        Bytes sent;                      // what reached the printer from the end command on
    };
    const Case cases[] = {
        {"status request cut after the first begin command",
         false,
         {kWhole, 6},
         joined(completion::kEndCommand, completion::kFirstBegin)},
        {"confirmation stalls", true, {kWhole, 0}, completion::kEndCommand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model().setEndCommandAnswered(c.endCommandAnswered);
        WirelanePort port = open(u"9600,n,8,1,n", 100);
        ASSERT_NE(port, nullptr) << openFailure();
        StatusRecord begin(0);
        ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
        ASSERT_EQ(begin.v2.offline, 0u);
        writeAll(port, "CUT SHORT\n");
        ASSERT_TRUE(printed("CUT SHORT"));
        model().recordFed(true);
        line().limitWrites(c.writeLimits);
        const unsigned outputPurgesBefore = line().outputPurgeCount();
        StatusRecord end(0);
        EXPECT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
        EXPECT_EQ(end.v2.offline, 1u);
        EXPECT_EQ(end.v2.etbCounter, 0u);
        EXPECT_EQ(hex(model().takeFed()), hex(c.sent));
        // Stale answers are dropped on every pass; only the failure drops output too.
        EXPECT_EQ(line().outputPurgeCount() - outputPurgesBefore, 1u);
        model().recordFed(false);
        close(port);
    }
}

TEST_F(SerialPrinterTest, AnswersAfterSomeIgnoredPollsStillConfirm) {
    model().setIgnoredPolls(3);
    model().setEndCommandAnswered(false);
    WirelanePort port = open(u"9600,n,8,1,n", 100);
    ASSERT_NE(port, nullptr) << openFailure();
    const unsigned purgesBefore = line().purgeCount();
    const unsigned outputPurgesBefore = line().outputPurgeCount(); // the open's
    const BlockRun run = runBlock(port, "PATIENT\n");
    EXPECT_TRUE(run.confirmed()) << run.describe();
    // Every pass purged, but only stale answers: where a write completes
    // before its bytes have left, dropping output would lose the print data
    // or the command just sent.
    EXPECT_GT(line().purgeCount() - purgesBefore, 3u);
    EXPECT_EQ(line().outputPurgeCount(), outputPurgesBefore);
    EXPECT_EQ(printedLines(), std::vector<std::string>{"PATIENT"});
}

// The polling limit takes at least half a minute per block: its own ctest entry.
TEST_F(SerialPrinterTest, PollingLimitEndsABlockThePrinterNeverAnswers) {
    WirelanePort port = open(u"9600,n,8,1,n", 100);
    ASSERT_NE(port, nullptr) << openFailure();
    model().setIgnoredPolls(1000000);
    StatusRecord begin(0);
    EXPECT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    EXPECT_EQ(begin.v2.offline, 1u);

    model().setIgnoredPolls(0);
    ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    ASSERT_EQ(begin.v2.offline, 0u);
    writeAll(port, "NEVER CONFIRMED\n");
    model().setIgnoredPolls(1000000);
    model().setEndCommandAnswered(false);
    StatusRecord end(0);
    EXPECT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
    EXPECT_EQ(end.v2.offline, 1u);
    EXPECT_EQ(end.v2.etbCounter, 0u);
}

// A job still printing past the 30 s floor is waited for and confirmed.
TEST_F(SerialPrinterTest, PollingLimitWaitsForAJobThatIsStillPrinting) {
    WirelanePort port = open(u"115200,n,8,1,n", 300);
    ASSERT_NE(port, nullptr) << openFailure();
    model().setLineTime(kLongJobLineTime);
    expectLongJobConfirmed(port, model());
}

} // namespace

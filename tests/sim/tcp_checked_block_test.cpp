// Checked blocks: the completion commands over the data connection, the
// printer's answers, and the outcome when it never answers.
#include "network_printer.h"

#include "printersim/wire_formats.h"

#include <cstring>

namespace {

using printersim::Flag;
using printersim::StatusMode;

const Bytes kEndPollAnswer = {0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01, 0x01, 0x00};
const Bytes kEndCommandAnswer = {0x1B, 0x1D, 0x03, 0x01, 0x01, 0x01, 0x01, 0x00};

class CheckedBlock : public NetworkPrinterTest, public testing::WithParamInterface<StatusMode> {
  protected:
    WirelanePort openPrinter(uint32_t timeoutMs = 1000, const std::u16string& extra = u"") {
        startPrinter(GetParam());
        return open((GetParam() == StatusMode::InBand ? u"9100" : u"9101") + extra, timeoutMs);
    }
};

// A printer that answers the end command confirms in the block's first pass
// (the one read holds that answer alone); one that answers only end polls is
// confirmed through them.
TEST_P(CheckedBlock, ConfirmsWhatWasPrinted) {
    for (bool endCommandAnswered : {true, false}) {
        SCOPED_TRACE(endCommandAnswered ? "end command answered" : "end polls only");
        WirelanePort port = openPrinter();
        ASSERT_NE(port, nullptr);
        model().setLineTime(std::chrono::milliseconds(5));
        model().setEndCommandAnswered(endCommandAnswered);
        StatusRecord begin;
        ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
        EXPECT_EQ(begin.v2.offline, 0u);
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "receipt line " + std::to_string(i) + "\n";
        writeAll(port, text);
        StatusRecord end;
        ASSERT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
        EXPECT_EQ(end.v2.offline, 0u);
        // Confirmed only once everything was printed.
        EXPECT_EQ(printedLines().size(), 40u);
        const Bytes raw(end.v2.raw, end.v2.raw + end.v2.rawLength);
        if (endCommandAnswered) {
            EXPECT_EQ(raw, kEndCommandAnswer) << hex(raw);
        } else {
            ASSERT_GE(raw.size(), 8u);
            EXPECT_EQ(Bytes(raw.end() - 8, raw.end()), kEndPollAnswer) << hex(raw);
        }
        // And again on the same handle.
        ParsedStatusV0 v0{};
        ASSERT_EQ(BeginCheckedBlock(port, &v0), 1);
        writeAll(port, "second\n");
        ASSERT_EQ(EndCheckedBlock(port, &v0), 1);
        EXPECT_EQ(v0.offline, 0u);
        EXPECT_TRUE(printed("second"));
        close(port);
    }
}

TEST_P(CheckedBlock, BeginOnAnOfflinePrinterSendsNothing) {
    WirelanePort port = openPrinter(1000, u",,,,,np");
    ASSERT_NE(port, nullptr);
    model().setFlag(Flag::CoverOpen, true);
    ParsedStatusV0 status{};
    if (GetParam() == StatusMode::InBand) {
        ASSERT_TRUE(eventually([&] { return GetParsedStatus(port, &status) == 1 && status.offline == 1; }));
    }
    StatusRecord begin;
    ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    EXPECT_EQ(begin.v2.offline, 1u);
    EXPECT_EQ(begin.v2.coverOpen, 1u);
    // An off-line printer keeps whatever arrives queued: only the marker is
    // there. The data connection delivers in order, so once the marker has
    // arrived, anything the begin sent would have arrived before it.
    uint32_t written = 0;
    ASSERT_EQ(WritePort(port, "Z", 1, &written), 1);
    ASSERT_TRUE(eventually([&] { return server().dataBytesReceived() >= 1; }));
    EXPECT_EQ(server().dataBytesReceived(), 1u);
    EXPECT_EQ(model().queuedBytes(), 1u);
}

TEST_P(CheckedBlock, WrongResultBytesFail) {
    WirelanePort port = openPrinter();
    ASSERT_NE(port, nullptr);
    model().setResultOverride(5);
    StatusRecord untouched(0x5A);
    EXPECT_EQ(BeginCheckedBlockEx(port, &untouched.v2, 2), 0);
    EXPECT_TRUE(untouched.allBytesAre(0x5A));

    model().setResultOverride(std::nullopt);
    ParsedStatusV0 status{};
    ASSERT_EQ(BeginCheckedBlock(port, &status), 1);
    writeAll(port, "text\n");
    model().setResultOverride(2);
    EXPECT_EQ(EndCheckedBlock(port, &status), 0);
}

TEST_P(CheckedBlock, EndReportsAPrinterThatWentOffline) {
    WirelanePort port = openPrinter(500);
    ASSERT_NE(port, nullptr);
    ParsedStatusV0 status{};
    ASSERT_EQ(BeginCheckedBlock(port, &status), 1);
    model().setFlag(Flag::CoverOpen, true);
    writeAll(port, "never printed\n");
    StatusRecord end;
    ASSERT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
    EXPECT_EQ(end.v2.offline, 1u);
    EXPECT_EQ(end.v2.coverOpen, 1u);
}

// Answers already waiting when the end block reads: the last one decides.
TEST_P(CheckedBlock, TheAnswerNearestTheEndDecides) {
    const Bytes endPoll = {0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01};
    const Bytes endMark = {0x1B, 0x1D, 0x03, 0x01, 0x01, 0x01};
    const Bytes closeBlock = {0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00};
    struct Order {
        const char* name;
        std::vector<Bytes> commands; // answered 0 (no end mark) or 1 (end mark reached)
        int result;
    } orders[] = {
        {"bad then good", {endPoll, endMark, endPoll}, 1},
        {"good then bad", {endMark, endPoll, closeBlock, endPoll}, 0},
    };
    for (const Order& order : orders) {
        WirelanePort port = openPrinter(1000, u",,,,,np");
        ASSERT_NE(port, nullptr);
        model().setEndCommandAnswered(false); // the polls' answers only
        ParsedStatusV0 status{};
        ASSERT_EQ(BeginCheckedBlock(port, &status), 1);
        std::string commands;
        for (const Bytes& c : order.commands)
            commands.append(c.begin(), c.end());
        writeAll(port, commands);
        ASSERT_TRUE(model().waitIdle(5000ms));
        // Both answers are on their way once the printer has sent them, after
        // its greeting block (in-band) and the begin answer.
        const uint64_t greeting =
            GetParam() == StatusMode::InBand ? printersim::dataPortStatusBlock(model().status()).size() : 0;
        ASSERT_TRUE(eventually([&] { return server().dataBytesSent() >= greeting + 8 + 16; }));
        StatusRecord end;
        EXPECT_EQ(EndCheckedBlockEx(port, &end.v2, 2), order.result) << order.name;
        if (order.result == 1) {
            EXPECT_EQ(end.v2.offline, 0u);
            EXPECT_EQ(end.v2.rawLength, 16u) << hex(Bytes(end.v2.raw, end.v2.raw + end.v2.rawLength));
        }
        close(port);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CheckedBlock, testing::Values(StatusMode::InBand, StatusMode::StatusPort),
                         [](const testing::TestParamInfo<StatusMode>& info) {
                             return info.param == StatusMode::InBand ? "InBand" : "StatusService";
                         });

// A printer that is there but never answers a poll: the block gives up after
// its polling time (at least 30 s) as if the printer were off line.
TEST_F(NetworkPrinterTest, PollingLimitEndsABeginThatIsNeverAnswered) {
    startPrinter(StatusMode::InBand);
    WirelanePort port = open(u"9100", 300);
    ASSERT_NE(port, nullptr);
    model().setIgnoredPolls(1000000);
    StatusRecord begin;
    ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    EXPECT_EQ(begin.v2.offline, 1u);
}

TEST_F(NetworkPrinterTest, PollingLimitEndsAnEndThatIsNeverAnswered) {
    startPrinter(StatusMode::StatusPort);
    WirelanePort port = open(u"9101", 300);
    ASSERT_NE(port, nullptr);
    ParsedStatusV0 status{};
    ASSERT_EQ(BeginCheckedBlock(port, &status), 1);
    model().setIgnoredPolls(1000000);
    model().setEndCommandAnswered(false);
    writeAll(port, "text\n");
    StatusRecord end;
    ASSERT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
    EXPECT_EQ(end.v2.offline, 1u);
    EXPECT_TRUE(printed("text"));
}

// A job that prints for longer than the polling limit's 30 s, at more than
// the limit's 4 ms a byte: the printer answers and is still printing, so the
// end waits for it and confirms instead of reporting it off line (which would
// have the job printed again).
TEST_F(NetworkPrinterTest, PollingLimitWaitsForAJobThatIsStillPrinting) {
    startPrinter(StatusMode::InBand);
    WirelanePort port = open(u"9100", 300);
    ASSERT_NE(port, nullptr);
    model().setLineTime(kLongJobLineTime);
    expectLongJobConfirmed(port, model());
}

} // namespace

// How the printer reports its status: real-time replies, automatic status
// back and the status block, under each condition that matters.
#include <gtest/gtest.h>

#include "model_support.h"

namespace printersim::test {
namespace {

struct RealTimeCase {
    const char* name;
    std::vector<Flag> flags;
    // The request number sent after 10 04.
    int n;
    int reply; // -1: no reply
};

// Cases show by name in failure messages.
void PrintTo(const RealTimeCase& c, std::ostream* os) { *os << c.name; }

class RealTimeStatus : public ::testing::TestWithParam<RealTimeCase> {};

// The reply is taken right after feed without waiting, so a real-time request must be answered
// synchronously.
TEST_P(RealTimeStatus, AnswersAtOnce) {
    const auto& c = GetParam();
    PrinterModel m;
    for (Flag f : c.flags)
        m.setFlag(f, true);
    m.feed(bytes({0x10, 0x04, c.n}));
    // Answered inside feed: no waiting.
    const Bytes want = c.reply < 0 ? Bytes{} : bytes({c.reply});
    EXPECT_EQ(hex(m.takeReplies()), hex(want));
}

// Worked with the bit notes below: the on-line reply 0x12 with bit 3 set gives 0x1A and with bit 2
// gives 0x16; for n = 2, cover and paper end together give 0x12 | 0x04 | 0x20 = 0x36. Forced off
// line sets bit 3 for n = 1 but no cause bit for n = 2, and over-temperature sets bit 6 for n = 2
// yet leaves n = 3 at 0x12.
INSTANTIATE_TEST_SUITE_P(
    Requests, RealTimeStatus,
    ::testing::Values(
        // n = 1: printer status, bit 3 off line, bit 2 compulsion switch
        RealTimeCase{"online_1", {}, 1, 0x12}, RealTimeCase{"forced_offline_1", {Flag::Offline}, 1, 0x1A},
        RealTimeCase{"cover_1", {Flag::CoverOpen}, 1, 0x1A}, RealTimeCase{"paper_end_1", {Flag::PaperEnd}, 1, 0x1A},
        RealTimeCase{"unrecoverable_1", {Flag::UnrecoverableError}, 1, 0x1A},
        RealTimeCase{"near_end_stays_online_1", {Flag::PaperNearEndInner}, 1, 0x12},
        RealTimeCase{"cutter_stays_online_1", {Flag::CutterError}, 1, 0x12},
        RealTimeCase{"compulsion_1", {Flag::CompulsionSwitch}, 1, 0x16},
        // n = 2: off-line cause, bit 2 cover, bit 5 paper-end stop, bit 6 error
        RealTimeCase{"online_2", {}, 2, 0x12}, RealTimeCase{"cover_2", {Flag::CoverOpen}, 2, 0x16},
        RealTimeCase{"paper_end_2", {Flag::PaperEnd}, 2, 0x32},
        RealTimeCase{"unrecoverable_2", {Flag::UnrecoverableError}, 2, 0x52},
        RealTimeCase{"cutter_2", {Flag::CutterError}, 2, 0x52},
        RealTimeCase{"forced_offline_2", {Flag::Offline}, 2, 0x12},
        RealTimeCase{"cover_and_paper_end_2", {Flag::CoverOpen, Flag::PaperEnd}, 2, 0x36},
        // n = 3: error status, bit 2 mechanical, bit 3 cutter, bit 5
        // unrecoverable; bit 6 is always 0 (a reply with it is not valid)
        RealTimeCase{"no_error_3", {}, 3, 0x12}, RealTimeCase{"cutter_3", {Flag::CutterError}, 3, 0x1A},
        RealTimeCase{"unrecoverable_3", {Flag::UnrecoverableError}, 3, 0x32},
        RealTimeCase{"mechanical_3", {Flag::MechanicalError}, 3, 0x16},
        RealTimeCase{"over_temperature_3", {Flag::OverTemperature}, 3, 0x12},
        RealTimeCase{"unrecoverable_and_head_up_3", {Flag::UnrecoverableError, Flag::HeadUp}, 3, 0x32},
        RealTimeCase{"over_temperature_2", {Flag::OverTemperature}, 2, 0x52},
        // n = 4: paper sensor, bits 2-3 near end, bits 5-6 paper end
        RealTimeCase{"paper_ok_4", {}, 4, 0x12}, RealTimeCase{"near_end_inner_4", {Flag::PaperNearEndInner}, 4, 0x1E},
        RealTimeCase{"near_end_outer_4", {Flag::PaperNearEndOuter}, 4, 0x1E},
        RealTimeCase{"paper_end_4", {Flag::PaperEnd}, 4, 0x72},
        RealTimeCase{"cover_does_not_touch_paper_4", {Flag::CoverOpen}, 4, 0x12},
        // requests the printer does not know get no answer
        RealTimeCase{"unknown_0", {}, 0, -1}, RealTimeCase{"unknown_5", {}, 5, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The open cover keeps the data queued, so the reply shows the request is picked out of the input
// before anything prints.
TEST(RealTimeStatusStream, AnsweredAheadOfQueuedDataAndKeptOutOfThePrint) {
    PrinterModel m;
    m.setFlag(Flag::CoverOpen, true); // nothing can print while the cover is open
    m.feed(text("AB") + bytes({0x10, 0x04, 0x01}) + text("CD\n"));
    EXPECT_EQ(hex(m.takeReplies()), "1A");
    EXPECT_TRUE(m.transcript().empty());

    m.setFlag(Flag::CoverOpen, false);
    ASSERT_TRUE(m.waitIdle(5s));
    // The request bytes are removed from the text, so the pieces around them join into one line.
    EXPECT_EQ(printedLines(m), std::vector<std::string>{"ABCD"});
}

TEST(RealTimeStatusStream, RequestSplitOverSeveralWrites) {
    PrinterModel m;
    // After 10 and 04 nothing is answered; the reply comes only when the third byte completes the
    // request.
    m.feed(bytes({0x10}));
    m.feed(bytes({0x04}));
    EXPECT_TRUE(m.takeReplies().empty());
    m.feed(bytes({0x02}));
    EXPECT_EQ(hex(m.takeReplies()), "12");
}

// ---- automatic status back -------------------------------------------------

struct AutoStatusCase {
    const char* name;
    int mode; // GS a n
    Flag change;
    Bytes sent; // empty: nothing is sent for this change
};

// Cases show by name in failure messages.
void PrintTo(const AutoStatusCase& c, std::ostream* os) { *os << c.name; }

class AutomaticStatus : public ::testing::TestWithParam<AutoStatusCase> {};

// The enabling report may come asynchronously, so waitBytes waits for it; the later change is read
// back at once, so a watched flag change must produce its four bytes within setFlag.
TEST_P(AutomaticStatus, SentOnEnablingAndOnWatchedChange) {
    const auto& c = GetParam();
    PrinterModel m;
    m.feed(bytes({0x1D, 0x61, c.mode}));
    // In a clean state the report sent on enabling is 10 00 00 00.
    EXPECT_EQ(hex(waitBytes(m, 4)), "10 00 00 00") << "sent when enabled";

    m.setFlag(c.change, true);
    EXPECT_EQ(hex(m.takeReplies()), hex(c.sent));
}

// Each case sets one flag after enabling; an empty expectation means the mode does not watch that
// change. Cover and forced off line differ only in the first byte, 0x38 against 0x18.
INSTANTIATE_TEST_SUITE_P(
    Changes, AutomaticStatus,
    ::testing::Values(AutoStatusCase{"cover", 0xFF, Flag::CoverOpen, bytes({0x38, 0, 0, 0})},
                      AutoStatusCase{"forced_offline", 0xFF, Flag::Offline, bytes({0x18, 0, 0, 0})},
                      AutoStatusCase{"paper_end", 0xFF, Flag::PaperEnd, bytes({0x18, 0, 0x0C, 0})},
                      AutoStatusCase{"near_end", 0xFF, Flag::PaperNearEndOuter, bytes({0x10, 0, 0x03, 0})},
                      AutoStatusCase{"cutter", 0xFF, Flag::CutterError, bytes({0x10, 0x08, 0, 0})},
                      AutoStatusCase{"unrecoverable", 0xFF, Flag::UnrecoverableError, bytes({0x18, 0x20, 0, 0})},
                      AutoStatusCase{"compulsion", 0xFF, Flag::CompulsionSwitch, bytes({0x14, 0, 0, 0})},
                      // GS a 2 watches only the on-line state
                      AutoStatusCase{"online_watch_cover", 0x02, Flag::CoverOpen, bytes({0x38, 0, 0, 0})},
                      AutoStatusCase{"online_watch_near_end", 0x02, Flag::PaperNearEndInner, {}},
                      AutoStatusCase{"online_watch_cutter", 0x02, Flag::CutterError, {}},
                      // GS a 8 watches only the paper sensor
                      AutoStatusCase{"paper_watch_near_end", 0x08, Flag::PaperNearEndInner, bytes({0x10, 0, 0x03, 0})},
                      AutoStatusCase{"paper_watch_cover", 0x08, Flag::CoverOpen, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutomaticStatusBack, DisabledSendsNothing) {
    PrinterModel m;
    // Enables with FF and disables with 00 in one write; waitIdle and the following takeReplies
    // drain the report sent on enabling so only later output is checked.
    m.feed(bytes({0x1D, 0x61, 0xFF, 0x1D, 0x61, 0x00}));
    ASSERT_TRUE(m.waitIdle(5s));
    m.takeReplies();
    m.setFlag(Flag::CoverOpen, true);
    EXPECT_TRUE(m.takeReplies().empty());
}

TEST(AutomaticStatusBack, ReportsTheConditionInForceWhenEnabled) {
    PrinterModel m;
    m.setFlag(Flag::PaperNearEndInner, true);
    m.feed(bytes({0x1D, 0x61, 0x0F}));
    // The report reflects the flag set before enabling, with the same bytes as the near_end change
    // case.
    EXPECT_EQ(hex(waitBytes(m, 4)), "10 00 03 00");
}

// ---- status block ------------------------------------------------------------

struct BlockCase {
    const char* name;
    Flag flag;
    Bytes block;
};

// Cases show by name in failure messages.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// Asks with ESC RS a 2, which is answered on arrival.
Bytes requestBlock(PrinterModel& m) {
    m.feed(bytes({0x1B, 0x1E, 0x61, 0x32}));
    // Taking replies at once relies on the block being answered during feed.
    return m.takeReplies();
}

class StatusBlockBits : public ::testing::TestWithParam<BlockCase> {};

TEST_P(StatusBlockBits, EachConditionSetsItsBit) {
    const auto& c = GetParam();
    PrinterModel m;
    m.setFlag(c.flag, true);
    EXPECT_EQ(hex(requestBlock(m)), hex(c.block));
}

// Conditions that take the printer off line (cover, unrecoverable error, paper end) also carry the
// 0x08 in byte 2 that forced off line sets alone. Byte 6 starts at 0x6C and some conditions clear
// a bit of it instead of setting one: slip drops 0x40, validation 0x20, slip_cof 0x04 and slip_bof
// 0x08, while presenter paper adds 0x02.
INSTANTIATE_TEST_SUITE_P(
    Flags, StatusBlockBits,
    ::testing::Values(
        BlockCase{"cover", Flag::CoverOpen, bytes({0x23, 0x80, 0x28, 0, 0, 0, 0x6C, 0, 0})},
        BlockCase{"offline", Flag::Offline, bytes({0x23, 0x80, 0x08, 0, 0, 0, 0x6C, 0, 0})},
        BlockCase{"compulsion", Flag::CompulsionSwitch, bytes({0x23, 0x80, 0x04, 0, 0, 0, 0x6C, 0, 0})},
        BlockCase{"over_temperature", Flag::OverTemperature, bytes({0x23, 0x80, 0, 0x40, 0, 0, 0x6C, 0, 0})},
        BlockCase{"unrecoverable", Flag::UnrecoverableError, bytes({0x23, 0x80, 0x08, 0x20, 0, 0, 0x6C, 0, 0})},
        BlockCase{"cutter", Flag::CutterError, bytes({0x23, 0x80, 0, 0x08, 0, 0, 0x6C, 0, 0})},
        BlockCase{"mechanical", Flag::MechanicalError, bytes({0x23, 0x80, 0, 0x04, 0, 0, 0x6C, 0, 0})},
        BlockCase{"presenter_jam", Flag::PresenterJam, bytes({0x23, 0x80, 0, 0, 0x04, 0, 0x6C, 0, 0})},
        BlockCase{"head_up", Flag::HeadUp, bytes({0x23, 0x80, 0, 0, 0x02, 0, 0x6C, 0, 0})},
        BlockCase{"paper_end", Flag::PaperEnd, bytes({0x23, 0x80, 0x08, 0, 0, 0x08, 0x6C, 0, 0})},
        BlockCase{"near_end_inner", Flag::PaperNearEndInner, bytes({0x23, 0x80, 0, 0, 0, 0x04, 0x6C, 0, 0})},
        BlockCase{"near_end_outer", Flag::PaperNearEndOuter, bytes({0x23, 0x80, 0, 0, 0, 0x02, 0x6C, 0, 0})},
        BlockCase{"presenter_paper", Flag::PresenterPaper, bytes({0x23, 0x80, 0, 0, 0, 0, 0x6E, 0, 0})},
        BlockCase{"slip", Flag::SlipPaper, bytes({0x23, 0x80, 0, 0, 0, 0, 0x2C, 0, 0})},
        BlockCase{"validation", Flag::ValidationPaper, bytes({0x23, 0x80, 0, 0, 0, 0, 0x4C, 0, 0})},
        BlockCase{"slip_cof", Flag::SlipFormCenter, bytes({0x23, 0x80, 0, 0, 0, 0, 0x68, 0, 0})},
        BlockCase{"slip_bof", Flag::SlipFormBottom, bytes({0x23, 0x80, 0, 0, 0, 0, 0x64, 0, 0})},
        BlockCase{"buffer_overflow", Flag::ReceiveBufferOverflow, bytes({0x23, 0x80, 0, 0, 0x40, 0, 0x6C, 0, 0})},
        BlockCase{"page_mode_error", Flag::PageModeError, bytes({0x23, 0x80, 0, 0, 0x20, 0, 0x6C, 0, 0})},
        BlockCase{"black_mark_error", Flag::BlackMarkError, bytes({0x23, 0x80, 0, 0, 0x08, 0, 0x6C, 0, 0})},
        BlockCase{"black_mark", Flag::BlackMark, bytes({0x23, 0x80, 0, 0, 0, 0x20, 0x6C, 0, 0})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusBlock, FrameBitsStayClearWithEveryConditionOn) {
    PrinterModel m;
    for (int i = 0; i < kFlagCount; ++i)
        m.setFlag(static_cast<Flag>(i), true);
    // 31 and 7 are the largest values the read-back rule in the next test can hold, five counter
    // bits and three presenter bits, so every data bit is as full as it gets.
    m.setEtbCounter(31);
    m.setPresenterState(7);
    const Bytes b = requestBlock(m);
    ASSERT_EQ(b.size(), 9u);
    // Byte 0 must have bit 0 set and bit 4 clear, byte 1 bit 7 set with bits 0 and 4 clear, and
    // bytes 2 to 8 keep bits 0, 4 and 7 clear.
    EXPECT_EQ(b[0] & 0x11, 0x01) << hex(b);
    EXPECT_EQ(b[1] & 0x91, 0x80) << hex(b);
    for (int i = 2; i <= 8; ++i)
        EXPECT_EQ(b[i] & 0x91, 0) << "byte " << i << ": " << hex(b);
}

TEST(StatusBlock, EtbCounterAndPresenterStateReadBackByTheHostsRule) {
    PrinterModel m;
    for (int etb = 0; etb < 32; ++etb) {
        m.setEtbCounter(etb);
        // etb % 8 keeps the presenter state within its three bits while both values change on each
        // pass.
        m.setPresenterState(etb % 8);
        const Bytes b = requestBlock(m);
        ASSERT_EQ(b.size(), 9u);
        // The counter's five bits are gathered from bits 1 to 3 and bits 5 to 6 of byte 7,
        // skipping bit 4; e.g. counter 1 arrives as 0x02: (0x01 & 0x30) | 0x02 = 0x02, shifted
        // right once gives 1.
        const int counter = (((b[7] >> 1) & 0x30) | (b[7] & 0x0E)) >> 1;
        EXPECT_EQ(counter, etb) << hex(b);
        // The presenter state is read from bits 1 to 3 of byte 8.
        EXPECT_EQ((b[8] >> 1) & 0x07, etb % 8) << hex(b);
    }
}

} // namespace
} // namespace printersim::test

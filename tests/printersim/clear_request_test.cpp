// The buffer clear DLE DC4 8: handled on arrival, also while off line, so a
// host can discard a job the printer holds.
#include <gtest/gtest.h>

#include "model_support.h"

namespace printersim::test {
namespace {

const Bytes kClear = bytes({0x10, 0x14, 0x08, 0x01, 0x03, 0x14, 0x01, 0x06, 0x02, 0x08});
const Bytes kClearAnswer = bytes({0x37, 0x25, 0x00});

TEST(ClearRequest, DiscardsWhatAnOffLinePrinterHoldsAndAnswers) {
    PrinterModel m;
    m.feed(text("before\n") + bytes({0x17}));
    ASSERT_TRUE(m.waitIdle(5s));
    m.setFlag(Flag::PaperEnd, true);
    m.feed(text("held\n") + bytes({0x17}) + kEndCommand);
    m.takeReplies();
    m.feed(kClear);
    EXPECT_EQ(hex(m.takeReplies()), hex(kClearAnswer));
    EXPECT_EQ(m.clearRequests(), 1u);
    EXPECT_EQ(m.queuedBytes(), 0u);

    m.setFlag(Flag::PaperEnd, false);
    m.feed(text("after\n"));
    ASSERT_TRUE(m.waitIdle(5s));
    EXPECT_EQ(printedLines(m), (std::vector<std::string>{"before", "after"}));
    // The ETB counter counts what was processed: the discarded ETB never was.
    EXPECT_EQ(m.status().etbCounter, 1);
    EXPECT_TRUE(m.takeReplies().empty()); // the discarded end command never answers
}

TEST(ClearRequest, SplitOverWritesAndKeptOutOfThePrint) {
    PrinterModel m;
    m.setFlag(Flag::Offline, true);
    m.feed(text("gone\n"));
    const Bytes first(kClear.begin(), kClear.begin() + 4);
    const Bytes rest(kClear.begin() + 4, kClear.end());
    m.feed(first);
    EXPECT_TRUE(m.takeReplies().empty());
    m.feed(rest + text("kept\n"));
    EXPECT_EQ(hex(m.takeReplies()), hex(kClearAnswer));
    m.setFlag(Flag::Offline, false);
    ASSERT_TRUE(m.waitIdle(5s));
    EXPECT_EQ(printedLines(m), std::vector<std::string>{"kept"});
}

TEST(ClearRequest, ANearMissIsOrdinaryDataAndAMutedPrinterStillClears) {
    PrinterModel m;
    m.setFlag(Flag::Offline, true);
    // DLE DC4 8 with a wrong fixed byte: no clear, the bytes stay queued.
    m.feed(text("a\n") + bytes({0x10, 0x14, 0x08, 0x01, 0x03, 0x14, 0x01, 0x06, 0x02, 0x09}));
    EXPECT_TRUE(m.takeReplies().empty());
    EXPECT_EQ(m.clearRequests(), 0u);
    EXPECT_GT(m.queuedBytes(), 0u);

    m.setMuted(true);
    m.feed(kClear);
    EXPECT_TRUE(m.takeReplies().empty());
    EXPECT_EQ(m.clearRequests(), 1u);
    EXPECT_EQ(m.queuedBytes(), 0u);
}

} // namespace
} // namespace printersim::test

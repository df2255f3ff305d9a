// Faults a test can inject into the printer, and the power-on reset.
#include <gtest/gtest.h>

#include <atomic>

#include "model_support.h"

namespace printersim::test {
namespace {

TEST(Faults, MutedPrinterAnswersNothingButStillPrints) {
    PrinterModel m;
    m.setMuted(true);
    // The first feed asks for status, and the second holds a mode command and a whole completion
    // exchange. While muted, none of them answers, yet the line still prints.
    m.feed(bytes({0x10, 0x04, 0x01, 0x1B, 0x1E, 0x61, 0x32}));
    m.feed(bytes({0x1D, 0x61, 0xFF}) + kSecondBegin + kBeginPoll + text("x\n") + kEndCommand + kEndPoll);
    ASSERT_TRUE(m.waitIdle(5s));
    // A flag change after the mode command fed earlier would send automatic status, and muting
    // must suppress that too.
    m.setFlag(Flag::CoverOpen, true); // would trigger automatic status back
    EXPECT_TRUE(m.takeReplies().empty());
    EXPECT_EQ(printedLines(m), std::vector<std::string>{"x"});

    m.setFlag(Flag::CoverOpen, false);
    m.setMuted(false);
    m.feed(bytes({0x10, 0x04, 0x01}));
    // Once unmuted, the same status request answers again with its one byte.
    EXPECT_EQ(hex(m.takeReplies()), "12");
}

TEST(Faults, WrongResultByteInEveryCompletionAnswer) {
    PrinterModel m;
    // The override replaces the result byte in all three completion answers, which at 8 bytes each
    // make 24.
    m.setResultOverride(2);
    m.feed(kSecondBegin + kBeginPoll + kFinal + kEndCommand + kEndPoll);
    EXPECT_EQ(hex(waitBytes(m, 24)), hex(beginAnswer(2) + endCommandAnswer(2) + endAnswer(2)));
    m.setResultOverride(std::nullopt);
    m.feed(kSecondBegin + kBeginPoll);
    EXPECT_EQ(hex(waitBytes(m, 8)), hex(beginAnswer(0)));
}

TEST(Faults, AnswersOnlyAfterNPollsOfEachKindInEveryBlock) {
    PrinterModel m;
    // With 2 ignored polls, only the third poll of each kind answers, and the count starts again
    // in each new block, as the loop over two blocks checks.
    m.setIgnoredPolls(2);
    m.setEndCommandAnswered(false); // only the polls speak
    for (int block = 0; block < 2; ++block) {
        m.feed(kSecondBegin + kBeginPoll + kBeginPoll);
        ASSERT_TRUE(m.waitIdle(5s));
        EXPECT_TRUE(m.takeReplies().empty()) << "block " << block;
        m.feed(kBeginPoll);
        EXPECT_EQ(hex(waitBytes(m, 8)), hex(beginAnswer(0))) << "block " << block;

        m.feed(kFinal + kEndCommand + kEndPoll + kEndPoll);
        ASSERT_TRUE(m.waitIdle(5s));
        EXPECT_TRUE(m.takeReplies().empty()) << "block " << block;
        m.feed(kEndPoll);
        EXPECT_EQ(hex(waitBytes(m, 8)), hex(endAnswer(1))) << "block " << block;
    }
}

TEST(Faults, SlowPrintingDelaysCompletion) {
    PrinterModel m;
    m.setLineTime(std::chrono::milliseconds(400));
    m.feed(text("slow\n") + kEndCommand + kEndPoll);
    // One line at 400 ms keeps the model busy well past 20 ms, and no answer comes before that
    // line is printed.
    EXPECT_FALSE(m.waitIdle(std::chrono::milliseconds(20)));
    EXPECT_TRUE(m.takeReplies().empty());
    EXPECT_EQ(hex(waitBytes(m, 16)), hex(endCommandAnswer(1) + endAnswer(1)));
}

TEST(Faults, EndCommandCanGoUnansweredWhileTheEndPollStillConfirms) {
    PrinterModel m;
    m.setEndCommandAnswered(false);
    m.feed(kSecondBegin + kFinal + text("x\n") + kEndCommand);
    ASSERT_TRUE(m.waitIdle(5s));
    EXPECT_TRUE(m.takeReplies().empty());
    m.feed(kEndPoll);
    // The end poll still reports the end mark with result 1, even though the end command itself
    // stayed silent.
    EXPECT_EQ(hex(waitBytes(m, 8)), hex(endAnswer(1)));
    m.setEndCommandAnswered(true);
    m.feed(kEndCommand);
    EXPECT_EQ(hex(waitBytes(m, 8)), hex(endCommandAnswer(1)));
}

TEST(Faults, GarbageGoesToTheHostInOrder) {
    PrinterModel m;
    m.feed(bytes({0x10, 0x04, 0x01}));
    m.injectGarbage(bytes({0xFF, 0x00, 0x1B}));
    // Garbage is queued after the status reply already waiting, so the host gets both in order.
    EXPECT_EQ(hex(m.takeReplies()), "12 FF 00 1B");
}

TEST(Faults, DropRequestReachesListenerAndPollingLinks) {
    PrinterModel m;
    std::atomic<int> drops{0};
    const int id = m.subscribe([&](const Event& e) {
        if (e.kind == Event::Kind::Drop)
            ++drops;
    });
    EXPECT_FALSE(m.takeDropRequest());
    m.requestDrop();
    // A pending drop request is reported once and then cleared.
    EXPECT_TRUE(m.takeDropRequest());
    EXPECT_FALSE(m.takeDropRequest());
    // Listeners run on the model's event thread.
    EXPECT_TRUE(waitUntil([&] { return drops.load() == 1; }));
    m.unsubscribe(id);
}

TEST(Faults, ResetDropsQueueRepliesModesAndEtbCounterButKeepsConditions) {
    PrinterModel m;
    m.feed(bytes({0x17, 0x17, 0x1D, 0x61, 0xFF}));
    ASSERT_TRUE(m.waitIdle(5s));
    m.setFlag(Flag::PaperNearEndInner, true);
    m.setFlag(Flag::Offline, true);
    // While off line, this line and the emphasis command stay queued, so only reset can remove
    // them.
    m.feed(text("never printed\n") + bytes({0x1B, 0x45, 0x01}));

    m.reset();
    EXPECT_TRUE(m.takeReplies().empty());
    EXPECT_EQ(m.queuedBytes(), 0u);
    // The counter goes back to 0 from the 2 counted before, while the paper-near-end condition
    // survives.
    EXPECT_EQ(m.status().etbCounter, 0);
    EXPECT_TRUE(m.status().has(Flag::PaperNearEndInner));

    m.setFlag(Flag::Offline, false);
    m.setFlag(Flag::CoverOpen, true); // automatic status back is off after reset
    EXPECT_TRUE(m.takeReplies().empty());
    m.setFlag(Flag::CoverOpen, false);
    m.feed(text("after\n"));
    ASSERT_TRUE(m.waitIdle(5s));
    const auto t = m.transcript();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "after");
    // The queued emphasis command was discarded, so "after" prints without emphasis.
    EXPECT_FALSE(t[0].emphasized);
}

TEST(Faults, PaperEndsAtTheNextEtbWhichWaitsUnprocessed) {
    PrinterModel m;
    m.setFlagAtNextEtb(Flag::PaperEnd);
    m.feed(text("first\n") + bytes({0x17}) + text("second\n") + bytes({0x17}));
    ASSERT_TRUE(waitUntil([&] { return m.status().has(Flag::PaperEnd); }));
    // The flag is set when the first ETB is reached, and that ETB stays queued. So the model never
    // goes idle, the counter stays 0, and "second" is not printed yet.
    EXPECT_FALSE(m.waitIdle(std::chrono::milliseconds(50)));
    EXPECT_EQ(printedLines(m), std::vector<std::string>{"first"});
    EXPECT_EQ(m.status().etbCounter, 0);

    m.setFlag(Flag::PaperEnd, false);
    ASSERT_TRUE(m.waitIdle(5s));
    EXPECT_EQ(printedLines(m), (std::vector<std::string>{"first", "second"}));
    // After the flag is cleared, both ETBs are processed, giving 2, and the flag is not set again
    // at the second ETB.
    EXPECT_EQ(m.status().etbCounter, 2); // once only: the second ETB went through
}

} // namespace
} // namespace printersim::test

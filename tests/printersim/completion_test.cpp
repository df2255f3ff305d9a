// The completion protocol and the ETB counter: processed in order with the
// print data, so their answers mean "everything before was printed".
#include <gtest/gtest.h>

#include <mutex>

#include "model_support.h"

namespace printersim::test {
namespace {

struct PollCase {
    const char* name;
    Bytes before; // commands sent ahead of the poll
    Bytes poll;
    Bytes answer; // everything the printer sends, in order
    bool endCommandAnswered = true;
};

// Cases show by name in failure messages.
void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class CompletionPoll : public ::testing::TestWithParam<PollCase> {};

TEST_P(CompletionPoll, Answers) {
    const auto& c = GetParam();
    PrinterModel m;
    m.setEndCommandAnswered(c.endCommandAnswered);
    m.feed(c.before + c.poll);
    EXPECT_EQ(hex(waitBytes(m, c.answer.size())), hex(c.answer));
    ASSERT_TRUE(m.waitIdle(5s));
    EXPECT_TRUE(m.takeReplies().empty()) << "nothing more";
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CompletionPoll,
    ::testing::Values(
        PollCase{"begin_in_open_block", kFirstBegin + kSecondBegin, kBeginPoll, beginAnswer(0)},
        PollCase{"begin_without_block", {}, kBeginPoll, beginAnswer(1)},
        PollCase{"begin_after_block_closed", kSecondBegin + kFinal, kBeginPoll, beginAnswer(1)},
        PollCase{"end_command", kSecondBegin + kFinal + text("x\n"), kEndCommand, endCommandAnswer(1)},
        PollCase{"end_command_without_block", {}, kEndCommand, endCommandAnswer(1)},
        PollCase{"end_after_end_mark", kSecondBegin + kFinal + text("x\n") + kEndCommand, kEndPoll,
                 endCommandAnswer(1) + endAnswer(1)},
        // the first begin command does not forget the end mark
        PollCase{"end_after_end_mark_and_first_begin", kEndCommand + kFirstBegin, kEndPoll, endAnswer(1), false},
        PollCase{"end_without_end_mark", kSecondBegin, kEndPoll, endAnswer(0)},
        PollCase{"end_after_final_command", kEndCommand + kFinal, kEndPoll, endCommandAnswer(1) + endAnswer(0)},
        PollCase{"new_block_forgets_end_mark", kEndCommand + kSecondBegin, kEndPoll,
                 endCommandAnswer(1) + endAnswer(0)}),
    [](const auto& info) { return std::string(info.param.name); });

// Records the order of what the printer did.
struct EventLog {
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(const std::string& e) {
        std::lock_guard<std::mutex> lk(mutex);
        entries.push_back(e);
    }
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> lk(mutex);
        return entries;
    }
};

TEST(CompletionProtocol, EndAnswerOnlyAfterEverythingBeforeTheMarkWasPrinted) {
    PrinterModel m;
    m.setLineTime(std::chrono::milliseconds(100)); // slow printing
    EventLog log;
    const int id = m.subscribe([&](const Event& e) {
        if (e.kind == Event::Kind::Printed)
            log.add("printed " + e.item.text);
        if (e.kind == Event::Kind::Replies)
            log.add("replies");
    });

    Bytes job;
    for (int i = 0; i < 8; ++i)
        job = job + text("line " + std::to_string(i) + "\n");
    m.feed(job + kEndCommand + kEndPoll);
    // Slow printing: no answer while the lines are still being printed.
    EXPECT_TRUE(m.waitReplies(std::chrono::milliseconds(50)).empty());
    EXPECT_EQ(hex(waitBytes(m, 16)), hex(endCommandAnswer(1) + endAnswer(1)));
    // Listeners run on the event thread: wait for it to catch up.
    EXPECT_TRUE(waitUntil([&] { return log.snapshot().size() >= 9; }));
    m.unsubscribe(id);

    // Both answers may come in one notification or two, after the last line.
    const auto entries = log.snapshot();
    ASSERT_GE(entries.size(), 9u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(entries[i], "printed line " + std::to_string(i));
    EXPECT_EQ(entries[8], "replies");
}

TEST(CompletionProtocol, FirstBeginDropsUnsentAnswersButNotStatusReplies) {
    PrinterModel m;
    m.feed(kSecondBegin + kBeginPoll);
    ASSERT_TRUE(m.waitIdle(5s));
    m.feed(bytes({0x10, 0x04, 0x01}) + kFirstBegin); // answer waiting, status asked
    ASSERT_TRUE(m.waitIdle(5s));
    EXPECT_EQ(hex(m.takeReplies()), "12");
}

TEST(CompletionProtocol, OffLinePrinterHoldsTheEndAnswerUntilBackOnLine) {
    PrinterModel m;
    m.setFlag(Flag::CoverOpen, true);
    m.feed(text("receipt\n") + kEndCommand + kEndPoll);
    EXPECT_TRUE(m.waitReplies(std::chrono::milliseconds(100)).empty());
    EXPECT_TRUE(m.transcript().empty());
    m.setFlag(Flag::CoverOpen, false);
    EXPECT_EQ(hex(waitBytes(m, 16)), hex(endCommandAnswer(1) + endAnswer(1)));
    EXPECT_EQ(printedLines(m), std::vector<std::string>{"receipt"});
}

// ---- ETB counter ------------------------------------------------------------------

TEST(EtbCounter, CountsProcessedEtbsAndWrapsAtFiveBits) {
    PrinterModel m;
    Bytes etbs(33, 0x17);
    m.feed(etbs);
    ASSERT_TRUE(m.waitIdle(5s));
    EXPECT_EQ(m.status().etbCounter, 1); // 33 mod 32
}

TEST(EtbCounter, ClearCommandResetsItInOrder) {
    PrinterModel m;
    m.feed(bytes({0x17, 0x17, 0x17}));
    ASSERT_TRUE(m.waitIdle(5s));
    ASSERT_EQ(m.status().etbCounter, 3);
    m.feed(bytes({0x1B, 0x1E, 0x45, 0x00, 0x17}));
    ASSERT_TRUE(m.waitIdle(5s));
    EXPECT_EQ(m.status().etbCounter, 1);
}

TEST(EtbCounter, CountsOnlyAfterTheDataBeforeItWasPrinted) {
    PrinterModel m;
    m.setLineTime(std::chrono::milliseconds(30));
    EventLog log;
    const int id = m.subscribe([&](const Event& e) {
        if (e.kind == Event::Kind::Printed)
            log.add("printed");
        if (e.kind == Event::Kind::StatusChanged)
            log.add("etb " + std::to_string(e.status.etbCounter));
    });
    m.feed(text("a\nb\n") + bytes({0x17}) + text("c\n") + bytes({0x17}));
    ASSERT_TRUE(m.waitIdle(5s));
    EXPECT_TRUE(waitUntil([&] { return log.snapshot().size() >= 5; }));
    m.unsubscribe(id);
    EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"printed", "printed", "etb 1", "printed", "etb 2"}));
}

TEST(EtbCounter, StatusRequestShowsProgressWhileQueuedDataWaits) {
    PrinterModel m;
    m.feed(bytes({0x17}));
    ASSERT_TRUE(m.waitIdle(5s));
    m.setFlag(Flag::Offline, true);
    m.feed(bytes({0x17, 0x1B, 0x1E, 0x61, 0x32})); // second ETB is stuck in the queue
    const Bytes block = m.takeReplies();
    ASSERT_EQ(block.size(), 9u);
    EXPECT_EQ(block[7], 0x02) << "counter 1: " << hex(block);
}

} // namespace
} // namespace printersim::test

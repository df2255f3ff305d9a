#include "transports/common/checked_block_limit.h"
#include "transports/common/completion_commands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr unsigned kNever = 100000; // not passed within that many polls

struct LimitCase {
    uint32_t timeoutMs;
    uint64_t bytesAhead; // written since the last begin
    DWORD stepMs;        // how far the tick counter moves between polls
    unsigned polls;      // polls until the limit has passed, or kNever
};

unsigned pollsUntilPassed(const LimitCase& c) {
    // The tick counter starts just short of its wrap and moves by fixed
    // steps; the limit is counted in polls, not waited for.
    DWORD now = 0xFFFFFF00;
    CheckedBlockDeadline deadline(c.timeoutMs, c.bytesAhead, now);
    unsigned polls = 0;
    do {
        now += c.stepMs;
        ++polls;
    } while (!deadline.passed(now) && polls < kNever);
    return polls;
}

TEST(CheckedBlockLimit, EndsAfterTwentyTimeOutsOrThirtySecondsForEveryTimeOut) {
    const LimitCase cases[] = {
        {100, 0, 100, 300},            // the floor: 30 s
        {1000, 0, 100, 300},           // 20 s below the floor
        {2000, 0, 100, 400},           // 40 s
        {214748365, 0, 0x7FFFFFFF, 3}, // 20 time-outs just past the counter's range
        {INFINITE, 0, 0x7FFFFFFF, 41}, // 20 * 0xFFFFFFFF ms
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        EXPECT_EQ(pollsUntilPassed(c), c.polls);
    }
}

// What was written ahead of the poll adds 4 ms a byte, so a job that is
// still printing is waited for, and one that never printed still ends.
TEST(CheckedBlockLimit, GrowsByFourMillisecondsForEveryByteWrittenSinceTheBegin) {
    const LimitCase cases[] = {
        {1000, 1, 1, 30004},                        // one byte past the floor
        {1000, 2500, 100, 400},                     // 30 s + 10 s
        {2000, 2500, 100, 500},                     // 40 s + 10 s
        {300, 5000000, 1000000, 21},                // 5 MB: 30 s + 20000 s
        {INFINITE, 1000000000, 0x7FFFFFFF, 42},     // 20 * 0xFFFFFFFF ms + 4000000 s
        {INFINITE, UINT64_MAX, 0x7FFFFFFF, kNever}, // past 64 bits: never
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeoutMs << " ms, " << c.bytesAhead << " bytes");
        EXPECT_EQ(pollsUntilPassed(c), c.polls);
    }
}

struct AnswerCase {
    const char* what;
    std::vector<uint8_t> bytes;
    CompletionAnswer kind;
    int result; // -1: no answer of that kind
};

// Each answer's fixed bytes are checked, its last one (0x00) included: a
// stray byte there is no answer, whatever the other bytes say.
TEST(CompletionAnswers, OnlyTheWholeAnswerCounts) {
    const AnswerCase cases[] = {
        {"end", {0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01, 0x01, 0x00}, CompletionAnswer::End, 1},
        {"end, any fourth byte", {0x1B, 0x1D, 0x03, 0x7F, 0x01, 0x01, 0x01, 0x00}, CompletionAnswer::End, 1},
        {"end, last byte not 0", {0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01, 0x01, 0x01}, CompletionAnswer::End, -1},
        {"end after noise", {0x55, 0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01, 0x00, 0x00}, CompletionAnswer::End, 0},
        {"begin", {0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00}, CompletionAnswer::Begin, 0},
        {"begin, last byte not 0", {0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00, 0x00, 0x20}, CompletionAnswer::Begin, -1},
        {"begin, fourth byte not 0", {0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00}, CompletionAnswer::Begin, -1},
        {"seven bytes", {0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01, 0x01}, CompletionAnswer::End, -1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findCompletionAnswer(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.kind), c.result);
    }
}

} // namespace

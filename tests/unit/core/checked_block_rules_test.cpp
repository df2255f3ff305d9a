#include "transports/common/checked_block_limit.h"
#include "transports/common/completion_commands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct LimitCase {
    uint32_t timeoutMs;
    DWORD stepMs;   // how far the tick counter moves between polls
    unsigned polls; // polls until the limit has passed
};

// The tick counter starts just short of its wrap and moves by fixed steps;
// the limit is counted in polls, not waited for.
TEST(CheckedBlockLimit, EndsAfterTwentyTimeOutsOrThirtySecondsForEveryTimeOut) {
    const LimitCase cases[] = {
        {100, 100, 300},            // the floor: 30 s
        {1000, 100, 300},           // 20 s below the floor
        {2000, 100, 400},           // 40 s
        {214748365, 0x7FFFFFFF, 3}, // 20 time-outs just past the counter's range
        {INFINITE, 0x7FFFFFFF, 41}, // 20 * 0xFFFFFFFF ms
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        DWORD now = 0xFFFFFF00;
        CheckedBlockDeadline deadline(c.timeoutMs, now);
        unsigned polls = 0;
        do {
            now += c.stepMs;
            ++polls;
        } while (!deadline.passed(now) && polls < 1000);
        EXPECT_EQ(polls, c.polls);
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

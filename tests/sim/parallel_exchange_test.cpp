// What goes over the parallel port, byte for byte, in the status query and
// the checked blocks, for each answer the printer can give. The far end
// follows a script and ends the exchange as soon as the library sends
// anything else, so a library that polls on where it should stop fails here
// at once.
#include "completion_bytes.h"
#include "parallel_printer.h"

#include <initializer_list>
#include <ostream>

namespace {

using namespace completion;
using exchange::Bytes;
using exchange::Fault;
using exchange::Step;

// Automatic status back: byte 0 is 0x10 with bit 3 off line and bit 5 cover
// open; byte 2 bits 2-3 paper end.
const Bytes kOnLineBack = {0x10, 0x00, 0x00, 0x00};
const Bytes kOffLineBack = {0x18, 0x00, 0x00, 0x00};
const Bytes kCoverOpenBack = {0x38, 0x00, 0x00, 0x00};
const Bytes kPaperEndBack = {0x18, 0x00, 0x0C, 0x00};

// Real-time status replies (see the serial exchange tests).
constexpr uint8_t kOnLine = 0x12;
constexpr uint8_t kOffLine = 0x1A;
constexpr uint8_t kCoverOpen = 0x16;
constexpr uint8_t kCoverClosed = 0x12;
constexpr uint8_t kNoError = 0x12;
constexpr uint8_t kUnrecoverable = 0x32;
constexpr uint8_t kNotAnErrorReply = 0x52;
constexpr uint8_t kPaperPresent = 0x12;
constexpr uint8_t kPaperEnd = 0x72;

const Bytes kNoAnswer;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Step firstBegin() { return {"first begin command", kFirstBegin, kNoAnswer, Fault::None}; }
Step statusBackRequest(Bytes reply) { return {"GS a 2", {0x1D, 0x61, 0x02}, std::move(reply), Fault::None}; }
Step ask(uint8_t n, Bytes reply) {
    return {"DLE EOT " + std::to_string(n), {0x10, 0x04, n}, std::move(reply), Fault::None};
}
Step secondBegin(Fault fault = Fault::None) { return {"second begin command", kSecondBegin, kNoAnswer, fault}; }
Step beginPoll(Bytes reply, Fault fault = Fault::None) { return {"begin poll", kBeginPoll, std::move(reply), fault}; }
Step finalCommand() { return {"final command", kFinalCommand, kNoAnswer, Fault::None}; }
Step endCommand(Bytes reply, Fault fault = Fault::None) {
    return {"end command", kEndCommand, std::move(reply), fault};
}
Step endPoll(Bytes reply) { return {"end poll", kEndPoll, std::move(reply), Fault::None}; }

std::vector<Step> steps(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The query up to the status back the printer is asked for.
std::vector<Step> askedForStatusBack(Bytes reply) { return {firstBegin(), statusBackRequest(std::move(reply))}; }
// A printer that sends no status back, then its real-time replies.
std::vector<Step> realTimeQuery(std::vector<Step> requests) {
    return steps({askedForStatusBack(kNoAnswer), std::move(requests)});
}

enum class Call { Status, Begin, End };

struct Outcome {
    int result;
    // The record when the call succeeded.
    uint32_t offline = 0, coverOpen = 0, paperEmpty = 0;
};

struct ExchangeCase {
    const char* name;
    Call call;
    std::vector<Step> steps;
    Outcome expected;
    Bytes waiting = {}; // sent by the printer before the call
};

void PrintTo(const ExchangeCase& c, std::ostream* out) { *out << c.name; }

const Outcome kFailed{0};
const Outcome kOnLineOutcome{1};
const Outcome kOffLineOutcome{1, 1};

const ExchangeCase kCases[] = {
    // The status query: a status back already waiting answers without a
    // byte written; else the printer is asked for one, else asked in real
    // time.
    {"status_back_waiting_off_line", Call::Status, {}, kOffLineOutcome, kOffLineBack},
    {"status_back_waiting_on_line", Call::Status, {}, kOnLineOutcome, kOnLineBack},
    {"status_back_waiting_behind_other_bytes", Call::Status, {}, {1, 1, 1, 0}, Bytes{0x42, 0x17} + kCoverOpenBack},
    {"status_back_when_asked", Call::Status, askedForStatusBack(kOnLineBack), kOnLineOutcome},
    {"status_back_when_asked_paper_end", Call::Status, askedForStatusBack(kPaperEndBack), {1, 1, 0, 1}},
    {"status_other_bytes_waiting_are_no_answer", Call::Status, askedForStatusBack(kOffLineBack), kOffLineOutcome,
     beginAnswer(0)},
    {"status_real_time_on_line", Call::Status, realTimeQuery({ask(3, {kNoError}), ask(1, {kOnLine})}), kOnLineOutcome},
    {"status_real_time_cover_open",
     Call::Status,
     realTimeQuery({ask(3, {kNoError}), ask(1, {kOffLine}), ask(2, {kCoverOpen}), ask(4, {kPaperPresent})}),
     {1, 1, 1, 0}},
    {"status_real_time_paper_end",
     Call::Status,
     realTimeQuery({ask(3, {kNoError}), ask(1, {kOffLine}), ask(2, {kCoverClosed}), ask(4, {kPaperEnd})}),
     {1, 1, 0, 1}},
    {"status_unrecoverable_error", Call::Status, realTimeQuery({ask(3, {kUnrecoverable})}), kOffLineOutcome},
    {"status_error_reply_not_valid", Call::Status, realTimeQuery({ask(3, {kNotAnErrorReply})}), kFailed},
    {"status_printer_reply_not_valid", Call::Status, realTimeQuery({ask(3, {kNoError}), ask(1, {0x00})}), kFailed},
    {"status_no_reply", Call::Status, realTimeQuery({ask(3, kNoAnswer)}), kFailed},
    {"status_two_bytes_are_no_reply", Call::Status, realTimeQuery({ask(3, {kNoError, kNoError})}), kFailed},
    {"status_back_in_place_of_a_reply", Call::Status, realTimeQuery({ask(3, kOffLineBack)}), kOffLineOutcome},
    {"status_back_request_cannot_go_out",
     Call::Status,
     {{"first begin command", kFirstBegin, kNoAnswer, Fault::OutputStalls}},
     kFailed},
    {"status_real_time_request_cannot_go_out",
     Call::Status,
     {firstBegin(), {"GS a 2", {0x1D, 0x61, 0x02}, kNoAnswer, Fault::OutputStalls}},
     kFailed},

    // Begin: the status query, then the second begin command and the begin
    // poll until the printer answers, then the final command.
    {"begin_answered_at_once", Call::Begin,
     steps({askedForStatusBack(kOnLineBack), {secondBegin(), beginPoll(beginAnswer(0)), finalCommand()}}),
     kOnLineOutcome},
    {"begin_off_line", Call::Begin, askedForStatusBack(kOffLineBack), kOffLineOutcome},
    {"begin_off_line_status_back_waiting", Call::Begin, {}, kOffLineOutcome, kOffLineBack},
    {"begin_status_not_answered", Call::Begin, realTimeQuery({ask(3, kNoAnswer)}), kOffLineOutcome},
    {"begin_on_line_status_back_keeps_polling", Call::Begin,
     steps({askedForStatusBack(kOnLineBack),
            {secondBegin(), beginPoll(kOnLineBack), beginPoll(beginAnswer(0)), finalCommand()}}),
     kOnLineOutcome},
    {"begin_off_line_status_back_ends_polling", Call::Begin,
     steps({askedForStatusBack(kOnLineBack), {secondBegin(), beginPoll(kOffLineBack)}}), kOffLineOutcome},
    {"begin_wrong_result_byte", Call::Begin,
     steps({askedForStatusBack(kOnLineBack), {secondBegin(), beginPoll(beginAnswer(2))}}), kFailed},
    {"begin_answered_after_two_silent_polls", Call::Begin,
     steps({askedForStatusBack(kOnLineBack),
            {secondBegin(), beginPoll(kNoAnswer), beginPoll(kNoAnswer), beginPoll(beginAnswer(0)), finalCommand()}}),
     kOnLineOutcome},
    {"begin_answer_behind_other_bytes", Call::Begin,
     steps({askedForStatusBack(kOnLineBack),
            {secondBegin(), beginPoll(Bytes{0x12, 0x12, 0x12} + beginAnswer(0)), finalCommand()}}),
     kOnLineOutcome},
    {"begin_end_answer_is_no_answer", Call::Begin,
     steps({askedForStatusBack(kOnLineBack),
            {secondBegin(), beginPoll(endAnswer(1)), beginPoll(beginAnswer(0)), finalCommand()}}),
     kOnLineOutcome},
    {"begin_link_fails_after_second_begin", Call::Begin,
     steps({askedForStatusBack(kOnLineBack), {secondBegin(Fault::LinkFails)}}), kOffLineOutcome},
    {"begin_poll_cannot_go_out", Call::Begin,
     steps({askedForStatusBack(kOnLineBack), {secondBegin(Fault::OutputStalls)}}), kOffLineOutcome},
    {"begin_final_command_cannot_go_out", Call::Begin,
     steps({askedForStatusBack(kOnLineBack), {secondBegin(), beginPoll(beginAnswer(0), Fault::OutputStalls)}}),
     kOffLineOutcome},

    // End: the end command, then reading, the status query and the end poll
    // until the printer answers or reports itself off line.
    {"end_confirmed_at_once", Call::End, {endCommand(endAnswer(1)), finalCommand()}, kOnLineOutcome},
    {"end_answer_third_byte_not_examined", Call::End, {endCommand(endAnswer(1, 0x07)), finalCommand()}, kOnLineOutcome},
    {"end_result_byte_zero", Call::End, {endCommand(endAnswer(0))}, kFailed},
    {"end_wrong_result_byte", Call::End, {endCommand(endAnswer(2))}, kFailed},
    {"end_off_line_status_back", Call::End, {endCommand(kOffLineBack)}, kOffLineOutcome},
    {"end_off_line_at_status_query", Call::End, steps({{endCommand(kNoAnswer)}, askedForStatusBack(kOffLineBack)}),
     kOffLineOutcome},
    {"end_confirmed_by_end_poll", Call::End,
     steps({{endCommand(kNoAnswer)}, askedForStatusBack(kOnLineBack), {endPoll(endAnswer(1)), finalCommand()}}),
     kOnLineOutcome},
    {"end_on_line_status_back_keeps_polling", Call::End,
     steps({{endCommand(kOnLineBack)}, askedForStatusBack(kOnLineBack), {endPoll(endAnswer(1)), finalCommand()}}),
     kOnLineOutcome},
    {"end_confirmed_after_two_silent_polls", Call::End,
     steps({{endCommand(kNoAnswer)},
            askedForStatusBack(kOnLineBack),
            {endPoll(kNoAnswer)},
            askedForStatusBack(kOnLineBack),
            {endPoll(kNoAnswer)},
            askedForStatusBack(kOnLineBack),
            {endPoll(endAnswer(1)), finalCommand()}}),
     kOnLineOutcome},
    {"end_wrong_result_byte_at_end_poll", Call::End,
     steps({{endCommand(kNoAnswer)}, askedForStatusBack(kOnLineBack), {endPoll(endAnswer(2))}}), kFailed},
    {"end_final_command_cannot_go_out", Call::End, {endCommand(endAnswer(1), Fault::OutputStalls)}, kOffLineOutcome},
    {"end_link_fails_after_end_command", Call::End, {endCommand(kNoAnswer, Fault::LinkFails)}, kOffLineOutcome},
};

class ParallelExchangeTest : public ParallelPrinterTest, public testing::WithParamInterface<ExchangeCase> {};

int run(Call call, WirelanePort port, StatusRecord& status) {
    switch (call) {
    case Call::Status:
        return GetParsedStatusEx(port, &status.v2, 2);
    case Call::Begin:
        return BeginCheckedBlockEx(port, &status.v2, 2);
    case Call::End:
        return EndCheckedBlockEx(port, &status.v2, 2);
    }
    return -1;
}

TEST_P(ParallelExchangeTest, BytesSentForEachAnswer) {
    const ExchangeCase& c = GetParam();
    ParallelExchangePeer& peer = useExchangePeer(c.steps);
    WirelanePort port = open();
    ASSERT_NE(port, nullptr) << "OpenPortW failed with error " << GetLastError();
    if (!c.waiting.empty()) {
        line().send(c.waiting.data(), c.waiting.size());
        ASSERT_EQ(line().pendingInput(), c.waiting.size());
    }
    StatusRecord status(0);
    const int result = run(c.call, port, status);
    // The call has returned: every byte it sent has reached the far end.
    EXPECT_TRUE(peer.script().followed()) << peer.script().report();
    EXPECT_EQ(result, c.expected.result);
    if (result == 1 && c.expected.result == 1) {
        EXPECT_EQ(status.v2.offline, c.expected.offline);
        EXPECT_EQ(status.v2.coverOpen, c.expected.coverOpen);
        EXPECT_EQ(status.v2.receiptPaperEmpty, c.expected.paperEmpty);
    }
}

INSTANTIATE_TEST_SUITE_P(Parallel, ParallelExchangeTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

} // namespace

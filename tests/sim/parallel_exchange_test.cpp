// What goes over the parallel port, byte for byte, in the status query and
// the checked blocks, for each answer the printer can give. The far end
// follows a script and ends the exchange as soon as the library sends
// anything else, so a library that polls on where it should stop fails here
// at once.
#include "exchange_steps.h"
#include "parallel_printer.h"

namespace {

using namespace completion;
using namespace exchange_steps;

// Automatic status back: byte 0 is 0x10 with bit 3 off line and bit 5 cover
// open; byte 2 bits 2-3 paper end.
const Bytes kOnLineBack = {0x10, 0x00, 0x00, 0x00};
const Bytes kOffLineBack = {0x18, 0x00, 0x00, 0x00};
const Bytes kCoverOpenBack = {0x38, 0x00, 0x00, 0x00};
const Bytes kPaperEndBack = {0x18, 0x00, 0x0C, 0x00};

// An error status reply that is not a valid one.
constexpr uint8_t kNotAnErrorReply = 0x52;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Step statusBackRequest(Bytes reply) { return {"GS a 2", {0x1D, 0x61, 0x02}, std::move(reply), Fault::None}; }
// The query up to the status back the printer is asked for.
std::vector<Step> askedForStatusBack(Bytes reply) { return {firstBegin(), statusBackRequest(std::move(reply))}; }
// A printer that sends no status back, then its real-time replies.
std::vector<Step> realTimeQuery(std::vector<Step> requests) {
    return steps({askedForStatusBack(kNoAnswer), std::move(requests)});
}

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

TEST_P(ParallelExchangeTest, BytesSentForEachAnswer) {
    const ExchangeCase& c = GetParam();
    ParallelExchangePeer& peer = useExchangePeer(c.steps);
    WirelanePort port = open();
    ASSERT_NE(port, nullptr) << "OpenPortW failed with error " << GetLastError();
    if (!c.waiting.empty()) {
        line().send(c.waiting.data(), c.waiting.size());
        ASSERT_EQ(line().pendingInput(), c.waiting.size());
    }
    expectExchange(c, port, peer.script());
}

INSTANTIATE_TEST_SUITE_P(Parallel, ParallelExchangeTest, testing::ValuesIn(kCases), caseName);

} // namespace

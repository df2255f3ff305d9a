// What goes over the serial line, byte for byte, in the status query and the
// checked blocks, for each answer the printer can give. The far end follows a
// script and ends the exchange as soon as the library sends anything else, so
// a library that polls on where it should stop fails here at once.
#include "exchange_steps.h"
#include "serial_printer.h"

namespace {

using namespace completion;
using namespace exchange_steps;

// A begin answer that stops one byte short.
Bytes shortBeginAnswer() {
    Bytes answer = beginAnswer(0);
    answer.pop_back();
    return answer;
}

// The first begin command and DLE EOT 1 in one write.
Step statusRequest(Bytes reply) {
    Bytes nine = kFirstBegin;
    nine.insert(nine.end(), {0x10, 0x04, 0x01});
    return {"first begin command + DLE EOT 1", nine, std::move(reply), Fault::None};
}
Step confirmation() { return {"confirmation (first begin command)", kFirstBegin, kNoAnswer, Fault::None}; }

// The status query of a printer that is on line, at the start of every begin.
std::vector<Step> onLineQuery() { return {firstBegin(), ask(3, {kNoError}), ask(1, {kOnLine})}; }
// The query of a printer off line, with its cause and paper sensor.
std::vector<Step> offLineQuery(uint8_t cause, uint8_t paper) {
    return {firstBegin(), ask(3, {kNoError}), ask(1, {kOffLine}), ask(2, {cause}), ask(4, {paper})};
}

const Outcome kConfirmed{1, 0, 0, 0, 1};

const ExchangeCase kCases[] = {
    // The status query.
    {"status_on_line", Call::Status, onLineQuery(), kOnLineOutcome},
    {"status_cover_open", Call::Status, offLineQuery(kCoverOpen, kPaperPresent), {1, 1, 1, 0}},
    {"status_paper_end", Call::Status, offLineQuery(kCoverClosed, kPaperEnd), {1, 1, 0, 1}},
    {"status_unrecoverable_error", Call::Status, {firstBegin(), ask(3, {kUnrecoverable})}, kOffLineOutcome},
    {"status_no_answer", Call::Status, {firstBegin(), ask(3, kNoAnswer)}, kFailed},

    // Begin: the status query, then the second begin command and the begin
    // poll until the printer answers, then the final command.
    {"begin_answered_at_once", Call::Begin,
     steps({onLineQuery(), {secondBegin(), beginPoll(beginAnswer(0)), finalCommand()}}), kOnLineOutcome},
    {"begin_off_line", Call::Begin, offLineQuery(kCoverClosed, kPaperPresent), kOffLineOutcome},
    {"begin_cover_open", Call::Begin, offLineQuery(kCoverOpen, kPaperPresent), {1, 1, 1, 0}},
    {"begin_paper_end", Call::Begin, offLineQuery(kCoverClosed, kPaperEnd), {1, 1, 0, 1}},
    {"begin_status_not_answered", Call::Begin, {firstBegin(), ask(3, kNoAnswer)}, kOffLineOutcome},
    {"begin_wrong_result_byte", Call::Begin, steps({onLineQuery(), {secondBegin(), beginPoll(beginAnswer(2))}}),
     kFailed},
    {"begin_answered_after_two_silent_polls", Call::Begin,
     steps({onLineQuery(),
            {secondBegin(), beginPoll(kNoAnswer), beginPoll(kNoAnswer), beginPoll(beginAnswer(0)), finalCommand()}}),
     kOnLineOutcome},
    {"begin_short_answer_polled_again", Call::Begin,
     steps({onLineQuery(), {secondBegin(), beginPoll(shortBeginAnswer()), beginPoll(beginAnswer(0)), finalCommand()}}),
     kOnLineOutcome},
    {"begin_end_answer_is_no_answer", Call::Begin,
     steps({onLineQuery(), {secondBegin(), beginPoll(endAnswer(1)), beginPoll(beginAnswer(0)), finalCommand()}}),
     kOnLineOutcome},
    {"begin_link_fails_after_second_begin", Call::Begin, steps({onLineQuery(), {secondBegin(Fault::LinkFails)}}),
     kOffLineOutcome},
    {"begin_poll_cannot_go_out", Call::Begin, steps({onLineQuery(), {secondBegin(Fault::OutputStalls)}}),
     kOffLineOutcome},
    {"begin_final_command_cannot_go_out", Call::Begin,
     steps({onLineQuery(), {secondBegin(), beginPoll(beginAnswer(0), Fault::OutputStalls)}}), kOffLineOutcome},

    // End: the end command, then the status request and the end poll until
    // the printer confirms (answered with the first begin command) or goes
    // off line.
    {"end_confirmed_at_once", Call::End, {endCommand(endAnswer(1)), confirmation()}, kConfirmed},
    {"end_answer_third_byte_not_examined", Call::End, {endCommand(endAnswer(1, 0x07)), confirmation()}, kConfirmed},
    {"end_off_line_at_once", Call::End, {endCommand({kOffLine})}, kOffLineOutcome},
    {"end_off_line_at_status_request", Call::End, {endCommand(kNoAnswer), statusRequest({kOffLine})}, kOffLineOutcome},
    {"end_off_line_at_end_poll",
     Call::End,
     {endCommand(kNoAnswer), statusRequest({kOnLine}), endPoll({kOffLine})},
     kOffLineOutcome},
    {"end_off_line_at_second_status_request",
     Call::End,
     {endCommand(kNoAnswer), statusRequest({kOnLine}), endPoll(kNoAnswer), statusRequest({kOffLine})},
     kOffLineOutcome},
    {"end_confirmed_by_end_poll",
     Call::End,
     {endCommand(kNoAnswer), statusRequest({kOnLine}), endPoll(endAnswer(1)), confirmation()},
     kConfirmed},
    {"end_confirmed_after_two_silent_polls",
     Call::End,
     {endCommand(kNoAnswer), statusRequest({kOnLine}), endPoll(kNoAnswer), statusRequest({kOnLine}), endPoll(kNoAnswer),
      statusRequest({kOnLine}), endPoll(endAnswer(1)), confirmation()},
     kConfirmed},
    {"end_late_answer_to_status_request",
     Call::End,
     {endCommand(kNoAnswer), statusRequest(endAnswer(1)), confirmation()},
     kConfirmed},
    {"end_begin_answer_is_no_answer",
     Call::End,
     {endCommand(kNoAnswer), statusRequest({kOnLine}), endPoll(beginAnswer(0)), statusRequest({kOnLine}),
      endPoll(endAnswer(1)), confirmation()},
     kConfirmed},
    {"end_wrong_result_byte", Call::End, {endCommand(endAnswer(2))}, kFailed},
    {"end_wrong_result_byte_at_end_poll",
     Call::End,
     {endCommand(kNoAnswer), statusRequest({kOnLine}), endPoll(endAnswer(2))},
     kFailed},
    {"end_short_answer", Call::End, {endCommand({0x1B, 0x1D, 0x03})}, kFailed},
    {"end_confirmation_cannot_go_out", Call::End, {endCommand(endAnswer(1), Fault::OutputStalls)}, kOffLineOutcome},
    {"end_status_request_cannot_go_out", Call::End, {endCommand(kNoAnswer, Fault::OutputStalls)}, kOffLineOutcome},
    {"end_link_fails_after_end_command", Call::End, {endCommand(kNoAnswer, Fault::LinkFails)}, kOffLineOutcome},
};

class SerialExchangeTest : public SerialPrinterTest, public testing::WithParamInterface<ExchangeCase> {};

TEST_P(SerialExchangeTest, BytesSentForEachAnswer) {
    const ExchangeCase& c = GetParam();
    SerialExchangePeer& peer = useExchangePeer(c.steps);
    WirelanePort port = open(u"9600,n,8,1,n", 50);
    ASSERT_NE(port, nullptr) << openFailure();
    expectExchange(c, port, peer.script());
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialExchangeTest, testing::ValuesIn(kCases), caseName);

} // namespace

// The checked blocks and the status call byte for byte: for each answer the
// printer gives, what the library sends, in order, on which connection, up
// to the final command that closes a block.
#include "completion_bytes.h"
#include "network_printer.h"
#include "scripted_network_peer.h"

namespace {

using namespace completion;
using exchange::Fault;
using exchange::Link;
using exchange::Step;

// Takes `a` by value, appends `b` and returns it, so expected byte sequences chain like
// kFirstBegin + kSecondBegin + kBeginPoll without changing either constant.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The three begin commands go out in one write.
const Bytes kBeginCommands = kFirstBegin + kSecondBegin + kBeginPoll;
// Printer data that is no answer.
const Bytes kNoise = {0x01, 0x02, 0x03};

// A nine-byte status block as the status service sends it.
const Bytes kOnline = {0x23, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// Differs from kOnline only in its third byte.
const Bytes kCoverOpen = {0x23, 0x80, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}; // cover open, off line
// On the data connection a block carries its extension count (here 0).
Bytes onData(const Bytes& block) { return block + Bytes{0x00, 0x00}; }
// Four-byte short statuses: off line with paper end; off line with the cover open.
const Bytes kShortPaperEnd = {0x18, 0x00, 0x0C, 0x00};
const Bytes kShortCoverOpen = {0x38, 0x00, 0x00, 0x00};

// A script step on the established data connection, with the bytes the library is expected to
// send, the printer's reply and an optional fault; the step name is left empty.
Step data(Bytes expect, Bytes reply = {}, Fault fault = Fault::None) {
    return {"", std::move(expect), std::move(reply), fault, Link::Data};
}
// The connection that follows a CloseConnection fault: the library is expected to send nothing,
// and the printer replies at once, with a status block in-band or nothing via the service.
Step newData(Bytes reply) { return {"", {}, std::move(reply), Fault::None, Link::NewData}; }
// Each status-service request is the single byte '3'; an empty reply, as in
// ServiceEndPollsOnPastASilentService, leaves that request unanswered.
Step service(Bytes reply) { return {"", {'3'}, std::move(reply), Fault::None, Link::StatusService}; }

// The open: in-band, the printer speaks first; with the status service it says nothing.
Step inBandOpen(const Bytes& block = kOnline) { return data({}, onData(block)); }
// With the status service, the open's data connection carries nothing either way.
Step serviceOpen() { return data({}); }

// Which exported call a case makes; all three are made with version 2.
enum class Call { Status, Begin, End };

// offline, coverOpen and paperEmpty are compared with the record only when the call returns 1,
// paperEmpty against receiptPaperEmpty; timeoutMs is the open's time-out.
struct ExchangeCase {
    const char* name;
    const char16_t* settings;
    Call call;
    std::vector<Step> steps;
    int result;
    uint32_t offline = 0;
    uint32_t coverOpen = 0;
    uint32_t paperEmpty = 0;
    uint32_t timeoutMs = 1000;
};

// Cases use positional initialisation, so values after `result` fill offline, coverOpen,
// paperEmpty and timeoutMs in that order: ServiceShortStatus's "1, 1, 0, 1" means success, off
// line, cover closed and paper empty.
std::vector<ExchangeCase> exchangeCases() {
    // The settings string selects the link: "9100" reads status in-band on the data connection,
    // "9101" through the status service.
    const char16_t* inBand = u"9100";
    const char16_t* viaService = u"9101";
    return {
        // In-band status: blocks on the data connection.
        {"InBandStatusSendsNothing", inBand, Call::Status, {inBandOpen(kCoverOpen)}, 1, 1, 1},
        {"InBandBeginAnswered",
         inBand,
         Call::Begin,
         {inBandOpen(), data(kBeginCommands, beginAnswer(0)), data(kFinalCommand)},
         1},
        {"InBandBeginRefused", inBand, Call::Begin, {inBandOpen(), data(kBeginCommands, beginAnswer(5))}, 0},
        {"InBandBeginAnsweredAtTheSecondPoll",
         inBand,
         Call::Begin,
         {inBandOpen(), data(kBeginCommands, kNoise), data(kBeginPoll, beginAnswer(0)), data(kFinalCommand)},
         1},
        {"InBandBeginLaterAnswerRefuses",
         inBand,
         Call::Begin,
         {inBandOpen(), data(kBeginCommands, beginAnswer(0) + beginAnswer(5))},
         0},
        {"InBandBeginLaterAnswerAccepts",
         inBand,
         Call::Begin,
         {inBandOpen(), data(kBeginCommands, beginAnswer(5) + beginAnswer(0)), data(kFinalCommand)},
         1},
        {"InBandBeginAnswerBehindAStatusBlock",
         inBand,
         Call::Begin,
         {inBandOpen(), data(kBeginCommands, onData(kOnline) + beginAnswer(0)), data(kFinalCommand)},
         1},
        {"InBandBeginOnAnOfflinePrinter", inBand, Call::Begin, {inBandOpen(kCoverOpen)}, 1, 1, 1},
        {"InBandBeginPollsAgainOnANewConnection",
         inBand,
         Call::Begin,
         {inBandOpen(), data(kBeginCommands, {}, Fault::CloseConnection), newData(onData(kOnline)),
          data(kBeginPoll, beginAnswer(0)), data(kFinalCommand)},
         1},
        {"InBandEndAnswered",
         inBand,
         Call::End,
         {inBandOpen(), data(kEndCommand, endAnswer(1)), data(kFinalCommand)},
         1},
        {"InBandEndRefused", inBand, Call::End, {inBandOpen(), data(kEndCommand, endAnswer(2))}, 0},
        {"InBandEndAnswerWithAnyFourthByte",
         inBand,
         Call::End,
         {inBandOpen(), data(kEndCommand, endAnswer(1, 0x05)), data(kFinalCommand)},
         1},
        {"InBandEndPolledAfterOtherData",
         inBand,
         Call::End,
         {inBandOpen(), data(kEndCommand, kNoise), data(kEndPoll, endAnswer(1)), data(kFinalCommand)},
         1},
        {"InBandEndStopsWhenThePrinterGoesOffline",
         inBand,
         Call::End,
         {inBandOpen(), data(kEndCommand, onData(kCoverOpen) + kNoise)},
         1,
         1,
         1},
        {"InBandEndPollsAgainOnANewConnection",
         inBand,
         Call::End,
         {inBandOpen(), data(kEndCommand, {}, Fault::CloseConnection), newData(onData(kOnline)),
          data(kEndPoll, endAnswer(1)), data(kFinalCommand)},
         1},
        {"InBandEndStopsWhenTheNewConnectionSaysOffline",
         inBand,
         Call::End,
         {inBandOpen(), data(kEndCommand, {}, Fault::CloseConnection), newData(onData(kCoverOpen))},
         1,
         1,
         1},

        // Status from the status service: one connection per request.
        {"ServiceStatus", viaService, Call::Status, {serviceOpen(), service(kCoverOpen)}, 1, 1, 1},
        {"ServiceShortStatus", viaService, Call::Status, {serviceOpen(), service(kShortPaperEnd)}, 1, 1, 0, 1},
        {"ServiceBeginAnswered",
         viaService,
         Call::Begin,
         {serviceOpen(), service(kOnline), data(kBeginCommands, beginAnswer(0)), data(kFinalCommand)},
         1},
        {"ServiceBeginRefused",
         viaService,
         Call::Begin,
         {serviceOpen(), service(kOnline), data(kBeginCommands, beginAnswer(5))},
         0},
        {"ServiceBeginOnAnOfflinePrinter", viaService, Call::Begin, {serviceOpen(), service(kCoverOpen)}, 1, 1, 1},
        {"ServiceBeginOnAShortOfflineStatus",
         viaService,
         Call::Begin,
         {serviceOpen(), service(kShortCoverOpen)},
         1,
         1,
         1},
        {"ServiceEndAnswered",
         viaService,
         Call::End,
         {serviceOpen(), data(kEndCommand, endAnswer(1)), data(kFinalCommand)},
         1},
        {"ServiceEndPolledAfterOtherData",
         viaService,
         Call::End,
         {serviceOpen(), data(kEndCommand, kNoise), service(kOnline), data(kEndPoll, endAnswer(1)),
          data(kFinalCommand)},
         1},
        {"ServiceEndStopsWhenThePrinterGoesOffline",
         viaService,
         Call::End,
         {serviceOpen(), data(kEndCommand, kNoise), service(kCoverOpen)},
         1,
         1,
         1},
        {"ServiceEndStopsOnAShortOfflineStatus",
         viaService,
         Call::End,
         {serviceOpen(), data(kEndCommand, kNoise), service(kShortPaperEnd)},
         1,
         1,
         0,
         1},
        // A status call that fails does not end the block: it polls on.
        {"ServiceEndPollsOnPastASilentService",
         viaService,
         Call::End,
         {serviceOpen(), data(kEndCommand, kNoise), service({}), data(kEndPoll, endAnswer(1)), data(kFinalCommand)},
         1,
         0,
         0,
         0,
         300},
        {"ServiceEndPollsAgainOnANewConnection",
         viaService,
         Call::End,
         {serviceOpen(), data(kEndCommand, {}, Fault::CloseConnection), newData({}), service(kOnline),
          data(kEndPoll, endAnswer(1)), data(kFinalCommand)},
         1},
    };
}

// gtest prints a parameter with this, so a failure names its case instead of dumping the struct's
// bytes.
void PrintTo(const ExchangeCase& c, std::ostream* out) { *out << c.name; }

class Exchange : public NetworkPrinterTest, public testing::WithParamInterface<ExchangeCase> {};

TEST_P(Exchange, BytesSentForEachAnswer) {
    const ExchangeCase& c = GetParam();
    // The peer is set up before the open, so the open's connection meets the script's first step.
    ScriptedNetworkPeer peer(address(), c.steps);
    WirelanePort port = open(c.settings, c.timeoutMs);
    ASSERT_NE(port, nullptr) << peer.report();
    // A record of zeros matches the defaults of the expected fields that a case leaves unset.
    StatusRecord record(0);
    // Starts at -1 so that a Call value the switch does not handle fails the result check.
    int result = -1;
    switch (c.call) {
    case Call::Status:
        result = GetParsedStatusEx(port, &record.v2, 2);
        break;
    case Call::Begin:
        result = BeginCheckedBlockEx(port, &record.v2, 2);
        break;
    case Call::End:
        result = EndCheckedBlockEx(port, &record.v2, 2);
        break;
    }
    close(port);
    // The script is checked after the close, with its report attached so a mismatch shows how far
    // the exchange got.
    EXPECT_TRUE(peer.finish()) << peer.report();
    EXPECT_EQ(result, c.result);
    if (result == 1) {
        EXPECT_EQ(record.v2.offline, c.offline);
        EXPECT_EQ(record.v2.coverOpen, c.coverOpen);
        EXPECT_EQ(record.v2.receiptPaperEmpty, c.paperEmpty);
    }
}

// Case names become test names, so each must be unique and use only characters gtest accepts.
INSTANTIATE_TEST_SUITE_P(Answers, Exchange, testing::ValuesIn(exchangeCases()),
                         [](const testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

// A whole job: each block is closed by the final command, the text goes
// between them unchanged.
TEST_F(NetworkPrinterTest, AJobIsBracketedByTheCompletionCommands) {
    // In order: the printer's greeting, the begin commands answered with 0, the final command, the
    // five text bytes unchanged, the end command answered with 1, and the final command again.
    ScriptedNetworkPeer peer(address(),
                             {inBandOpen(), data(kBeginCommands, beginAnswer(0)), data(kFinalCommand),
                              data(bytesOf("text\n")), data(kEndCommand, endAnswer(1)), data(kFinalCommand)});
    WirelanePort port = open(u"9100,,,,,np");
    ASSERT_NE(port, nullptr) << peer.report();
    ParsedStatusV0 status{};
    EXPECT_EQ(BeginCheckedBlock(port, &status), 1);
    uint32_t written = 0;
    EXPECT_EQ(WritePort(port, "text\n", 5, &written), 1);
    // The text goes out in one call, and all 5 bytes must be taken.
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(EndCheckedBlock(port, &status), 1);
    EXPECT_EQ(status.offline, 0u);
    close(port);
    EXPECT_TRUE(peer.finish()) << peer.report();
}

} // namespace

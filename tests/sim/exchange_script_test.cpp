// The script-of-steps far end: what it answers, when it says the host left
// the script, and what its report shows.
#include "exchange_script.h"

#include <gtest/gtest.h>

namespace {

using exchange::Bytes;
using exchange::ExchangeScript;
using exchange::Fault;
using exchange::Framing;
using exchange::Reaction;
using exchange::Step;

// Steps of 3, 2 and 2 bytes: the first answers 12 with no fault, the second answers nothing and
// then stalls output, the third answers A0 A1 and then fails the link.
std::vector<Step> pollTwice() {
    return {{"ask", {0x10, 0x04, 0x01}, {0x12}, Fault::None},
            {"poll", {0x1B, 0x00}, {}, Fault::OutputStalls},
            {"poll again", {0x1B, 0x01}, {0xA0, 0xA1}, Fault::LinkFails}};
}

Reaction deliver(ExchangeScript& script, const Bytes& bytes) { return script.received(bytes.data(), bytes.size()); }

TEST(ExchangeScript, AStreamInAnyPiecesIsAnsweredStepByStep) {
    ExchangeScript script(pollTwice());
    // Two of the first step's three bytes complete nothing, so there is no reply yet.
    Reaction r = deliver(script, {0x10, 0x04});
    EXPECT_TRUE(r.reply.empty());
    // 01 finishes step 1 and 1B begins step 2 in the same delivery.
    r = deliver(script, {0x01, 0x1B});
    EXPECT_EQ(r.reply, Bytes{0x12});
    EXPECT_TRUE(r.faults.empty());
    r = deliver(script, {0x00, 0x1B, 0x01});
    // The second step's fault, then the third step's answer and fault.
    EXPECT_EQ(r.reply, (Bytes{0xA0, 0xA1}));
    EXPECT_EQ(r.faults, (std::vector<Fault>{Fault::OutputStalls, Fault::LinkFails}));
    EXPECT_FALSE(r.offScript);
    EXPECT_TRUE(script.followed()) << script.report();
    // 3 + 2 + 2 bytes, all recorded.
    EXPECT_EQ(script.byteCount(), 7u);
}

TEST(ExchangeScript, AByteOffTheScriptEndsTheExchange) {
    ExchangeScript script(pollTwice());
    deliver(script, {0x10, 0x04, 0x01});
    // 1B matches step 2's first byte and 07 differs from its 00, so the host left at the step's
    // second byte.
    Reaction r = deliver(script, {0x1B, 0x07});
    EXPECT_TRUE(r.offScript);
    EXPECT_TRUE(r.reply.empty());
    // Whatever follows is kept and not answered.
    r = deliver(script, {0x1B, 0x01});
    EXPECT_TRUE(r.offScript);
    EXPECT_TRUE(r.reply.empty());
    EXPECT_FALSE(script.followed());
    EXPECT_EQ(script.stepsDone(), 1u);
    const std::string report = script.report();
    EXPECT_NE(report.find("left the script at step 2 of 3, byte 2 of the step"), std::string::npos) << report;
    // Step 2's slice runs to the end of what was received, since no later step began.
    EXPECT_NE(report.find("received 1B 07 1B 01"), std::string::npos) << report;
}

TEST(ExchangeScript, BytesAfterTheLastStepAreOffTheScript) {
    ExchangeScript script({{"ask", {0x10, 0x04, 0x01}, {0x12}, Fault::None}});
    // The fourth byte comes after the only step is done: the step's reply still comes back,
    // together with offScript.
    Reaction r = deliver(script, {0x10, 0x04, 0x01, 0x10});
    EXPECT_EQ(r.reply, Bytes{0x12});
    EXPECT_TRUE(r.offScript);
    EXPECT_FALSE(script.followed());
    EXPECT_NE(script.report().find("after the script: 10"), std::string::npos) << script.report();
}

TEST(ExchangeScript, AHostThatStopsEarlyHasNotFollowedIt) {
    ExchangeScript script(pollTwice());
    // The trailing 1B begins step 2 and shows as its received bytes, while step 3 never began.
    deliver(script, {0x10, 0x04, 0x01, 0x1B});
    EXPECT_FALSE(script.followed());
    const std::string report = script.report();
    EXPECT_NE(report.find("stopped after step 1 of 3"), std::string::npos) << report;
    EXPECT_NE(report.find("received 1B\n"), std::string::npos) << report;
    EXPECT_NE(report.find("received nothing"), std::string::npos) << report;
}

TEST(ExchangeScript, StepPerDeliveryWantsEachStepInOnePiece) {
    ExchangeScript whole(pollTwice(), Framing::StepPerDelivery);
    EXPECT_EQ(deliver(whole, {0x10, 0x04, 0x01}).reply, Bytes{0x12});
    deliver(whole, {0x1B, 0x00});
    deliver(whole, {0x1B, 0x01});
    EXPECT_TRUE(whole.followed()) << whole.report();

    ExchangeScript split(pollTwice(), Framing::StepPerDelivery);
    // The bytes match step 1's start, but a step split over two deliveries is off the script at
    // the first one.
    Reaction r = deliver(split, {0x10, 0x04});
    EXPECT_TRUE(r.offScript);
    EXPECT_TRUE(r.reply.empty());
    deliver(split, {0x01});
    EXPECT_FALSE(split.followed());
    EXPECT_NE(split.report().find("deliveries: [10 04] [01]"), std::string::npos) << split.report();

    ExchangeScript joined(pollTwice(), Framing::StepPerDelivery);
    // Two steps joined in one delivery do not equal step 1's bytes, so not even step 1 counts.
    EXPECT_TRUE(deliver(joined, {0x10, 0x04, 0x01, 0x1B, 0x00}).offScript);
    EXPECT_EQ(joined.stepsDone(), 0u);
}

} // namespace

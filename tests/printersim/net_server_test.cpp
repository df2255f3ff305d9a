// The network interface over real loopback sockets. Each test binds its own
// 127.0.3.x address, so tests can run side by side.
#include <gtest/gtest.h>

#include <cstring>

#include "printersim/net_server.h"
#include "socket_support.h"

namespace printersim::test {
namespace {

// Status block plus empty extension, as sent on the data connection.
const Bytes kOnlineBlock = bytes({0x23, 0x80, 0, 0, 0, 0, 0x6C, 0, 0, 0x00, 0x00});
// Differs from kOnlineBlock only in byte 2; the last two bytes of both are the extension size,
// read high byte first in WrappedReply, and zero here.
const Bytes kCoverBlock = bytes({0x23, 0x80, 0x28, 0, 0, 0, 0x6C, 0, 0, 0x00, 0x00});

NetConfig onAddress(const std::string& address, StatusMode mode = StatusMode::InBand) {
    NetConfig c;
    c.address = address;
    // Since the ports are chosen at bind time, tests ask the server for its ports instead of
    // assuming them; only TwoPrintersOnTwoAddressesWithTheSamePorts sets fixed ones.
    c.dataPort = c.statusPort = c.probePort = 0; // any free ports
    c.mode = mode;
    return c;
}

TEST(NetServer, InBandSendsStatusBlockOnConnectAndOnEveryChange) {
    PrinterModel m;
    NetServer s(m, onAddress("127.0.3.1"));
    UniqueFd c = connectTcp("127.0.3.1", s.dataPort());
    EXPECT_EQ(hex(readBytes(c.get(), 11)), hex(kOnlineBlock));

    m.setFlag(Flag::CoverOpen, true);
    EXPECT_EQ(hex(readBytes(c.get(), 11)), hex(kCoverBlock));
    // The cover stays open, so byte 2 keeps 0x28 and only byte 7 changes, to 0x02 for counter 1.
    m.setEtbCounter(1);
    EXPECT_EQ(hex(readBytes(c.get(), 11)), hex(bytes({0x23, 0x80, 0x28, 0, 0, 0, 0x6C, 0x02, 0, 0x00, 0x00})));
}

TEST(NetServer, StatusPortModeIsQuietOnTheDataConnection) {
    PrinterModel m;
    NetServer s(m, onAddress("127.0.3.2", StatusMode::StatusPort));
    UniqueFd c = connectTcp("127.0.3.2", s.dataPort());
    m.setFlag(Flag::PaperEnd, true);
    // Silence is checked by asking for one byte with a short 200 ms timeout; an empty result means
    // nothing arrived in that time.
    EXPECT_TRUE(readBytes(c.get(), 1, std::chrono::milliseconds(200)).empty());
}

struct StatusPortCase {
    const char* name;
    bool shortStatus;
    // An empty reply means the request must go unanswered.
    Bytes request;
    Bytes reply;
};

// Cases show by name in failure messages.
void PrintTo(const StatusPortCase& c, std::ostream* os) { *os << c.name; }

class StatusPort : public ::testing::TestWithParam<StatusPortCase> {};

TEST_P(StatusPort, AnswersTheRequestByte) {
    const auto& c = GetParam();
    PrinterModel m;
    NetConfig config = onAddress("127.0.3.3", StatusMode::StatusPort);
    config.shortStatus = c.shortStatus;
    NetServer s(m, config);
    m.setFlag(Flag::CoverOpen, true);
    m.setFlag(Flag::PaperEnd, true);

    UniqueFd q = connectTcp("127.0.3.3", s.statusPort());
    sendAll(q.get(), c.request);
    // For the unanswered case a single byte is awaited for only 200 ms, and both sides of the
    // comparison print as "(none)" when it stays silent.
    const std::chrono::milliseconds wait = c.reply.empty() ? std::chrono::milliseconds(200) : 5s;
    EXPECT_EQ(hex(readBytes(q.get(), c.reply.empty() ? 1 : c.reply.size(), wait)), hex(c.reply));
}

// The block reply on the status port is nine bytes with no extension size, unlike the 11 bytes on
// the data connection; the short status is four bytes.
INSTANTIATE_TEST_SUITE_P(
    Replies, StatusPort,
    ::testing::Values(StatusPortCase{"block", false, text("3"), bytes({0x23, 0x80, 0x28, 0, 0, 0x08, 0x6C, 0, 0})},
                      StatusPortCase{"short_status", true, text("3"), bytes({0x38, 0x00, 0x0C, 0x00})},
                      StatusPortCase{"other_bytes_unanswered", false, text("1x\n"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

Bytes probeRequest() {
    // Zero-filled to 28 bytes so the gaps after the name and after the version text are NUL.
    Bytes r(28, 0);
    std::memcpy(r.data(), "KLO_BCAST", 9);
    std::memcpy(r.data() + 16, "RQ1.0.0", 7);
    r[24] = 0x00;
    r[25] = 0x1C;
    r[26] = 0x64;
    r[27] = 0x31;
    return r;
}

TEST(NetServer, ProbeReplyCarriesModelNameAndOurLayout) {
    PrinterModel m;
    NetConfig config = onAddress("127.0.3.4", StatusMode::StatusPort);
    config.printerName = "front";
    NetServer s(m, config);

    const Bytes reply = udpExchange("127.0.3.4", s.probePort(), probeRequest());
    // The length is asserted first because the later checks index into the reply up to byte 52.
    ASSERT_EQ(reply.size(), 84u) << hex(reply);
    EXPECT_EQ(std::string(reply.begin() + 36, reply.begin() + 46), std::string("ZQ450 LAN\0", 10));
    EXPECT_EQ(std::string(reply.begin(), reply.begin() + 9), "KLO_BCAST");
    EXPECT_EQ(reply[25], 84);
    EXPECT_EQ(reply[26], 0) << "status-port mode";
    EXPECT_EQ(hex(Bytes(reply.begin() + 28, reply.begin() + 32)), "7F 00 03 04");
    // Each port takes two bytes, high byte first.
    EXPECT_EQ(reply[32] * 256 + reply[33], s.dataPort());
    EXPECT_EQ(reply[34] * 256 + reply[35], s.statusPort());
    // The printer name is read as a NUL-terminated string starting at byte 52.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data() + 52)), "front");

    // A datagram that is not a probe request gets no answer within 200 ms.
    EXPECT_TRUE(udpExchange("127.0.3.4", s.probePort(), text("HELLO"), std::chrono::milliseconds(200)).empty());
}

// ---- replies wrapped in a status-block extension ---------------------------------

struct WrapCase {
    const char* identifier;
    std::size_t lengthOffset; // where the payload length stands in the extension
};

// Cases show by name in failure messages.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.identifier; }

class WrappedReply : public ::testing::TestWithParam<WrapCase> {};

// Sends the real-time request 10 04 01; its one-byte answer, 0x12 while on line, comes back as the
// payload inside the extension instead of bare.
TEST_P(WrappedReply, PayloadFollowsItsLengthAtTheIdentifiersOffset) {
    const auto& c = GetParam();
    PrinterModel m;
    NetConfig config = onAddress("127.0.3.5", StatusMode::StatusPort);
    config.wrapIdentifier = c.identifier;
    NetServer s(m, config);
    UniqueFd d = connectTcp("127.0.3.5", s.dataPort());

    sendAll(d.get(), bytes({0x10, 0x04, 0x01}));
    const Bytes head = readBytes(d.get(), 11);
    ASSERT_EQ(head.size(), 11u) << hex(head);
    EXPECT_EQ(hex(Bytes(head.begin(), head.begin() + 9)), hex(bytes({0x23, 0x80, 0, 0, 0, 0, 0x6C, 0, 0})));
    // The two bytes after the nine-byte block give the extension size, high byte first.
    const std::size_t count = head[9] * 256u + head[10];
    const Bytes extension = readBytes(d.get(), count);
    ASSERT_EQ(extension.size(), count);
    ASSERT_GE(count, c.lengthOffset + 2);
    EXPECT_EQ(extension[0], c.identifier[0]);
    EXPECT_EQ(extension[1], c.identifier[1]);
    // The payload must fill the extension exactly after its length field; for "01" with offset 4
    // and a one-byte payload the extension is 4 + 2 + 1 = 7 bytes.
    const std::size_t length = extension[c.lengthOffset] * 256u + extension[c.lengthOffset + 1];
    ASSERT_EQ(length, count - c.lengthOffset - 2);
    EXPECT_EQ(hex(Bytes(extension.begin() + static_cast<std::ptrdiff_t>(c.lengthOffset) + 2, extension.end())), "12");
}

INSTANTIATE_TEST_SUITE_P(Identifiers, WrappedReply,
                         ::testing::Values(WrapCase{"01", 4}, WrapCase{"14", 5}, WrapCase{"10", 6}, WrapCase{"A0", 6}),
                         [](const auto& info) { return "id_" + std::string(info.param.identifier); });

TEST(NetServer, IdentifierWithoutPayloadIsRefused) {
    PrinterModel m;
    NetConfig config = onAddress("127.0.3.6");
    // An identifier outside the listed ones makes the constructor throw.
    config.wrapIdentifier = "99";
    EXPECT_THROW(NetServer(m, config), std::invalid_argument);
}

TEST(NetServer, OnlyLoopbackAddresses) {
    PrinterModel m;
    // Both a non-loopback address and a host name are rejected.
    EXPECT_THROW(NetServer(m, onAddress("10.0.0.1")), std::invalid_argument);
    EXPECT_THROW(NetServer(m, onAddress("printer")), std::invalid_argument);
}

// ---- printing and the completion protocol over the data connection ---------------

TEST(NetServer, PrintsWhatArrivesAndAnswersTheEndPollAfterPrinting) {
    PrinterModel m;
    // A 20 ms line time makes printing take measurable time; the lines are compared right after
    // the answers with no further wait, so the end poll answer must follow the printing.
    m.setLineTime(std::chrono::milliseconds(20));
    NetServer s(m, onAddress("127.0.3.7", StatusMode::StatusPort));
    UniqueFd d = connectTcp("127.0.3.7", s.dataPort());
    sendAll(d.get(), kFirstBegin + kSecondBegin + kBeginPoll);
    // The begin poll is answered with 0 before any print data is sent.
    EXPECT_EQ(hex(readBytes(d.get(), 8)), hex(beginAnswer(0)));
    sendAll(d.get(), kFinal + text("one\ntwo\nthree\n") + kEndCommand + kEndPoll);
    // Both the end command and the end poll are answered with 1, eight bytes each.
    EXPECT_EQ(hex(readBytes(d.get(), 16)), hex(endCommandAnswer(1) + endAnswer(1)));
    EXPECT_EQ(printedLines(m), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(NetServer, TwoPrintersOnTwoAddressesWithTheSamePorts) {
    PrinterModel a, b;
    NetConfig ca = onAddress("127.0.3.21");
    NetConfig cb = onAddress("127.0.3.22");
    // Fixed ports are needed here because the test is about two servers sharing them on different
    // addresses.
    ca.dataPort = cb.dataPort = 9100;
    ca.statusPort = cb.statusPort = 9101;
    ca.probePort = cb.probePort = 22222;
    NetServer sa(a, ca);
    NetServer sb(b, cb);
    a.setFlag(Flag::CoverOpen, true);

    UniqueFd da = connectTcp("127.0.3.21", 9100);
    UniqueFd db = connectTcp("127.0.3.22", 9100);
    // Only a has its cover open, so each connection shows its own model's state.
    EXPECT_EQ(hex(readBytes(da.get(), 11)), hex(kCoverBlock));
    EXPECT_EQ(hex(readBytes(db.get(), 11)), hex(kOnlineBlock));

    UniqueFd qb = connectTcp("127.0.3.22", 9101);
    sendAll(qb.get(), text("3"));
    // Byte 2 of b's status-port block is 0, where a's would carry 0x28.
    EXPECT_EQ(readBytes(qb.get(), 9).at(2), 0x00);

    a.setFlag(Flag::CoverOpen, false);
    sendAll(db.get(), text("for b\n"));
    ASSERT_TRUE(waitUntil([&] { return printedLines(b).size() == 1; }));
    // Data sent to b never reaches a's transcript.
    EXPECT_TRUE(a.transcript().empty());
    EXPECT_EQ(udpExchange("127.0.3.22", 22222, probeRequest()).at(31), 22);
}

TEST(NetServer, DroppedConnectionThenReconnect) {
    PrinterModel m;
    NetServer s(m, onAddress("127.0.3.8"));
    UniqueFd d = connectTcp("127.0.3.8", s.dataPort());
    ASSERT_EQ(readBytes(d.get(), 11).size(), 11u);
    sendAll(d.get(), text("before the drop\n"));
    ASSERT_TRUE(waitUntil([&] { return !printedLines(m).empty(); }));

    m.requestDrop();
    EXPECT_TRUE(closedByPeer(d.get()));
    // Waiting until the server notices the drop keeps the reconnect from racing the old session.
    ASSERT_TRUE(waitUntil([&] { return !s.dataConnected(); }));

    UniqueFd again = connectTcp("127.0.3.8", s.dataPort());
    EXPECT_EQ(hex(readBytes(again.get(), 11)), hex(kOnlineBlock));
    // The transcript survives the drop, and the new session starts with a fresh online block.
    EXPECT_EQ(printedLines(m), std::vector<std::string>{"before the drop"});
}

TEST(NetServer, OneDataConnectionAtATime) {
    PrinterModel m;
    NetServer s(m, onAddress("127.0.3.9"));
    UniqueFd first = connectTcp("127.0.3.9", s.dataPort());
    ASSERT_EQ(readBytes(first.get(), 11).size(), 11u);
    UniqueFd second = connectTcp("127.0.3.9", s.dataPort()); // waits in the backlog
    // The kernel completes the second connect, but the server does not serve it while the first is
    // open.
    EXPECT_TRUE(readBytes(second.get(), 1, std::chrono::milliseconds(200)).empty());
    first.reset();
    // Closing the first connection lets the server take the waiting one, which then gets its
    // opening block.
    EXPECT_EQ(hex(readBytes(second.get(), 11)), hex(kOnlineBlock));
}

TEST(NetServer, MutedPrinterSendsNoStatus) {
    PrinterModel m;
    NetServer s(m, onAddress("127.0.3.10"));
    m.setMuted(true);
    UniqueFd d = connectTcp("127.0.3.10", s.dataPort());
    UniqueFd q = connectTcp("127.0.3.10", s.statusPort());
    sendAll(q.get(), text("3"));
    sendAll(d.get(), bytes({0x10, 0x04, 0x01}));
    EXPECT_TRUE(readBytes(d.get(), 1, std::chrono::milliseconds(200)).empty());
    // The shorter 50 ms wait suffices because the 200 ms wait above already gave both requests
    // time to be answered.
    EXPECT_TRUE(readBytes(q.get(), 1, std::chrono::milliseconds(50)).empty());
}

} // namespace
} // namespace printersim::test

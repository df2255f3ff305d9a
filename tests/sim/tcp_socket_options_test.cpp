// The options of the data socket, as winsim saw the transport set them: the
// letters of the settings string decide Nagle, the send buffer and keep-alive.
#include "network_printer.h"

#include <winsim/testing.h>

namespace {

using printersim::StatusMode;
using winsim::testing::SocketOptionsSet;

struct LetterCase {
    const char16_t* settings;
    bool noDelay;    // TCP_NODELAY set to 1
    bool zeroBuffer; // SO_SNDBUF set to 0
    bool keepAlive;  // keep-alive on: time 0 ms, interval 1000 ms
};

void PrintTo(const LetterCase& c, std::ostream* out) { *out << narrow(c.settings); }

class SocketOptionLetters : public NetworkPrinterTest, public testing::WithParamInterface<LetterCase> {};

void expectLetterOptions(const SocketOptionsSet& set, const LetterCase& c, uint32_t timeoutMs) {
    if (c.noDelay) {
        ASSERT_TRUE(set.noDelay.has_value());
        EXPECT_EQ(*set.noDelay, 1u);
    } else {
        EXPECT_FALSE(set.noDelay.has_value()) << "Nagle is to stay on";
    }
    if (c.zeroBuffer) {
        ASSERT_TRUE(set.sendBuffer.has_value());
        EXPECT_EQ(*set.sendBuffer, 0u);
    } else {
        EXPECT_FALSE(set.sendBuffer.has_value()) << "the send buffer is to keep its size";
    }
    if (c.keepAlive) {
        ASSERT_TRUE(set.keepAliveValues.has_value());
        EXPECT_EQ(set.keepAliveValues->onoff, 1u);
        EXPECT_EQ(set.keepAliveValues->keepAliveTimeMs, 0u);
        EXPECT_EQ(set.keepAliveValues->keepAliveIntervalMs, 1000u);
    } else {
        EXPECT_FALSE(set.keepAliveValues.has_value()) << "keep-alive is to stay off";
    }
    EXPECT_FALSE(set.keepAlive.has_value()); // keep-alive goes through its values only
    // Whatever the letters, every wait on the socket is the handle's time-out.
    EXPECT_EQ(set.receiveTimeoutMs, timeoutMs);
    EXPECT_EQ(set.sendTimeoutMs, timeoutMs);
}

TEST_P(SocketOptionLetters, SetOnTheDataSocketAtEveryConnect) {
    const LetterCase& c = GetParam();
    startPrinter(StatusMode::StatusPort);
    WirelanePort port = open(c.settings, 700);
    ASSERT_NE(port, nullptr);
    auto sockets = winsim::testing::socketOptionsTo(address(), 9100);
    ASSERT_EQ(sockets.size(), 1u);
    expectLetterOptions(sockets[0], c, 700);

    // A connection made again after the printer dropped it gets the same.
    ASSERT_TRUE(eventually([&] { return server().dataConnected(); })); // accepted, so there is one to drop
    model().requestDrop();
    ASSERT_TRUE(eventually([&] { return !server().dataConnected(); }));
    uint8_t buffer[8];
    uint32_t count = 0;
    EXPECT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 0);
    writeAll(port, "again\n");
    EXPECT_TRUE(printed("again"));
    sockets = winsim::testing::socketOptionsTo(address(), 9100);
    ASSERT_EQ(sockets.size(), 2u);
    expectLetterOptions(sockets[1], c, 700);

    // The status service's connection is not the data socket: none of it.
    ParsedStatusV0 status{};
    ASSERT_EQ(GetParsedStatus(port, &status), 1);
    const auto service = winsim::testing::socketOptionsTo(address(), 9101);
    ASSERT_EQ(service.size(), 1u);
    EXPECT_FALSE(service[0].noDelay.has_value());
    EXPECT_FALSE(service[0].sendBuffer.has_value());
    EXPECT_FALSE(service[0].keepAliveValues.has_value());
}

// The letters are single characters found anywhere, case-sensitively.
INSTANTIATE_TEST_SUITE_P(
    Table, SocketOptionLetters,
    testing::Values(LetterCase{u"9101", true, true, true}, LetterCase{u"9101 n", false, true, true},
                    LetterCase{u"9101 z", true, false, true}, LetterCase{u"9101 a", true, true, false},
                    LetterCase{u"9101 nz", false, false, true}, LetterCase{u"9101 na", false, true, false},
                    LetterCase{u"za 9101", true, false, false}, LetterCase{u"9101naz", false, false, false},
                    LetterCase{u"9101 NZA", true, true, true}, LetterCase{u"9101,,,,,np", false, true, true}),
    [](const testing::TestParamInfo<LetterCase>& info) {
        std::string name;
        for (const char16_t* c = info.param.settings; *c != 0; ++c)
            name += (*c >= u'0' && *c <= u'9') || (*c >= u'a' && *c <= u'z') || (*c >= u'A' && *c <= u'Z')
                        ? static_cast<char>(*c)
                        : '_';
        return name;
    });

// A time-out of 0 means "do not wait": the socket waits get the shortest
// bound there is (0 would be none at all), so a silent printer cannot hold a
// read for ever.
TEST_F(NetworkPrinterTest, ZeroTimeOutBoundsEverySocketWait) {
    startPrinter(StatusMode::StatusPort);
    WirelanePort port = nullptr;
    // The connect wait is a poll at 0: a loopback connect may need a second try.
    for (int attempt = 0; attempt < 20 && port == nullptr; ++attempt)
        port = open(u"9101", 0);
    ASSERT_NE(port, nullptr);
    const auto sockets = winsim::testing::socketOptionsTo(address(), 9100);
    ASSERT_FALSE(sockets.empty());
    EXPECT_EQ(sockets.back().receiveTimeoutMs, 1u);
    EXPECT_EQ(sockets.back().sendTimeoutMs, 1u);

    model().setMuted(true);
    uint8_t buffer[8];
    uint32_t count = 7;
    ReadPort(port, buffer, sizeof buffer, &count); // returns, whatever it reports
    EXPECT_EQ(count, 0u);
}

} // namespace

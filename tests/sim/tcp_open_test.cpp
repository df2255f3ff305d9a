// Opening a network port: the status mode, the probe, the address rule, the
// time-out, and the data connection coming back after it was lost.
#include "network_printer.h"

#include <winsock2.h>

#include <cstring>

namespace {

using printersim::StatusMode;

const Bytes kProbeRequest = {'K', 'L', 'O', '_', 'B', 'C', 'A', 'S', 'T', 0, 0, 0,    0,    0,
                             0,   0,   'R', 'Q', '1', '.', '0', '.', '0', 0, 0, 0x1C, 0x64, 0x31};

// A probe reply that names another model and claims in-band status.
Bytes otherModelReply() {
    Bytes reply(84, 0);
    std::memcpy(reply.data(), "KLO_BCAST", 9);
    std::memcpy(reply.data() + 16, "RP1.0.0", 7);
    reply[25] = 84;
    reply[26] = 1;
    std::memcpy(reply.data() + 36, "OTHER", 5);
    return reply;
}

struct ModeCase {
    const char* name;
    std::u16string settings;
    StatusMode printerMode;
    bool opens;
    int probes;
    bool statusFromService; // a cover opened after the open shows in the status
};

class StatusModeSelection : public NetworkPrinterTest, public testing::WithParamInterface<ModeCase> {};

// A printer in status-service mode sends nothing on the data connection, so
// an in-band handle cannot open on it and a status-service handle sees status
// only through the service.
TEST_P(StatusModeSelection, FollowsTheSettings) {
    const ModeCase& c = GetParam();
    startPrinter(c.printerMode, false);
    ProbeListener probe(address(), otherModelReply());
    WirelanePort port = open(c.settings);
    ASSERT_EQ(port != nullptr, c.opens);
    EXPECT_EQ(probe.requests(), c.probes);
    if (c.probes > 0) {
        EXPECT_EQ(probe.lastRequest(), kProbeRequest) << hex(probe.lastRequest());
    }
    if (port == nullptr)
        return;
    model().setFlag(printersim::Flag::CoverOpen, true);
    ParsedStatusV0 status{};
    if (c.statusFromService) {
        ASSERT_EQ(GetParsedStatus(port, &status), 1);
        EXPECT_EQ(status.coverOpen, 1u);
    }
    EXPECT_EQ(probe.requests(), c.probes);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StatusModeSelection,
    testing::Values(ModeCase{"InBand9100", u"9100", StatusMode::InBand, true, 0, false},
                    ModeCase{"InBandOnSilentPrinterFails", u"9100", StatusMode::StatusPort, false, 0, false},
                    ModeCase{"StatusService9101", u"9101", StatusMode::StatusPort, true, 0, true},
                    ModeCase{"NeitherProbesOnce", u"", StatusMode::StatusPort, true, 1, true},
                    ModeCase{"NeitherWithLettersProbesOnce", u"n,z,a", StatusMode::StatusPort, true, 1, true},
                    ModeCase{"BothMeansInBand", u"9101,9100", StatusMode::StatusPort, false, 0, false},
                    ModeCase{"BothMeansInBandOnInBandPrinter", u"x9100x9101", StatusMode::InBand, true, 0, false}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkPrinterTest, ProbesOncePerHandleHoweverOftenItReconnects) {
    startPrinter(StatusMode::StatusPort, false);
    ProbeListener probe(address(), {});
    for (int handle = 1; handle <= 2; ++handle) {
        WirelanePort port = open(u"", 300); // no reply: the probe waits its time-out
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(probe.requests(), handle);
        for (int drop = 0; drop < 2; ++drop) {
            model().requestDrop();
            ASSERT_TRUE(eventually([&] { return !server().dataConnected(); }));
            uint8_t buffer[8];
            uint32_t count = 99;
            EXPECT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 0); // the printer closed
            writeAll(port, "again\n");                                   // reconnects
            ASSERT_TRUE(eventually([&] { return server().dataConnected(); }));
        }
        EXPECT_EQ(probe.requests(), handle);
        ParsedStatusV0 status{};
        EXPECT_EQ(GetParsedStatus(port, &status), 1); // through the status service
        close(port);
    }
}

TEST_F(NetworkPrinterTest, OpensOnlyNumericAddresses) {
    startPrinter(StatusMode::StatusPort);
    EXPECT_EQ(OpenPortW(u"TCP:localhost", u"9101", 500), nullptr);
    EXPECT_EQ(OpenPortW(u"TCP:127.1", u"9101", 500), nullptr);
    EXPECT_EQ(OpenPortW((portName() + u".1").c_str(), u"9101", 500), nullptr);
    EXPECT_EQ(OpenPortW((portName() + u"\u0100").c_str(), u"9101", 500), nullptr);
    // The prefix is matched without regard to case.
    std::u16string lower = portName();
    lower.replace(0, 4, u"tcp:");
    WirelanePort port = OpenPortW(lower.c_str(), u"9101", 500);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(ClosePort(port), 1);
}

TEST_F(NetworkPrinterTest, OpenFailsWithoutAPrinter) {
    // Nothing listens on this address.
    EXPECT_EQ(open(u"9101", 300), nullptr);
}

// A refusal is the answer: the connect ends with it rather than wait out a
// minute's time-out, at the open and at a reconnect alike.
TEST_F(NetworkPrinterTest, RefusedConnectFailsWithTheRefusal) {
    SetLastError(0);
    EXPECT_EQ(open(u"9101", 60000), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNREFUSED));

    startPrinter(StatusMode::StatusPort);
    WirelanePort port = open(u"9101", 60000);
    ASSERT_NE(port, nullptr);
    stopPrinter();
    ParsedStatusV0 status{};
    EXPECT_EQ(GetParsedStatus(port, &status), 0); // meets the closed connection
    SetLastError(0);
    EXPECT_EQ(GetParsedStatus(port, &status), 0); // the reconnect is refused
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNREFUSED));
}

TEST_F(NetworkPrinterTest, TimeOutZeroPollsTheConnect) {
    startPrinter(StatusMode::StatusPort);
    // A loopback connect is complete by the time it is polled.
    WirelanePort port = open(u"9101", 0);
    ASSERT_NE(port, nullptr);
    writeAll(port, "zero\n");
    EXPECT_TRUE(printed("zero"));
    // Nothing listening: the poll finds no connection.
    close(port);
    stopPrinter();
    EXPECT_EQ(open(u"9101", 0), nullptr);
}

TEST_F(NetworkPrinterTest, ReconnectsAfterThePrinterDropsTheConnection) {
    for (StatusMode mode : {StatusMode::StatusPort, StatusMode::InBand}) {
        startPrinter(mode);
        WirelanePort port = open(mode == StatusMode::InBand ? u"9100" : u"9101");
        ASSERT_NE(port, nullptr);
        writeAll(port, "before\n");
        ASSERT_TRUE(printed("before"));
        model().requestDrop();
        ASSERT_TRUE(eventually([&] { return !server().dataConnected(); }));
        ParsedStatusV0 status{};
        if (mode == StatusMode::InBand) {
            // The status call meets the closed connection first.
            EXPECT_EQ(GetParsedStatus(port, &status), 0);
        } else {
            uint8_t buffer[8];
            uint32_t count = 0;
            EXPECT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 0);
        }
        writeAll(port, "after\n");
        EXPECT_TRUE(printed("after"));
        EXPECT_EQ(GetParsedStatus(port, &status), 1);
        EXPECT_EQ(status.offline, 0u);
        close(port);
    }
}

TEST_F(NetworkPrinterTest, ResetDeviceIsNotOffered) {
    startPrinter(StatusMode::StatusPort);
    WirelanePort port = open(u"9101");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(ResetDevice(port), 0);
    writeAll(port, "still open\n");
    EXPECT_TRUE(printed("still open"));
}

} // namespace

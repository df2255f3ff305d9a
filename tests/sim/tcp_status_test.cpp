// Status: in-band from the blocks on the data connection, or from the status
// service, including its four-byte short status.
#include "network_printer.h"

#include "printersim/wire_formats.h"

#include <cstring>
#include <thread>

namespace {

using printersim::Flag;
using printersim::StatusMode;

const ParsedStatusV2 kZero{};

TEST_F(NetworkPrinterTest, InBandStatusBeforeAnyBlockIsAllZero) {
    startPrinter(StatusMode::StatusPort); // sends no block on its own
    // Something must arrive for the in-band open: plain data, not a block.
    std::thread speaker([&] {
        if (eventually([&] { return server().dataConnected(); }))
            model().injectGarbage(bytesOf("hi"));
    });
    WirelanePort port = open(u"9100");
    speaker.join();
    ASSERT_NE(port, nullptr);
    uint8_t buffer[8];
    uint32_t count = 0;
    ASSERT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 1);
    ASSERT_EQ(count, 2u);
    StatusRecord record;
    ASSERT_EQ(GetParsedStatusEx(port, &record.v2, 2), 1);
    EXPECT_EQ(std::memcmp(&record.v2, &kZero, sizeof kZero), 0);
}

TEST_F(NetworkPrinterTest, InBandStatusParsesWaitingBlocksAndKeepsTheLast) {
    startPrinter(StatusMode::InBand);
    model().setFlag(Flag::PaperNearEndInner, true);
    model().setEtbCounter(9);
    WirelanePort port = open(u"9100");
    ASSERT_NE(port, nullptr);
    StatusRecord first;
    ASSERT_EQ(GetParsedStatusEx(port, &first.v2, 2), 1);
    EXPECT_EQ(first.v2.receiptPaperNearEmptyInner, 1u);
    EXPECT_EQ(first.v2.coverOpen, 0u);
    EXPECT_EQ(first.v2.etbAvailable, 1u);
    EXPECT_EQ(first.v2.etbCounter, 9);
    ASSERT_EQ(first.v2.rawLength, 9u);
    EXPECT_EQ(first.v2.raw[0], 0x23);

    // A change is sent as a new block.
    model().setFlag(Flag::CoverOpen, true);
    ASSERT_TRUE(eventually([&] {
        ParsedStatusV0 status{};
        return GetParsedStatus(port, &status) == 1 && status.coverOpen == 1 && status.offline == 1;
    }));
    // A muted printer sends nothing more: the last status stands. The
    // printer has dealt with the change (and sent nothing) before the call.
    const uint64_t handled = server().modelEventsHandled();
    model().setMuted(true);
    model().setFlag(Flag::CoverOpen, false);
    ASSERT_TRUE(eventually([&] { return server().modelEventsHandled() > handled; }));
    StatusRecord last;
    ASSERT_EQ(GetParsedStatusEx(port, &last.v2, 2), 1);
    EXPECT_EQ(last.v2.coverOpen, 1u);
    EXPECT_EQ(last.v2.receiptPaperNearEmptyInner, 1u);
    uint32_t online = 7;
    ASSERT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 0u);
}

// A block that a read takes out of the stream is status like any other.
TEST_F(NetworkPrinterTest, BlocksMetByAReadUpdateTheStatus) {
    startPrinter(StatusMode::InBand);
    WirelanePort port = open(u"9100");
    ASSERT_NE(port, nullptr);
    model().setFlag(Flag::CoverOpen, true);
    model().injectGarbage(bytesOf("data"));
    uint8_t buffer[16];
    uint32_t count = 0;
    ASSERT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 1);
    ASSERT_EQ(Bytes(buffer, buffer + count), bytesOf("data"));
    ParsedStatusV0 status{};
    ASSERT_EQ(GetParsedStatus(port, &status), 1);
    EXPECT_EQ(status.coverOpen, 1u);
    EXPECT_EQ(status.offline, 1u);
}

TEST_F(NetworkPrinterTest, InBandStatusFailsOnABlockItCannotTake) {
    startPrinter(StatusMode::InBand);
    WirelanePort port = open(u"9100");
    ASSERT_NE(port, nullptr);
    ParsedStatusV0 status{};
    ASSERT_EQ(GetParsedStatus(port, &status), 1);
    model().injectGarbage(Bytes{0x01, 0x80, 0, 0, 0, 0, 0});
    // Sent after the greeting block.
    const uint64_t greeting = printersim::dataPortStatusBlock(model().status()).size();
    ASSERT_TRUE(eventually([&] { return server().dataBytesSent() >= greeting + 7; }));
    StatusRecord untouched(0x5A);
    EXPECT_EQ(GetParsedStatusEx(port, &untouched.v2, 2), 0);
    EXPECT_TRUE(untouched.allBytesAre(0x5A));
    ASSERT_TRUE(eventually([&] { return !server().dataConnected(); }));
    EXPECT_EQ(GetParsedStatus(port, &status), 1); // reconnected; a fresh block came
    EXPECT_EQ(status.offline, 0u);
}

// A completion answer that came after its block ended is no status block:
// the status call drops it and answers, on the same connection.
TEST_F(NetworkPrinterTest, InBandStatusDropsALateCompletionAnswer) {
    startPrinter(StatusMode::InBand);
    model().setFlag(Flag::CoverOpen, true);
    WirelanePort port = open(u"9100");
    ASSERT_NE(port, nullptr);
    ParsedStatusV0 status{};
    ASSERT_EQ(GetParsedStatus(port, &status), 1);
    const uint64_t sent = server().dataBytesSent();
    model().injectGarbage(Bytes{0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01, 0x01, 0x00});
    ASSERT_TRUE(eventually([&] { return server().dataBytesSent() >= sent + 8; }));
    StatusRecord after(0x5A);
    EXPECT_EQ(GetParsedStatusEx(port, &after.v2, 2), 1);
    EXPECT_EQ(after.v2.coverOpen, 1u);
    EXPECT_EQ(after.v2.offline, 1u);
    // What follows it on the connection is still read as it comes.
    model().setFlag(Flag::CoverOpen, false);
    ASSERT_TRUE(eventually([&] { return GetParsedStatus(port, &status) == 1 && status.coverOpen == 0; }));
}

TEST_F(NetworkPrinterTest, ShortStatusUpdatesOnlyItsThreeFields) {
    startPrinter(StatusMode::StatusPort);
    model().setFlag(Flag::PaperNearEndInner, true);
    model().setFlag(Flag::CutterError, true);
    WirelanePort port = open(u"9101");
    ASSERT_NE(port, nullptr);
    StatusRecord full;
    ASSERT_EQ(GetParsedStatusEx(port, &full.v2, 2), 1);
    EXPECT_EQ(full.v2.cutterError, 1u);
    EXPECT_EQ(full.v2.receiptPaperNearEmptyInner, 1u);
    EXPECT_EQ(full.v2.rawLength, 9u);

    server().setShortStatus(true);
    model().setFlag(Flag::PaperEnd, true);
    model().setFlag(Flag::CutterError, false);
    StatusRecord shortened;
    ASSERT_EQ(GetParsedStatusEx(port, &shortened.v2, 2), 1);
    EXPECT_EQ(shortened.v2.receiptPaperEmpty, 1u);
    EXPECT_EQ(shortened.v2.offline, 1u);
    EXPECT_EQ(shortened.v2.coverOpen, 0u);
    // Everything else is the cached block's.
    ParsedStatusV2 expected = full.v2;
    expected.receiptPaperEmpty = 1;
    expected.offline = 1;
    EXPECT_EQ(std::memcmp(&shortened.v2, &expected, sizeof expected), 0);

    model().setFlag(Flag::PaperEnd, false);
    model().setFlag(Flag::CoverOpen, true);
    ParsedStatusV0 v0{};
    ASSERT_EQ(GetParsedStatus(port, &v0), 1);
    EXPECT_EQ(v0.coverOpen, 1u);
    EXPECT_EQ(v0.receiptPaperEmpty, 0u);
}

TEST_F(NetworkPrinterTest, StatusServiceSilenceFailsTheCall) {
    startPrinter(StatusMode::StatusPort);
    WirelanePort port = open(u"9101", 300);
    ASSERT_NE(port, nullptr);
    model().setMuted(true);
    StatusRecord untouched(0x5A);
    EXPECT_EQ(GetParsedStatusEx(port, &untouched.v2, 1), 0);
    EXPECT_TRUE(untouched.allBytesAre(0x5A));
    uint32_t online = 7;
    EXPECT_EQ(GetOnlineStatus(port, &online), 0);
    EXPECT_EQ(online, 7u);
    // The data connection is not touched.
    writeAll(port, "still here\n");
    EXPECT_TRUE(printed("still here"));
}

TEST_F(NetworkPrinterTest, StatusServiceModeDropsDataWaitingOnTheDataConnection) {
    startPrinter(StatusMode::StatusPort);
    WirelanePort port = open(u"9101");
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(eventually([&] { return server().dataConnected(); }));
    model().injectGarbage(bytesOf("stale reply"));
    ASSERT_TRUE(eventually([&] { return server().dataBytesSent() >= 11; })); // nothing else came before
    uint32_t online = 7;
    ASSERT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 1u);
    model().injectGarbage(bytesOf("new"));
    uint8_t buffer[16];
    uint32_t count = 0;
    ASSERT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 1);
    EXPECT_EQ(Bytes(buffer, buffer + count), bytesOf("new"));
}

} // namespace

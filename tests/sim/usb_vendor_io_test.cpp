// Reads, writes, status, the driver's requests and checked blocks on a
// vendor-USB printer.
#include "usb_vendor_fixture.h"

#include <cstring>

namespace {

constexpr uint32_t kStatusRequestLength = 4;

printersim::Status statusWith(std::initializer_list<printersim::Flag> flags, uint8_t etbCounter = 0) {
    printersim::Status status;
    for (printersim::Flag flag : flags)
        status.set(flag, true);
    status.etbCounter = etbCounter;
    return status;
}

} // namespace

TEST_F(UsbVendorTest, WritesAtMost64BytesAndReadsWhatCame) {
    WirelanePort port = open(u"USBVEN:" + comName());
    ASSERT_NE(port, nullptr);
    const Bytes text(100, 'a');
    const uint64_t before = model().bytesReceived();
    uint32_t written = 0;
    ASSERT_EQ(WritePort(port, text.data(), 100, &written), 1);
    EXPECT_EQ(written, 64u);
    EXPECT_EQ(model().bytesReceived(), before + 64);

    const Bytes reply = {0x01, 0x02, 0x03};
    link().line().send(reply.data(), reply.size());
    uint8_t buffer[16] = {};
    uint32_t read = 0;
    ASSERT_EQ(ReadPort(port, buffer, sizeof buffer, &read), 1);
    EXPECT_EQ(Bytes(buffer, buffer + read), reply);
    EXPECT_EQ(link().line().timeouts().ReadTotalTimeoutConstant, 100u);
    EXPECT_EQ(link().line().timeouts().WriteTotalTimeoutConstant, 100u);
}

struct WaitingCase {
    const char* name;
    Bytes waiting;               // already sent when the call starts
    std::optional<Bytes> answer; // to the status request
    int result;
    unsigned requests;
    uint32_t coverOpen;
};

TEST_F(UsbVendorTest, StatusParsesWhatIsWaitingOrAsks) {
    const Bytes cover = vendorStatusBlock(statusWith({printersim::Flag::CoverOpen}));
    const Bytes ready = vendorStatusBlock(statusWith({}));
    const WaitingCase cases[] = {
        {"nine bytes waiting", cover, ready, 1, 0, 1},
        {"seven bytes waiting, no header check", Bytes(cover.begin(), cover.begin() + 7), ready, 1, 0, 1},
        {"six bytes waiting, then asked", Bytes(ready.begin(), ready.begin() + 6), cover, 1, 1, 1},
        {"nothing waiting, asked", {}, cover, 1, 1, 1},
        {"asked, no answer", {}, std::nullopt, 0, 1, 0},
        {"asked, six bytes back", {}, Bytes(cover.begin(), cover.begin() + 6), 0, 1, 0},
    };
    for (const WaitingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUsbVendorPeer& peer = useScriptedPeer(comName(), u"");
        peer.answerStatusRequests(c.answer);
        WirelanePort port = open(u"USBVEN:" + comName());
        ASSERT_NE(port, nullptr);
        if (!c.waiting.empty())
            scriptedLine().send(c.waiting.data(), c.waiting.size());
        StatusRecord status;
        EXPECT_EQ(GetParsedStatusEx(port, &status.v2, 2), c.result);
        EXPECT_EQ(peer.statusRequestsSeen(), c.requests) << hex(peer.bytes());
        if (c.result == 1) {
            EXPECT_EQ(status.v2.coverOpen, c.coverOpen);
            EXPECT_EQ(status.v2.offline, 1u);
            EXPECT_GE(status.v2.rawLength, 7u);
        }
        close(port);
    }
}

TEST_F(UsbVendorTest, StatusOfThePrinter) {
    WirelanePort port = open(u"USBVEN:" + serialNumber());
    ASSERT_NE(port, nullptr);
    StatusRecord status;
    ASSERT_EQ(GetParsedStatusEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 0u);
    EXPECT_EQ(status.v2.rawLength, 9u);
    EXPECT_EQ(status.v2.raw[0], 0x23);
    model().setFlag(printersim::Flag::PaperEnd, true);
    StatusRecord paperEnd;
    ASSERT_EQ(GetParsedStatusEx(port, &paperEnd.v2, 2), 1);
    EXPECT_EQ(paperEnd.v2.offline, 1u);
    EXPECT_EQ(paperEnd.v2.receiptPaperEmpty, 1u);
}

// The status block's slip, validation and error flags the printer sets reach
// the record, each alone.
TEST_F(UsbVendorTest, StatusCarriesTheSlipValidationAndErrorFlags) {
    using printersim::Flag;
    struct Case {
        const char* what;
        Flag flag;
        uint32_t ParsedStatusV2::*field;
    };
    const Case cases[] = {
        {"slip paper", Flag::SlipPaper, &ParsedStatusV2::slipPaperPresent},
        {"validation paper", Flag::ValidationPaper, &ParsedStatusV2::validationPaperPresent},
        {"slip center of form", Flag::SlipFormCenter, &ParsedStatusV2::slipCOF},
        {"slip bottom of form", Flag::SlipFormBottom, &ParsedStatusV2::slipBOF},
        {"receive buffer overflow", Flag::ReceiveBufferOverflow, &ParsedStatusV2::receiveBufferOverflow},
        {"page mode command error", Flag::PageModeError, &ParsedStatusV2::pageModeCmdError},
        {"black mark error", Flag::BlackMarkError, &ParsedStatusV2::blackMarkError},
        {"black mark", Flag::BlackMark, &ParsedStatusV2::receiptBlackMarkDetection},
    };
    WirelanePort port = open(u"USBVEN:" + comName());
    ASSERT_NE(port, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model().setFlag(c.flag, true);
        StatusRecord status;
        ASSERT_EQ(GetParsedStatusEx(port, &status.v2, 2), 1);
        model().setFlag(c.flag, false);
        for (const Case& other : cases)
            EXPECT_EQ(status.v2.*other.field, &other == &c ? 1u : 0u) << other.what;
        EXPECT_EQ(status.v2.offline, 0u);
    }
}

struct OnlineCase {
    uint8_t statusByte;
    uint32_t online;
};

TEST_F(UsbVendorTest, OnlineFromTheDriverStatusByte) {
    ScriptedUsbVendorPeer& peer = useScriptedPeer(comName(), u"");
    WirelanePort port = open(u"USBVEN:" + comName());
    ASSERT_NE(port, nullptr);
    for (const OnlineCase& c : {OnlineCase{0x18, 1}, OnlineCase{0x1C, 1}, OnlineCase{0xDF, 1}, OnlineCase{0x38, 0},
                                OnlineCase{0x08, 0}, OnlineCase{0x10, 0}, OnlineCase{0xFF, 0}, OnlineCase{0x00, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.statusByte));
        peer.setStatusByte(c.statusByte);
        uint32_t online = 7;
        ASSERT_EQ(GetOnlineStatus(port, &online), 1);
        EXPECT_EQ(online, c.online);
    }
    // A failed request closes the device; the next call opens it again.
    scriptedLine().failRequest(winsim::testing::kUsbVendorStatusRequest, ERROR_GEN_FAILURE);
    uint32_t online = 7;
    EXPECT_EQ(GetOnlineStatus(port, &online), 0);
    EXPECT_FALSE(scriptedLine().isOpen());
    scriptedLine().failRequest(winsim::testing::kUsbVendorStatusRequest, 0);
    EXPECT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(scriptedLine().openCount(), 2u);
}

TEST_F(UsbVendorTest, ResetThroughTheDriver) {
    WirelanePort port = open(u"USBVEN:" + comName());
    ASSERT_NE(port, nullptr);
    model().setEtbCounter(5);
    EXPECT_EQ(ResetDevice(port), 1);
    EXPECT_EQ(link().resetCount(), 1u);
    EXPECT_EQ(model().status().etbCounter, 0);
    link().line().failRequest(winsim::testing::kUsbVendorResetRequest, ERROR_GEN_FAILURE);
    EXPECT_EQ(ResetDevice(port), 0);
    EXPECT_EQ(link().resetCount(), 1u);
}

TEST_F(UsbVendorTest, CheckedBlockConfirmedByTheEtbCounter) {
    WirelanePort port = open(u"USBVEN:" + comName());
    ASSERT_NE(port, nullptr);
    model().setEtbCounter(3); // left from an earlier job
    StatusRecord begin;
    ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    EXPECT_EQ(begin.v2.offline, 0u);
    EXPECT_EQ(begin.v2.etbCounter, 0u);
    EXPECT_EQ(model().status().etbCounter, 0);
    // The zero bytes printed nothing.
    EXPECT_TRUE(printedLines(model()).empty());

    writeAll(port, "vendor receipt\n");
    StatusRecord end;
    ASSERT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
    EXPECT_EQ(end.v2.offline, 0u);
    EXPECT_EQ(end.v2.etbCounter, 2u);
    EXPECT_EQ(printedLines(model()), std::vector<std::string>{"vendor receipt"});
}

// Against a printer that answers, none of the library's reads waits out a
// time-out: what waits is read at once, the status block as soon as it came.
// The handle's time-outs are back after every call.
TEST_F(UsbVendorTest, RepliesEndTheReadsThatWaitForThem) {
    constexpr uint32_t kTimeoutMs = 5000;
    WirelanePort port = open(u"USBVEN:" + comName(), kTimeoutMs);
    ASSERT_NE(port, nullptr);
    StatusRecord status;
    ASSERT_EQ(GetParsedStatusEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 0u);
    StatusRecord begin;
    ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    writeAll(port, "no time-out waited\n");
    StatusRecord end;
    ASSERT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
    EXPECT_EQ(end.v2.etbCounter, 2u);
    EXPECT_EQ(printedLines(model()), std::vector<std::string>{"no time-out waited"});
    // Two reads for every status call, at least one call for each step.
    EXPECT_GE(link().line().readCalls(), 8u);
    EXPECT_EQ(link().line().readsRunOut(), 0u);
    const COMMTIMEOUTS timeouts = link().line().timeouts();
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, kTimeoutMs);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, kTimeoutMs);
}

// Time-outs that cannot be put back after a read fail the call and close the
// device; the next call opens it again with the handle's time-outs.
TEST_F(UsbVendorTest, TimeOutsThatCannotBePutBackFailTheCall) {
    WirelanePort port = open(u"USBVEN:" + comName());
    ASSERT_NE(port, nullptr);
    link().line().failTimeoutSettingsAfter(1, ERROR_GEN_FAILURE);
    StatusRecord status;
    EXPECT_EQ(GetParsedStatusEx(port, &status.v2, 2), 0);
    EXPECT_FALSE(link().line().isOpen());
    link().line().failTimeoutSettingsAfter(0, 0);
    ASSERT_EQ(GetParsedStatusEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 0u);
    EXPECT_EQ(link().line().timeouts().ReadTotalTimeoutConstant, 100u);
}

TEST_F(UsbVendorTest, CheckedBlockOnAnOfflinePrinter) {
    WirelanePort port = open(u"USBVEN:" + comName());
    ASSERT_NE(port, nullptr);
    model().setFlag(printersim::Flag::CoverOpen, true);
    const uint64_t before = model().bytesReceived();
    StatusRecord begin;
    ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    EXPECT_EQ(begin.v2.offline, 1u);
    // Nothing but the status request went out.
    EXPECT_EQ(model().bytesReceived(), before + kStatusRequestLength);
    StatusRecord end;
    ASSERT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
    EXPECT_EQ(end.v2.offline, 1u);
    EXPECT_EQ(end.v2.coverOpen, 1u);
}

// The begin's exchange up to where it gives up: the 2503 zero bytes in
// pieces, stalls waited out up to three in a row, and the ETB and the
// counter's clear each taken whole or the begin fails there.
TEST_F(UsbVendorTest, BeginCheckedBlockExchange) {
    const Bytes request = {0x1B, 0x1E, 0x61, 0x32};
    const Bytes clear = {0x1B, 0x1E, 0x45, 0x00};
    const Bytes zeros(2503, 0x00);
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    std::vector<std::size_t> wholeFlush(39, 64); // then 7 more
    wholeFlush.insert(wholeFlush.begin(), 4);
    wholeFlush.push_back(7);
    std::vector<std::size_t> etbRefused = wholeFlush;
    etbRefused.push_back(0);
    std::vector<std::size_t> clearCut = wholeFlush;
    clearCut.insert(clearCut.end(), {1, 4, 2});
    struct Case {
        const char* what;
        std::vector<std::size_t> writeLimits; // the status request's write first
        std::vector<Bytes> answers;           // to the status requests in turn
        Bytes sent;
    };
    const Bytes ready = vendorStatusBlock(statusWith({}));
    const Bytes counted = vendorStatusBlock(statusWith({}, 1));
    const Case cases[] = {
        {"the whole flush and the ETB, then no status", {}, {ready}, join({request, zeros, {0x17}, request})},
        {"two stalls in a row waited out", {4, 64, 0, 0}, {ready}, join({request, zeros, {0x17}, request})},
        {"three stalls in a row end it", {4, 64, 0, 0, 0}, {ready}, join({request, Bytes(64, 0x00)})},
        {"the ETB not taken", etbRefused, {ready}, join({request, zeros})},
        {"the counter's clear cut short",
         clearCut,
         {ready, counted},
         join({request, zeros, {0x17}, request, {clear[0], clear[1]}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedUsbVendorPeer& peer = useScriptedPeer(comName(), u"");
        WirelanePort port = open(u"USBVEN:" + comName());
        ASSERT_NE(port, nullptr);
        scriptedLine().limitWrites(c.writeLimits);
        peer.queueStatusAnswers(c.answers);
        StatusRecord begin;
        EXPECT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 0);
        EXPECT_EQ(peer.bytes(), c.sent) << peer.bytes().size() << " bytes: " << hex(peer.bytes());
        close(port);
    }
}

TEST_F(UsbVendorTest, EndCheckedBlockExchange) {
    ScriptedUsbVendorPeer& peer = useScriptedPeer(comName(), u"");
    WirelanePort port = open(u"USBVEN:" + comName());
    ASSERT_NE(port, nullptr);
    // The counter reads 2: the end confirms after one status.
    peer.answerStatusRequests(vendorStatusBlock(statusWith({}, 2)));
    StatusRecord end;
    ASSERT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
    EXPECT_EQ(end.v2.offline, 0u);
    EXPECT_EQ(end.v2.etbCounter, 2u);
    EXPECT_EQ(peer.bytes(), (Bytes{0x17, 0x17, 0x1B, 0x1E, 0x61, 0x32}));

    // No status comes back and the driver reports the printer not selected:
    // off line, with nothing else in the record.
    peer.answerStatusRequests(std::nullopt);
    peer.setStatusByte(0x08);
    StatusRecord fallback(0x00);
    ASSERT_EQ(EndCheckedBlockEx(port, &fallback.v2, 2), 1);
    ParsedStatusV2 expected{};
    expected.offline = 1;
    EXPECT_EQ(std::memcmp(&fallback.v2, &expected, sizeof expected), 0);

    // Neither status nor online status: the end fails.
    scriptedLine().failRequest(winsim::testing::kUsbVendorStatusRequest, ERROR_GEN_FAILURE);
    StatusRecord failed;
    EXPECT_EQ(EndCheckedBlockEx(port, &failed.v2, 2), 0);
}

// The driver fails a write after handing the printer part of it: what went
// out counts, so the printer gets the write preamble once, whole, and then
// the data.
TEST_F(UsbVendorTest, AWriteFailedPartWayNeverSendsThePreambleAgain) {
    ScriptedUsbVendorPeer& peer = useScriptedPeer(comName(), u"");
    WirelanePort port = open(u"USBVEN:" + comName(), 100, u"");
    ASSERT_NE(port, nullptr);
    scriptedLine().failWritesAfter(5, ERROR_GEN_FAILURE);
    uint32_t written = 7;
    EXPECT_EQ(WritePort(port, "DATA", 4, &written), 0);
    EXPECT_EQ(written, 0u);
    ASSERT_EQ(peer.bytes().size(), 5u);
    scriptedLine().failWritesAfter(0, ERROR_SUCCESS);
    int calls = 0;
    do {
        ASSERT_EQ(WritePort(port, "DATA", 4, &written), 1);
    } while (written == 0 && ++calls < 10);
    EXPECT_EQ(written, 4u);
    const Bytes got = peer.bytes();
    ASSERT_GE(got.size(), 12u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 3), (Bytes{0x1B, 0x1D, 0x21})) << hex(got);
    EXPECT_EQ(got.size(), 8u + (got[4] + got[5] + got[6]) % 256u + 4u) << hex(got);
    EXPECT_EQ(Bytes(got.end() - 4, got.end()), bytesOf("DATA")) << hex(got);
}

// The end waits for the ETB counter while a job still printing past the 30 s
// floor goes on, and confirms it.
TEST_F(UsbVendorTest, PollingLimitWaitsForAJobThatIsStillPrinting) {
    WirelanePort port = open(u"USBVEN:" + comName(), 200);
    ASSERT_NE(port, nullptr);
    model().setLineTime(kLongJobLineTime);
    expectLongJobConfirmed(port, model());
}

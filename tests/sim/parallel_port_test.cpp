// The parallel transport against printersim's parallel link and against
// peers that report a chosen status byte: opening, the online flag and reset
// through the driver's requests, busy writes, and a checked receipt.
#include "completion_bytes.h"
#include "parallel_printer.h"

#include <ntddpar.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

// Opens the port without the write preamble.
const std::u16string kNoPreamble = u",,,,,np";

TEST_F(ParallelPrinterTest, OpenSetsTheTimeOutsAndOpensTheNamedDevice) {
    WirelanePort port = open(250);
    ASSERT_NE(port, nullptr) << GetLastError();
    EXPECT_TRUE(line().isOpen());
    const COMMTIMEOUTS timeouts = line().timeouts();
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 250u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 250u);
    // Shared for reading: another program may open it to read, not to write.
    const std::u16string path = u"\\\\.\\" + deviceName();
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    close(port);
    EXPECT_FALSE(line().isOpen());
}

// A time-out of 0 means "do not wait": the device gets the shortest bound
// there is, as 0 there would mean no time-out at all.
TEST_F(ParallelPrinterTest, ZeroTimeOutNeverLeavesTheDeviceWithoutOne) {
    WirelanePort port = open(0);
    ASSERT_NE(port, nullptr) << GetLastError();
    const COMMTIMEOUTS timeouts = line().timeouts();
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 1u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 1u);
    uint8_t buffer[8];
    uint32_t count = 7;
    EXPECT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 1);
    EXPECT_EQ(count, 0u);
    close(port);
}

TEST_F(ParallelPrinterTest, OpenFailuresLeaveTheDevicesError) {
    OpenPorts ports;
    // No such device.
    EXPECT_EQ(ports.open(u"LPT" + std::u16string(6, u'7'), u"", 50), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A name too long for its port lock (the transport's own limit on the
    // device path lies beyond it; see parallel_device_path_test.cpp).
    EXPECT_EQ(ports.open(u"LPT" + std::u16string(255, u'9'), u"", 50), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    // The device refuses the open.
    line().failOpens(ERROR_ACCESS_DENIED);
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    line().failOpens(0);
    // The time-outs cannot be set: the device is closed again.
    line().failRequest(CTL_CODE(FILE_DEVICE_SERIAL_PORT, 7, METHOD_BUFFERED, FILE_ANY_ACCESS), ERROR_GEN_FAILURE);
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_FALSE(line().isOpen());
}

TEST_F(ParallelPrinterTest, NamedFormOpensTheDeviceAfterItsPrefix) {
    const std::u16string named = u"KELO_NONSPOOLED_" + deviceName();
    auto device = winsim::testing::addParallelDevice(named, nullptr);
    OpenPorts ports;
    WirelanePort port = ports.open(u"PARALLEL:" + named, u"", 50);
    EXPECT_NE(port, nullptr) << GetLastError();
    EXPECT_TRUE(device->isOpen());
    EXPECT_FALSE(line().isOpen());
    ports.closeAll();
    // The prefix is recognised whatever its case, but only "PARALLEL:" as
    // written is taken off the device path.
    EXPECT_EQ(ports.open(u"parallel:" + named, u"", 50), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    winsim::testing::removeParallelDevice(named);
}

TEST_F(ParallelPrinterTest, OnlineFlagFromTheStatusByte) {
    ParallelExchangePeer& peer = useExchangePeer({});
    WirelanePort port = open();
    ASSERT_NE(port, nullptr);
    struct Case {
        uint8_t statusByte;
        uint32_t online;
    };
    const Case cases[] = {
        {0x80, 1}, // selected
        {0x90, 0}, // selected, power off
        {0x88, 0}, // selected, off line
        {0x84, 0}, // selected, paper empty
        {0xA0, 0}, // selected, not connected
        {0xC0, 1}, // selected and busy: still on line
        {0x00, 0}, // not selected
        {0x08, 0}, // off line
    };
    for (const Case& c : cases) {
        peer.setStatusByte(c.statusByte);
        const unsigned opensBefore = line().openCount();
        uint32_t online = 0x5A5A;
        EXPECT_EQ(GetOnlineStatus(port, &online), 1);
        EXPECT_EQ(online, c.online) << "status byte " << hex({c.statusByte});
        // Every online query opens the device anew.
        EXPECT_EQ(line().openCount(), opensBefore + 1);
    }
    // Nothing was written to the printer.
    EXPECT_EQ(peer.script().byteCount(), 0u);
}

TEST_F(ParallelPrinterTest, OnlineFlagFromPrintersim) {
    WirelanePort port = open();
    ASSERT_NE(port, nullptr);
    uint32_t online = 0;
    EXPECT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 1u);
    model().setFlag(printersim::Flag::CoverOpen, true);
    EXPECT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 0u);
    model().setFlag(printersim::Flag::CoverOpen, false);
    link().setPowerOff(true);
    EXPECT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 0u);
    link().setPowerOff(false);
    EXPECT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 1u);
    // A status query the driver does not answer.
    line().failRequest(IOCTL_PAR_QUERY_INFORMATION, ERROR_GEN_FAILURE);
    online = 7;
    EXPECT_EQ(GetOnlineStatus(port, &online), 0);
    EXPECT_EQ(online, 7u);
}

TEST_F(ParallelPrinterTest, AfterAFailedReopenCallsFailUntilAnOnlineQueryOpensTheDeviceAgain) {
    WirelanePort port = open(50, kNoPreamble);
    ASSERT_NE(port, nullptr);
    line().failOpens(ERROR_ACCESS_DENIED);
    uint32_t online = 0;
    EXPECT_EQ(GetOnlineStatus(port, &online), 0);
    EXPECT_FALSE(line().isOpen());

    uint8_t buffer[8];
    uint32_t count = 99;
    EXPECT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 0u);
    const uint8_t text[] = {'x', '\n'};
    EXPECT_EQ(WritePort(port, text, sizeof text, &count), 0);
    EXPECT_EQ(ResetDevice(port), 0);
    // The status query's first read fails: the printer counts as off line.
    StatusRecord status(0);
    EXPECT_EQ(GetParsedStatusEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 1u);
    StatusRecord block(0);
    EXPECT_EQ(BeginCheckedBlockEx(port, &block.v2, 2), 1);
    EXPECT_EQ(block.v2.offline, 1u);
    // A second online query that cannot open either changes nothing.
    EXPECT_EQ(GetOnlineStatus(port, &online), 0);
    EXPECT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 0);

    line().failOpens(0);
    EXPECT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 1u);
    EXPECT_TRUE(line().isOpen());
    const uint8_t request[] = {0x10, 0x04, 0x01};
    ASSERT_EQ(WritePort(port, request, sizeof request, &count), 1);
    EXPECT_EQ(ReadPort(port, buffer, 1, &count), 1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(buffer[0], 0x12);
}

TEST_F(ParallelPrinterTest, ResetPulsesInitAndAsksForTheStatusByte) {
    WirelanePort port = open();
    ASSERT_NE(port, nullptr);
    model().setEtbCounter(9);
    EXPECT_EQ(ResetDevice(port), 1);
    EXPECT_EQ(link().resetCount(), 1u);
    EXPECT_EQ(model().status().etbCounter, 0);
    EXPECT_EQ(line().statusQueries(), 1u);

    // The pulse failed but the printer answers its status: still a reset.
    line().failRequest(IOCTL_PAR_SET_INFORMATION, ERROR_GEN_FAILURE);
    EXPECT_EQ(ResetDevice(port), 1);
    EXPECT_EQ(link().resetCount(), 1u);
    EXPECT_EQ(line().statusQueries(), 2u);
    // The status is not answered: a failed reset, whatever the pulse did.
    line().failRequest(IOCTL_PAR_SET_INFORMATION, 0);
    line().failRequest(IOCTL_PAR_QUERY_INFORMATION, ERROR_GEN_FAILURE);
    EXPECT_EQ(ResetDevice(port), 0);
    EXPECT_EQ(link().resetCount(), 2u);
}

TEST_F(ParallelPrinterTest, BusyPrinterWriteSucceedsWithTheCountThatWent) {
    WirelanePort port = open(50, kNoPreamble);
    ASSERT_NE(port, nullptr);
    link().setBusyAfter(3);
    const std::string text = "abcdef\n";
    uint32_t written = 99;
    EXPECT_EQ(WritePort(port, text.data(), static_cast<uint32_t>(text.size()), &written), 1);
    EXPECT_EQ(written, 3u);
    // Nothing taken at all is a write of 0 bytes, still a success.
    link().setBusyAfter(0);
    EXPECT_EQ(WritePort(port, text.data(), static_cast<uint32_t>(text.size()), &written), 1);
    EXPECT_EQ(written, 0u);
    link().setBusyAfter(std::nullopt);
    EXPECT_EQ(WritePort(port, "def\n", 4, &written), 1);
    EXPECT_EQ(written, 4u);
    EXPECT_TRUE(printed("abcdef"));
    // Any other failure of the port is a failed write.
    line().failCalls(ERROR_GEN_FAILURE);
    EXPECT_EQ(WritePort(port, "x", 1, &written), 0);
}

// A checked receipt is printed and confirmed, and against a printer that
// answers none of the library's reads waits out a time-out: what waits is
// read at once, a reply as soon as it came. The handle's time-outs are back
// after every call.
TEST_F(ParallelPrinterTest, CheckedReceiptConfirmedWithoutWaitingOutATimeOut) {
    constexpr uint32_t kTimeoutMs = 5000;
    WirelanePort port = open(kTimeoutMs);
    ASSERT_NE(port, nullptr);
    StatusRecord status(0xFF);
    ASSERT_EQ(GetParsedStatusEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 0u);
    StatusRecord begin(0xFF);
    ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    EXPECT_EQ(begin.v2.offline, 0u);
    writeAll(port, "no time-out waited\n");
    StatusRecord end(0xFF);
    ASSERT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
    EXPECT_EQ(end.v2.offline, 0u);
    // Confirmed once the printer processed the end mark: the line is out.
    EXPECT_EQ(printedLines(model()), std::vector<std::string>{"no time-out waited"});
    // Each status query: what waits and the status back; begin: its status
    // query and the poll's answer; end: the end command's answer.
    EXPECT_EQ(line().readCalls(), 6u);
    EXPECT_EQ(line().readsRunOut(), 0u);
    const COMMTIMEOUTS timeouts = line().timeouts();
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, kTimeoutMs);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, kTimeoutMs);
}

// Time-outs that cannot be put back after a read fail the call and close the
// device rather than leave the application's reads under them; an online
// query opens it again.
TEST_F(ParallelPrinterTest, TimeOutsThatCannotBePutBackFailTheCall) {
    WirelanePort port = open(100);
    ASSERT_NE(port, nullptr);
    line().failTimeoutSettingsAfter(1, ERROR_GEN_FAILURE);
    StatusRecord status(0);
    EXPECT_EQ(GetParsedStatusEx(port, &status.v2, 2), 0);
    EXPECT_FALSE(line().isOpen());
    line().failTimeoutSettingsAfter(0, 0);
    uint32_t online = 0;
    ASSERT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 1u);
    EXPECT_EQ(line().timeouts().ReadTotalTimeoutConstant, 100u);
    ASSERT_EQ(GetParsedStatusEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 0u);
}

TEST_F(ParallelPrinterTest, StatusFollowsThePrinterThroughItsStatusBack) {
    WirelanePort port = open(100);
    ASSERT_NE(port, nullptr);
    StatusRecord status(0);
    ASSERT_EQ(GetParsedStatusEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 0u);
    // Asked once, the printer reports a change by itself: the next query
    // finds it waiting.
    model().setFlag(printersim::Flag::CoverOpen, true);
    ASSERT_TRUE(eventually([&] { return line().pendingInput() == 4; }));
    StatusRecord changed(0);
    ASSERT_EQ(GetParsedStatusEx(port, &changed.v2, 2), 1);
    EXPECT_EQ(changed.v2.offline, 1u);
    EXPECT_EQ(changed.v2.coverOpen, 1u);
    // A begin against the printer with its cover open does not start.
    StatusRecord begin(0);
    model().setFlag(printersim::Flag::PaperEnd, true);
    ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    EXPECT_EQ(begin.v2.offline, 1u);
    EXPECT_EQ(begin.v2.receiptPaperEmpty, 1u);
}

// Errors that stand together with the conditions that keep the printer off
// line: it never takes GS a 2 and is asked request by request, and every
// reply it gives is one the query accepts.
TEST_F(ParallelPrinterTest, OffLinePrinterWithErrorsAnswersEveryRealTimeRequest) {
    using printersim::Flag;
    struct Case {
        const char* name;
        std::vector<Flag> flags;
        Bytes requests; // the n of each DLE EOT n asked
        uint8_t lastReply;
        uint32_t coverOpen, receiptPaperEmpty;
    };
    const Case cases[] = {
        {"unrecoverable, over temperature", {Flag::UnrecoverableError, Flag::OverTemperature}, {3}, 0x32, 0, 0},
        {"unrecoverable, head up, cover", {Flag::UnrecoverableError, Flag::HeadUp, Flag::CoverOpen}, {3}, 0x32, 0, 0},
        {"cutter, over temperature, off line",
         {Flag::CutterError, Flag::OverTemperature, Flag::Offline},
         {3, 1, 2, 4},
         0x12,
         0,
         0},
        {"cutter, head up, paper end", {Flag::CutterError, Flag::HeadUp, Flag::PaperEnd}, {3, 1, 2, 4}, 0x72, 0, 1},
        {"cutter, mechanical, cover",
         {Flag::CutterError, Flag::MechanicalError, Flag::CoverOpen},
         {3, 1, 2, 4},
         0x12,
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int f = 0; f < printersim::kFlagCount; ++f)
            model().setFlag(static_cast<Flag>(f), false);
        for (Flag f : c.flags)
            model().setFlag(f, true);
        WirelanePort port = open(100, kNoPreamble);
        ASSERT_NE(port, nullptr);
        model().recordFed(true);
        StatusRecord status(0);
        ASSERT_EQ(GetParsedStatusEx(port, &status.v2, 2), 1);
        EXPECT_EQ(status.v2.offline, 1u);
        EXPECT_EQ(status.v2.coverOpen, c.coverOpen);
        EXPECT_EQ(status.v2.receiptPaperEmpty, c.receiptPaperEmpty);
        EXPECT_EQ(hex(Bytes(status.v2.raw, status.v2.raw + status.v2.rawLength)), hex(Bytes{c.lastReply}));
        Bytes asked = completion::kFirstBegin;
        asked.insert(asked.end(), {0x1D, 0x61, 0x02});
        for (uint8_t n : c.requests)
            asked.insert(asked.end(), {0x10, 0x04, n});
        EXPECT_EQ(hex(model().takeFed()), hex(asked));
        model().recordFed(false);
        close(port);
        model().reset(); // forget the queued GS a 2 and begin command
    }
}

} // namespace

namespace {

// A printer that is on line and reports so when asked, but never answers a
// poll of the completion protocol.
class SilentPollsPeer : public winsim::testing::ParallelPeer {
  public:
    std::size_t received(const std::uint8_t* data, std::size_t size) override {
        const Bytes bytes(data, data + size);
        if (bytes == Bytes{0x1D, 0x61, 0x02}) {
            if (auto line = line_.lock()) {
                const uint8_t onLine[] = {0x10, 0x00, 0x00, 0x00};
                line->send(onLine, sizeof onLine);
            }
        }
        if (bytes == Bytes{0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00})
            ++beginPolls;
        if (bytes == Bytes{0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01})
            ++endPolls;
        return size;
    }
    std::uint8_t status() override { return 0x80; }
    void attach(std::shared_ptr<winsim::testing::ParallelLine> line) { line_ = line; }

    std::atomic<unsigned> beginPolls{0};
    std::atomic<unsigned> endPolls{0};

  private:
    std::weak_ptr<winsim::testing::ParallelLine> line_;
};

class ParallelPollingLimitTest : public testing::Test {
  protected:
    void SetUp() override {
        peer_ = std::make_shared<SilentPollsPeer>();
        line_ = winsim::testing::addParallelDevice(deviceName(), peer_);
        peer_->attach(line_);
    }
    void TearDown() override {
        ports_.closeAll();
        winsim::testing::removeParallelDevice(deviceName());
    }
    static std::u16string deviceName() {
        const char* name = std::getenv("WIRELANE_SIM_LPT");
        const std::string device =
            std::string(name != nullptr ? name : "LPT42") + "-" + std::to_string(GetCurrentProcessId());
        return std::u16string(device.begin(), device.end());
    }

    std::shared_ptr<SilentPollsPeer> peer_;
    std::shared_ptr<winsim::testing::ParallelLine> line_;
    OpenPorts ports_;
};

// The limit is 30 s for a short time-out: the block ends as for a printer out
// of reach after polling many times, instead of polling for ever.
TEST_F(ParallelPollingLimitTest, PollingLimitEndsABeginThePrinterNeverAnswers) {
    WirelanePort port = ports_.open(deviceName(), u"", 50);
    ASSERT_NE(port, nullptr) << GetLastError();
    StatusRecord status(0);
    EXPECT_EQ(BeginCheckedBlockEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 1u);
    EXPECT_GT(peer_->beginPolls.load(), 1u);
}

TEST_F(ParallelPollingLimitTest, PollingLimitEndsAnEndThePrinterNeverAnswers) {
    WirelanePort port = ports_.open(deviceName(), u"", 50);
    ASSERT_NE(port, nullptr) << GetLastError();
    StatusRecord status(0);
    EXPECT_EQ(EndCheckedBlockEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 1u);
    EXPECT_GT(peer_->endPolls.load(), 1u);
}

} // namespace

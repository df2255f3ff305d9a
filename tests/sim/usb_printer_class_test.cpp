// The USB printer-class transport through the exports: port names and print
// queues, status bytes, status queries, checked blocks, the port status
// byte, the soft reset, short writes, a device held or lost, a suspend, and
// one handle used from two threads.
#include "usb_printer_class_fixture.h"

#include <winspool.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Six-byte commands the exchange scripts expect from the status and checked-block code, compared
// byte for byte.
const Bytes kFirstBegin = {0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00};
const Bytes kSecondBegin = {0x1B, 0x1D, 0x03, 0x02, 0x00, 0x00};
const Bytes kBeginPoll = {0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00};
const Bytes kEndCommand = {0x1B, 0x1D, 0x03, 0x01, 0x01, 0x01};
const Bytes kEndPoll = {0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01};
const Bytes kFinal = {0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00};

// The three-byte real-time status request for n; the script steps name these "DLE EOT n".
Bytes dleEot(uint8_t n) { return {0x10, 0x04, n}; }

// No write preamble: the bytes a test writes are the bytes the printer gets.
const std::u16string kNoPreamble = u",,,,,np";

// The queue's "PnPData"/"DeviceInstanceId" value, byte for byte.
void setDeviceInstanceId(const std::u16string& name, Bytes value) {
    // Writes the bytes as REG_SZ with exactly their size, so a test can store an unterminated or
    // odd-sized value; a failing ASSERT returns from this helper only, not from the calling test.
    HANDLE queue = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &queue, nullptr));
    ASSERT_EQ(SetPrinterDataExW(queue, u"PnPData", u"DeviceInstanceId", REG_SZ, value.data(),
                                static_cast<DWORD>(value.size())),
              static_cast<DWORD>(ERROR_SUCCESS));
    ClosePrinter(queue);
}

// The id's characters, with its terminating zero when `terminated`.
Bytes idBytes(const std::u16string& id, bool terminated = true) {
    // The size counts char16_t units in bytes: "AB" gives (2 + 1) * 2 = 6 bytes when terminated
    // and 4 when not.
    const auto* first = reinterpret_cast<const uint8_t*>(id.c_str());
    return Bytes(first, first + (id.size() + (terminated ? 1 : 0)) * sizeof(char16_t));
}

// A queue on a port, with the printer data the plug-and-play system leaves.
void addQueue(const std::u16string& name, const std::u16string& port, const std::u16string& deviceInstanceId) {
    // An empty id writes no value at all, rather than an empty string.
    winsim::testing::addPrintQueue(name, port, u"Kelo Receipt");
    if (!deviceInstanceId.empty())
        setDeviceInstanceId(name, idBytes(deviceInstanceId));
}

// Returns the count WritePort reports and, when asked, its result, so a test can check a partial
// write that still returns 1.
uint32_t writeBytes(WirelanePort port, const Bytes& bytes, int* result = nullptr) {
    uint32_t written = 0;
    const int r = WritePort(port, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
    if (result != nullptr)
        *result = r;
    return written;
}

} // namespace

// The table fixes which names open: upper or lower case, USB001 and USB1000 open their own
// interface, and USB1, USB0001, USB000, USB65536, USB65537 and USBX fail, though the device object
// itself takes port 65537 as port 1.
TEST_F(UsbPrinterClassTest, PortNamesWrittenAsUsbWithThreeOrMoreDigitsOpenTheInterfaceOfThatNumber) {
    // A second printer on interface 1000, so each case can see that a name opens only the device
    // of its own number.
    printersim::PrinterModel otherModel;
    printersim::WinsimUsbPrinterClassLink port1000(otherModel, 1000, u"SIM1000");
    struct Case {
        std::u16string name;
        winsim::testing::UsbPrinterClassLine* opened; // null: the open fails
    };
    const Case cases[] = {
        {u"USB001", &line()},   {u"usb001", &line()},  {u"USB1000", &port1000.line()},
        {u"USB1", nullptr},     {u"USB0001", nullptr}, {u"USB000", nullptr},
        {u"USB65536", nullptr}, {u"USBX", nullptr},    {u"USB65537", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        // Both lines' open counts are taken per case; a failed open must leave both unchanged.
        const unsigned opensBefore1 = line().openCount();
        const unsigned opensBefore1000 = port1000.line().openCount();
        WirelanePort port = open(c.name);
        if (c.opened == nullptr) {
            EXPECT_EQ(port, nullptr);
            EXPECT_EQ(line().openCount(), opensBefore1);
            EXPECT_EQ(port1000.line().openCount(), opensBefore1000);
            continue;
        }
        ASSERT_NE(port, nullptr);
        // The open proved the device is there, and no other device was opened.
        EXPECT_GT(c.opened->openCount(), c.opened == &line() ? opensBefore1 : opensBefore1000);
        EXPECT_EQ((c.opened == &line() ? port1000.line() : line()).openCount(),
                  c.opened == &line() ? opensBefore1000 : opensBefore1);
        EXPECT_FALSE(c.opened->isOpen()) << "the device is not held between operations";
        close(port);
    }
}

TEST_F(UsbPrinterClassTest, AQueueOnAUsbPortIsServedAsThatPortAndSharesItsLock) {
    printersim::ModelConfig config;
    config.lineTime = 1ms;
    printersim::PrinterModel model2(config);
    printersim::WinsimUsbPrinterClassLink port2(model2, 2, u"SIM0002");
    // No device instance id here: a queue whose port is a USB port name reaches that port's
    // printer without one.
    addQueue(u"Counter Receipt", u"USB002", u"");
    WirelanePort port = open(u"USBPRN:Counter Receipt", 200, kNoPreamble);
    ASSERT_NE(port, nullptr);
    writeBytes(port, bytesOf("on port two\n"));
    EXPECT_TRUE(printedEventually(model2, "on port two"));
    EXPECT_TRUE(printedLines(model()).empty());

    // Another thread cannot have USB002 while the queue's handle is open.
    WirelanePort second = nullptr;
    DWORD error = 0;
    // The open runs on another thread so that the lock, not the thread that opened the queue,
    // decides; GetLastError is read on that thread right after the call.
    std::thread other([&] {
        second = OpenPortW(u"USB002", u"", 0);
        error = GetLastError();
    });
    other.join();
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Closes the second handle only if the open succeeded against the expectation, so the counts
    // checked in TearDown still match.
    if (second != nullptr)
        ClosePort(second);
}

// Queue mode: a queue whose port itself names a queue ("USBPRN:...") finds its
// printer by device instance id, from the device tree up to the USB device.
TEST_F(UsbPrinterClassTest, AQueueFindsItsDeviceInstanceIdOnItselfOrOnAnotherQueueOfTheSamePort) {
    // The id is that of the fixture's printer on port 1 while the queues say USB009, so an open
    // that reaches line() proves the printer was found by id and not by port number.
    const std::u16string id = line().printerInstanceId();
    struct Case {
        const char* what;
        std::vector<std::array<std::u16string, 3>> queues; // name, port, device instance id
        bool opens;
    };
    // The third case shows that the search for another queue on the same port compares port names
    // with case: "usb009" does not match "USB009".
    const Case cases[] = {
        {"the queue's own printer data", {{u"Front", u"USBPRN:Plug", u""}, {u"Plug", u"USB009", id}}, true},
        {"another queue on the same port",
         {{u"Front", u"USBPRN:Plug", u""}, {u"Plug", u"USB009", u""}, {u"Twin", u"USB009", id}},
         true},
        {"a queue whose port differs only in case",
         {{u"Front", u"USBPRN:Plug", u""}, {u"Plug", u"USB009", u""}, {u"Twin", u"usb009", id}},
         false},
        {"no queue with an id", {{u"Front", u"USBPRN:Plug", u""}, {u"Plug", u"USB009", u""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The queues are added afresh for each case and deleted at its end, so names can repeat
        // across cases.
        for (const auto& q : c.queues)
            addQueue(q[0], q[1], q[2]);
        const unsigned opensBefore = line().openCount();
        WirelanePort port = open(u"USBPRN:Front", 200, kNoPreamble);
        EXPECT_EQ(port != nullptr, c.opens);
        if (port != nullptr) {
            // Exactly one more open: the device was found and opened once.
            EXPECT_EQ(line().openCount(), opensBefore + 1);
            writeBytes(port, bytesOf("by instance id\n"));
            EXPECT_TRUE(printedEventually(model(), "by instance id"));
            close(port);
        } else {
            EXPECT_EQ(line().openCount(), opensBefore);
        }
        HANDLE queue = nullptr;
        for (const auto& q : c.queues) {
            ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(q[0].c_str()), &queue, nullptr));
            ASSERT_TRUE(DeletePrinter(queue));
            ClosePrinter(queue);
        }
    }
}

// A device instance id of an odd size (its characters without a terminator,
// then a stray byte) is read as its whole characters, and nothing past the
// value is read.
TEST_F(UsbPrinterClassTest, AnOddSizedDeviceInstanceIdIsReadAsItsWholeCharacters) {
    // The value is the id's bytes without terminator plus one byte 0x41, so an id of n characters
    // is stored as 2n + 1 bytes and must be read back as the n characters alone.
    addQueue(u"Front", u"USBPRN:Plug", u"");
    addQueue(u"Plug", u"USB009", u"");
    Bytes value = idBytes(line().printerInstanceId(), false);
    value.push_back(0x41);
    ASSERT_EQ(value.size() % 2, 1u);
    setDeviceInstanceId(u"Plug", value);
    const unsigned opensBefore = line().openCount();
    WirelanePort port = open(u"USBPRN:Front", 200, kNoPreamble);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(line().openCount(), opensBefore + 1);
    writeBytes(port, bytesOf("odd id\n"));
    EXPECT_TRUE(printedEventually(model(), "odd id"));
    close(port);
}

// Another program adding a queue or growing a value between the spooler's
// size query and its read: the read is made again with the new size, four
// reads in all.
TEST_F(UsbPrinterClassTest, TheQueueSearchRereadsWhatGrewBetweenTheSpoolersTwoCalls) {
    using winsim::testing::SpoolerCall;
    const std::u16string id = line().printerInstanceId();
    struct Case {
        const char* what;
        SpoolerCall grows;
        int changes; // how many of its too-small answers are followed by a change
        bool opens;
        int tooSmallAnswers;
    };
    // With two changes, each of the first two too-small answers is followed by growth, so the next
    // read is too small again; the third fits after that: three too-small answers. With a change
    // at every answer, the search gives up after five too-small answers and the open fails.
    const Case cases[] = {
        {"queues added twice while listing them", SpoolerCall::EnumPrinters, 2, true, 3},
        {"the id grown twice while reading it", SpoolerCall::GetPrinterDataEx, 2, true, 3},
        {"queues added at every listing", SpoolerCall::EnumPrinters, 1000, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::u16string> queues = {u"Front", u"Plug", u"Twin"};
        addQueue(u"Front", u"USBPRN:Plug", u"");
        addQueue(u"Plug", u"USB009", u"");
        addQueue(u"Twin", u"USB009", id);
        int answers = 0;
        Bytes grownId = idBytes(id);
        // The hook runs each time the spooler answers a call with "buffer too small"; for the
        // chosen call it makes a change only for the first `changes` answers.
        winsim::testing::onSpoolerBufferTooSmall([&](SpoolerCall call) {
            if (call != c.grows)
                return;
            // answers counts every too-small answer of that call, changed or not, and is compared
            // with tooSmallAnswers below.
            if (answers++ >= c.changes)
                return;
            if (call == SpoolerCall::EnumPrinters) {
                // Each extra queue gets a name made distinct by its count of plus signs and is
                // kept in queues so the cleanup deletes it.
                queues.push_back(u"Extra " + std::u16string(static_cast<std::size_t>(answers), u'+'));
                winsim::testing::addPrintQueue(queues.back(), u"LPT1:", u"Kelo Receipt");
            } else {
                // Each change adds two zero bytes, so the stored value is one character longer
                // than the size the spooler last reported.
                grownId.insert(grownId.end(), {0, 0});
                setDeviceInstanceId(u"Twin", grownId);
            }
        });
        const unsigned opensBefore = line().openCount();
        WirelanePort port = open(u"USBPRN:Front", 200, kNoPreamble);
        // The hook is removed as soon as the open returns, so it cannot fire during the cleanup
        // below or in later cases.
        winsim::testing::onSpoolerBufferTooSmall(nullptr);
        EXPECT_EQ(port != nullptr, c.opens);
        EXPECT_EQ(answers, c.tooSmallAnswers);
        EXPECT_EQ(line().openCount(), opensBefore + (c.opens ? 1u : 0u));
        if (port != nullptr)
            close(port);
        for (const auto& name : queues) {
            HANDLE queue = nullptr;
            ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &queue, nullptr));
            ASSERT_TRUE(DeletePrinter(queue));
            ClosePrinter(queue);
        }
    }
}

TEST_F(UsbPrinterClassTest, SettingsLettersTurnReadsIntoStatusBytes) {
    std::vector<exchange::Step> offlinePaperEnd = {
        {"first begin command", kFirstBegin, {}},    {"DLE EOT 3", dleEot(3), {0x12}},
        {"DLE EOT 1: off line", dleEot(1), {0x1A}},  {"DLE EOT 2: cover closed", dleEot(2), {0x12}},
        {"DLE EOT 4: paper end", dleEot(4), {0x72}},
    };
    struct Case {
        const char* what;
        std::u16string settings;
        uint32_t bufferSize;
        std::vector<exchange::Step> steps;
        Bytes expected;
    };
    // The cases show lower-case letters replacing a read's bytes with status bytes: q and t give
    // one byte each and b gives seven, always in the order q, t, b whatever the order written. b
    // with room for only 6 bytes gives nothing, and upper-case letters give a plain read that
    // makes no request.
    const Case cases[] = {
        {"q", u"q", 10, onlineStatusSteps(), {0x20}},
        {"q and t", u"qt", 10, onlineStatusSteps(), {0x20, 0x10}},
        {"q, t and b", u"tbq", 10, onlineStatusSteps(), {0x20, 0x10, 0, 0, 0, 0, 0, 0, 0}},
        {"b with room for 6 bytes", u"b", 6, onlineStatusSteps(), {}},
        {"b with room for exactly 7 bytes", u"b", 7, onlineStatusSteps(), {0, 0, 0, 0, 0, 0, 0}},
        {"q, off line with paper end", u"q", 10, offlinePaperEnd, {0x2C}},
        {"t, off line with paper end", u"t", 10, offlinePaperEnd, {0x18}},
        {"upper case letters: a plain read", u"QTB", 10, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsbPrinterClassExchangePeer& peer = useExchangePeer(c.steps);
        WirelanePort port = open(u"USB001", 50, c.settings);
        ASSERT_NE(port, nullptr);
        // The buffer is filled with 0xEE and count set to 0xFFFF, so only the first `count` bytes
        // are compared and a count left untouched would show.
        Bytes buffer(c.bufferSize, 0xEE);
        uint32_t count = 0xFFFF;
        EXPECT_EQ(ReadPort(port, buffer.data(), c.bufferSize, &count), 1);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + count), c.expected);
        // report() is printed when the requests that came in did not match the script.
        EXPECT_TRUE(peer.script().followed()) << peer.script().report();
        close(port);
    }
}

// The query takes two packets without waiting before it asks; a four-byte status back in the
// second answers the query with no request, while one in the first packet alone is dropped and the
// query asks as usual.
TEST_F(UsbPrinterClassTest, OnlyAStatusBackTheSecondReadBringsAnswersTheQueryWithoutRequests) {
    const Bytes coverOpenBack = {0x3C, 0x00, 0x00, 0x00};
    {
        SCOPED_TRACE("status back in the second packet");
        UsbPrinterClassExchangePeer& peer = useExchangePeer({});
        WirelanePort port = open(u"USB001", 50);
        // 0x55 is sent first so that the status back is the second packet the query takes.
        const Bytes leftOver = {0x55};
        line().send(leftOver.data(), leftOver.size());
        line().send(coverOpenBack.data(), coverOpenBack.size());
        StatusRecord record(0);
        ASSERT_EQ(GetParsedStatusEx(port, &record.v2, 2), 1);
        EXPECT_EQ(record.v2.coverOpen, 1u);
        // A byte count of 0 means the peer got nothing at all, not even the begin command.
        EXPECT_EQ(peer.script().byteCount(), 0u) << "no request went out";
        close(port);
    }
    {
        SCOPED_TRACE("status back in the first packet only");
        UsbPrinterClassExchangePeer& peer = useExchangePeer(onlineStatusSteps());
        WirelanePort port = open(u"USB001", 50);
        // Sent alone, the status back is the first packet; the scripted replies say on line, so
        // coverOpen 0 shows those early bytes were not used.
        line().send(coverOpenBack.data(), coverOpenBack.size());
        StatusRecord record(0);
        ASSERT_EQ(GetParsedStatusEx(port, &record.v2, 2), 1);
        EXPECT_EQ(record.v2.coverOpen, 0u);
        EXPECT_EQ(record.v2.offline, 0u);
        EXPECT_TRUE(peer.script().followed()) << peer.script().report();
        close(port);
    }
}

// A four-byte reply to DLE EOT 3 is read as a status back and is enough for the query to return 1;
// two bytes are neither one reply byte nor a status back, and the query returns 0.
TEST_F(UsbPrinterClassTest, RepliesOfSeveralBytesAreReadAsAutomaticStatusBack) {
    struct Case {
        const char* what;
        Bytes reply;
        int result;
        uint32_t offline;
    };
    const Case cases[] = {
        {"a status back saying off line", {0x18, 0x00, 0x00, 0x00}, 1, 1},
        {"two bytes that are no status back", {0x12, 0x12}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useExchangePeer({{"first begin command", kFirstBegin, {}}, {"DLE EOT 3", dleEot(3), c.reply}});
        WirelanePort port = open(u"USB001", 50);
        StatusRecord record(0);
        EXPECT_EQ(GetParsedStatusEx(port, &record.v2, 2), c.result);
        if (c.result == 1) {
            EXPECT_EQ(record.v2.offline, c.offline);
        }
        close(port);
    }
}

TEST_F(UsbPrinterClassTest, CheckedBlocksFollowTheCompletionProtocol) {
    auto withStatus = [](std::vector<exchange::Step> steps) {
        std::vector<exchange::Step> all = onlineStatusSteps();
        all.insert(all.end(), steps.begin(), steps.end());
        return all;
    };
    struct Case {
        const char* what;
        bool end; // the end block, else the begin block
        std::vector<exchange::Step> steps;
        int result;
        uint32_t offline;
    };
    // In these cases the seventh byte of the eight-byte poll reply is the r of the case names.
    // Begin sends final only for r = 0 and fails for r = 2. Off line, begin returns 1 with offline
    // set after DLE EOT 2 and 4, sending no block commands. End sends its command before the
    // status and confirms on r = 1.
    const Case cases[] = {
        {"begin answered with r = 0", false,
         withStatus({{"second begin", kSecondBegin, {}},
                     {"begin poll", kBeginPoll, {0x1B, 0x1D, 0x03, 0, 0, 0, 0, 0}},
                     {"final", kFinal, {}}}),
         1, 0},
        {"begin answered with r = 2", false,
         withStatus(
             {{"second begin", kSecondBegin, {}}, {"begin poll", kBeginPoll, {0x1B, 0x1D, 0x03, 0, 0, 0, 2, 0}}}),
         0, 0},
        {"begin while off line",
         false,
         {{"first begin command", kFirstBegin, {}},
          {"DLE EOT 3", dleEot(3), {0x12}},
          {"DLE EOT 1: off line", dleEot(1), {0x1A}},
          {"DLE EOT 2: cover open", dleEot(2), {0x16}},
          {"DLE EOT 4", dleEot(4), {0x12}}},
         1,
         1},
        {"end answered with r = 1",
         true,
         {{"end command", kEndCommand, {}},
          {"first begin command", kFirstBegin, {}},
          {"DLE EOT 3", dleEot(3), {0x12}},
          {"DLE EOT 1: on line", dleEot(1), {0x12}},
          {"end poll", kEndPoll, {0x1B, 0x1D, 0x03, 0, 1, 1, 1, 0}},
          {"final", kFinal, {}}},
         1,
         0},
        {"end answered with r = 0",
         true,
         {{"end command", kEndCommand, {}},
          {"first begin command", kFirstBegin, {}},
          {"DLE EOT 3", dleEot(3), {0x12}},
          {"DLE EOT 1: on line", dleEot(1), {0x12}},
          {"end poll", kEndPoll, {0x1B, 0x1D, 0x03, 0, 1, 1, 0, 0}}},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsbPrinterClassExchangePeer& peer = useExchangePeer(c.steps);
        WirelanePort port = open(u"USB001", 50);
        StatusRecord record(0);
        const int result = c.end ? EndCheckedBlockEx(port, &record.v2, 2) : BeginCheckedBlockEx(port, &record.v2, 2);
        EXPECT_EQ(result, c.result);
        // offline is checked only when the call returned 1, and the script only for cases expected
        // to succeed.
        if (result == 1) {
            EXPECT_EQ(record.v2.offline, c.offline);
        }
        if (c.result == 1) {
            EXPECT_TRUE(peer.script().followed()) << peer.script().report();
        }
        close(port);
    }
}

// Runs against the printersim model instead of a script, so the confirmation is checked against
// what the model printed.
TEST_F(UsbPrinterClassTest, CheckedBlocksAgainstThePrinterConfirmWhatWasPrinted) {
    WirelanePort port = open(u"USB001", 200);
    ASSERT_NE(port, nullptr);
    StatusRecord begin(0);
    ASSERT_EQ(BeginCheckedBlockEx(port, &begin.v2, 2), 1);
    EXPECT_EQ(begin.v2.offline, 0u);
    writeAll(port, "checked over usb\n");
    StatusRecord end(0);
    ASSERT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
    EXPECT_EQ(end.v2.offline, 0u);
    // Confirmed means printed.
    const auto lines = printedLines(model());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "checked over usb"), lines.end());
}

// The polls are taken and never answered, so the begin block runs to its polling limit and still
// returns 1, reporting off line.
TEST_F(UsbPrinterClassTest, PollingLimitEndsABeginBlockThePrinterNeverAnswers) {
    UsbPrinterClassExchangePeer& peer = useExchangePeer(onlineStatusSteps());
    // Off the script after the status: polls are taken and never answered.
    WirelanePort port = open(u"USB001", 20);
    StatusRecord record(0);
    EXPECT_EQ(BeginCheckedBlockEx(port, &record.v2, 2), 1);
    EXPECT_EQ(record.v2.offline, 1u);
    // The status steps and the second begin come to 6 + 3 + 3 + 6 = 18 bytes, so more than 18
    // means at least one poll went out.
    EXPECT_GT(peer.script().byteCount(), 6u * 3) << "it polled";
}

// The polling loop the parallel port shares: a job still printing past the
// 30 s floor is waited for and confirmed.
TEST_F(UsbPrinterClassTest, PollingLimitWaitsForAJobThatIsStillPrinting) {
    WirelanePort port = open(u"USB001", 200);
    ASSERT_NE(port, nullptr);
    // Slowing each printed line makes the job outlast the floor before it can be confirmed.
    model().setLineTime(kLongJobLineTime);
    expectLongJobConfirmed(port, model());
}

TEST_F(UsbPrinterClassTest, OnlineFollowsThePortStatusByte) {
    UsbPrinterClassExchangePeer& peer = useExchangePeer({});
    WirelanePort port = open(u"USB001", 50);
    ASSERT_NE(port, nullptr);
    // Of the bytes tried only 0x18 reads as on line; each GetOnlineStatus makes one status
    // request, six in all.
    const std::pair<uint8_t, uint32_t> cases[] = {{0x18, 1}, {0x38, 0}, {0x08, 0}, {0x10, 0}, {0x00, 0}, {0xFF, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(hex({c.first}));
        peer.setPortStatus(c.first);
        uint32_t online = 0xEE;
        EXPECT_EQ(GetOnlineStatus(port, &online), 1);
        EXPECT_EQ(online, c.second);
    }
    EXPECT_EQ(line().statusRequests(), 6u);
    // A request the driver does not finish in time fails and leaves the flag.
    line().holdRequests(true);
    uint32_t online = 0xEE;
    // With requests held, the 50 ms time-out passes, the call returns 0, and the one request it
    // made is cancelled.
    EXPECT_EQ(GetOnlineStatus(port, &online), 0);
    EXPECT_EQ(online, 0xEEu);
    EXPECT_EQ(line().cancelledRequests(), 1u);
    line().holdRequests(false);
}

// ResetDevice reaches the printer as one soft reset, counted both by the link and by the line.
TEST_F(UsbPrinterClassTest, ResetSendsTheSoftResetToThePrinter) {
    WirelanePort port = open();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(ResetDevice(port), 1);
    EXPECT_EQ(link().resetCount(), 1u);
    EXPECT_EQ(line().softResets(), 1u);
}

TEST_F(UsbPrinterClassTest, AWriteThatStallsReturnsThePartialCountAndThePreambleCopes) {
    {
        SCOPED_TRACE("without preamble");
        WirelanePort port = open(u"USB001", 100, kNoPreamble);
        // The link takes 10 bytes and then no more, so the write times out at 100 ms, cancels its
        // request, and still returns 1 with the 10 bytes that went.
        link().setStallAfter(10);
        int result = 0;
        const Bytes data = bytesOf("0123456789abcdefghij\n");
        EXPECT_EQ(writeBytes(port, data, &result), 10u);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(line().cancelledRequests(), 1u);
        link().setStallAfter(std::nullopt);
        // Writing the remaining bytes completes the line, so the 10 counted bytes were the ones
        // the printer got.
        EXPECT_EQ(writeBytes(port, Bytes(data.begin() + 10, data.end()), &result), data.size() - 10);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(printedEventually(model(), "0123456789abcdefghij"));
        close(port);
    }
    {
        SCOPED_TRACE("with the preamble");
        WirelanePort port = open(u"USB001", 100);
        // A stall 3 bytes in falls inside the preamble, so none of the caller's bytes count and 0
        // comes back with result 1; the full write afterwards still prints.
        link().setStallAfter(3); // inside the preamble
        int result = 0;
        EXPECT_EQ(writeBytes(port, bytesOf("after the preamble\n"), &result), 0u);
        EXPECT_EQ(result, 1);
        link().setStallAfter(std::nullopt);
        writeAll(port, "after the preamble\n");
        EXPECT_TRUE(printedEventually(model(), "after the preamble"));
        close(port);
    }
}

TEST_F(UsbPrinterClassTest, EveryOperationFailsWhileAnotherProgramHoldsTheDevice) {
    // While the device is held, open fails outright because it opens the device to check it is
    // there.
    link().holdOpen(true);
    EXPECT_EQ(open(), nullptr) << "the open proves the device can be opened";
    link().holdOpen(false);
    WirelanePort port = open(u"USB001", 50, kNoPreamble);
    ASSERT_NE(port, nullptr);
    link().holdOpen(true);
    const unsigned opensBefore = line().openCount();
    uint8_t buffer[8];
    uint32_t count = 0;
    EXPECT_EQ(WritePort(port, "x", 1, &count), 0);
    EXPECT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 0);
    StatusRecord record(0);
    EXPECT_EQ(GetParsedStatusEx(port, &record.v2, 2), 0);
    uint32_t online = 0;
    EXPECT_EQ(GetOnlineStatus(port, &online), 0);
    EXPECT_EQ(ResetDevice(port), 0);
    // The checked-block contract: an unreachable printer is off line.
    EXPECT_EQ(BeginCheckedBlockEx(port, &record.v2, 2), 1);
    EXPECT_EQ(record.v2.offline, 1u);
    // openCount is unchanged: no operation got the device while it was held.
    EXPECT_EQ(line().openCount(), opensBefore);
    link().holdOpen(false);
    // Once the device is released the same port works again without being reopened.
    EXPECT_EQ(ResetDevice(port), 1);
}

TEST_F(UsbPrinterClassTest, APrinterPluggedInAgainUnderItsPortNumberIsFoundAgain) {
    WirelanePort port = open(u"USB001", 100, kNoPreamble);
    ASSERT_NE(port, nullptr);
    // Unplugging makes the next write fail; after plugIn under the same port number the write
    // finds the device again on the same open port.
    link().unplug();
    uint32_t count = 0;
    EXPECT_EQ(WritePort(port, "lost\n", 5, &count), 0);
    link().plugIn();
    EXPECT_EQ(WritePort(port, "found again\n", 12, &count), 1);
    EXPECT_EQ(count, 12u);
    EXPECT_TRUE(printedEventually(model(), "found again"));
}

TEST_F(UsbPrinterClassTest, AGrantedSuspendStopsEveryOperationBeforeTheDeviceIsOpened) {
    WirelanePort port = open(u"USB001", 50, kNoPreamble);
    ASSERT_NE(port, nullptr);
    const auto answers = winsim::testing::broadcastPowerEvent(PBT_APMQUERYSUSPEND);
    // An empty answer list would mean no window got the query, and the checks below would show
    // nothing about the port.
    ASSERT_FALSE(answers.empty());
    // No operation below may open the device while the suspend stands; the count is compared at
    // the end.
    const unsigned opensBefore = line().openCount();
    uint32_t count = 0;
    uint8_t buffer[4];
    EXPECT_EQ(WritePort(port, "x", 1, &count), 0);
    EXPECT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 0);
    uint32_t online = 0;
    EXPECT_EQ(GetOnlineStatus(port, &online), 0);
    EXPECT_EQ(ResetDevice(port), 0);
    StatusRecord status;
    EXPECT_EQ(GetParsedStatusEx(port, &status.v2, 2), 0);
    // The checked blocks report a printer that cannot be reached.
    for (auto* block : {&BeginCheckedBlockEx, &EndCheckedBlockEx}) {
        StatusRecord record(0);
        EXPECT_EQ(block(port, &record.v2, 2), 1);
        EXPECT_EQ(record.v2.offline, 1u);
    }
    EXPECT_EQ(line().openCount(), opensBefore);
    // The resume lifts the block, and the next write reaches the printer.
    winsim::testing::broadcastPowerEvent(PBT_APMRESUMESUSPEND);
    EXPECT_EQ(WritePort(port, "awake\n", 6, &count), 1);
    EXPECT_TRUE(printedEventually(model(), "awake"));
}

// Takes every byte and keeps them; the system grants a suspend while the
// printer takes the `suspendAt`th piece of what the host writes.
namespace {
// pieces_ counts the calls of received; the broadcast is made from inside received, while the
// write that delivered that piece is still going on.
class SuspendingPrinter : public winsim::testing::UsbPrinterClassPeer {
  public:
    explicit SuspendingPrinter(unsigned suspendAt) : suspendAt_(suspendAt) {}
    std::size_t received(const std::uint8_t* data, std::size_t size) override {
        // The mutex guards bytes_ and pieces_ against bytes() being read while received runs.
        std::lock_guard<std::mutex> guard(mutex_);
        bytes_.insert(bytes_.end(), data, data + size);
        if (++pieces_ == suspendAt_)
            winsim::testing::broadcastPowerEvent(PBT_APMQUERYSUSPEND);
        return size;
    }
    std::uint8_t portStatus() override { return 0x18; }
    Bytes bytes() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return bytes_;
    }

  private:
    const unsigned suspendAt_;
    mutable std::mutex mutex_;
    unsigned pieces_ = 0;
    Bytes bytes_;
};
} // namespace

// The driver ends each transfer after 3 bytes, and a suspend comes while the
// printer takes the second piece of the preamble: the write fails at its next
// power check with 6 bytes out. Those count, so once resumed the printer gets
// the rest of the preamble and the data, and the preamble once.
TEST_F(UsbPrinterClassTest, AWriteASuspendStopsPartWayNeverSendsThePreambleAgain) {
    // With 3-byte transfers and suspendAt 2, the suspend comes during the second piece, so 6 bytes
    // are out when the write next checks power.
    auto printer = std::make_shared<SuspendingPrinter>(2);
    auto device = winsim::testing::addUsbPrinterClassDevice(2, u"SUSPEND1", printer);
    device->endWritesAfter(3);
    WirelanePort port = open(u"USB002", 100);
    ASSERT_NE(port, nullptr);
    // written starts at 7, so the 0 expected below shows the failed write set it.
    uint32_t written = 7;
    EXPECT_EQ(WritePort(port, "DATA", 4, &written), 0);
    EXPECT_EQ(written, 0u);
    // Those 6 bytes are all of the preamble the printer got before the suspend.
    EXPECT_EQ(printer->bytes().size(), 6u);
    winsim::testing::broadcastPowerEvent(PBT_APMRESUMESUSPEND);
    device->endWritesAfter(0);
    ASSERT_EQ(WritePort(port, "DATA", 4, &written), 1);
    EXPECT_EQ(written, 4u);
    const Bytes got = printer->bytes();
    // At least 12 bytes: the 8 the size check below adds for any preamble, plus the 4 of DATA.
    ASSERT_GE(got.size(), 12u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 3), (Bytes{0x1B, 0x1D, 0x21})) << hex(got);
    // The total must be 8 plus the sum of bytes 4 to 6 modulo 256 plus the 4 data bytes; if those
    // three bytes summed to 0 it would be 12. Equality shows the preamble went out once, not again
    // after the resume.
    EXPECT_EQ(got.size(), 8u + (got[4] + got[5] + got[6]) % 256u + 4u) << hex(got);
    EXPECT_EQ(Bytes(got.end() - 4, got.end()), bytesOf("DATA")) << hex(got);
    close(port);
    winsim::testing::removeUsbPrinterClassDevice(u"SUSPEND1");
}

TEST_F(UsbPrinterClassTest, TwoThreadsWritingThroughOneHandleTakeTurns) {
    WirelanePort port = open(u"USB001", 5000, kNoPreamble);
    ASSERT_NE(port, nullptr);
    // A stall at 0 bytes keeps the first write holding the device, so the other write must wait
    // for it.
    link().setStallAfter(0);
    const Bytes first = bytesOf("AAAAAAAA\n");
    const Bytes second = bytesOf("BBBBBBBB\n");
    int results[2] = {0, 0};
    uint32_t counts[2] = {0, 0};
    std::thread a([&] { counts[0] = writeBytes(port, first, &results[0]); });
    std::thread b([&] { counts[1] = writeBytes(port, second, &results[1]); });
    // One write holds the device (exclusively) while the other waits its turn.
    ASSERT_TRUE(eventually([&] { return line().isOpen(); }));
    // Releasing the stall lets the holding write finish; the 5000 ms time-out leaves both writes
    // room to complete in full.
    link().setStallAfter(std::nullopt);
    a.join();
    b.join();
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 1);
    EXPECT_EQ(counts[0], first.size());
    EXPECT_EQ(counts[1], second.size());
    EXPECT_TRUE(printedEventually(model(), "AAAAAAAA"));
    EXPECT_TRUE(printedEventually(model(), "BBBBBBBB"));
    EXPECT_EQ(line().openCount(), 3u) << "the open's proof, then one open per write";
}

// Values a careless installer or a hostile program can leave in the registry
// make the device not found; nothing is read past what the system returned.
TEST_F(UsbPrinterClassTest, DeviceRegistryValuesOfTheWrongKindFindNoDevice) {
    // A printer on port 3 whose registry values each case overwrites; the two queues lead to it by
    // instance id for the SymbolicName cases.
    printersim::PrinterModel otherModel;
    printersim::WinsimUsbPrinterClassLink port3(otherModel, 3, u"SIM0003");
    const std::u16string key = port3.line().interfaceKeyPath();
    const std::u16string symbolicKey =
        u"SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0FE6&PID_0811\\SIM0003\\Device Parameters";
    // Text as UTF-16 with its terminating zero: "\\" gives (1 + 1) * 2 = 4 bytes.
    auto text = [](const std::u16string& s) {
        std::vector<uint8_t> bytes((s.size() + 1) * sizeof(char16_t));
        std::memcpy(bytes.data(), s.c_str(), bytes.size());
        return bytes;
    };
    struct Case {
        const char* what;
        std::u16string keyPath;
        std::u16string value;
        DWORD type;
        std::vector<uint8_t> data;
        std::u16string portName;
    };
    // Port Number cases break the type or size of the value, and SymbolicName cases give more than
    // 260 unterminated characters or a single one; each case opens by the name whose lookup uses
    // that value.
    const Case cases[] = {
        {"\"Port Number\" of the right bytes but as text", key, u"Port Number", REG_SZ, {3, 0, 0, 0}, u"USB003"},
        {"\"Port Number\" of eight bytes", key, u"Port Number", REG_BINARY, {3, 0, 0, 0, 0, 0, 0, 0}, u"USB003"},
        {"\"Port Number\" of two bytes", key, u"Port Number", REG_DWORD, {3, 0}, u"USB003"},
        {"\"SymbolicName\" longer than 260 characters, unterminated", symbolicKey, u"SymbolicName", REG_SZ,
         std::vector<uint8_t>(600, 'A'), u"USBPRN:Front"},
        {"\"SymbolicName\" of one character", symbolicKey, u"SymbolicName", REG_SZ, text(u"\\"), u"USBPRN:Front"},
    };
    addQueue(u"Front", u"USBPRN:Plug", u"");
    addQueue(u"Plug", u"USB003", port3.line().printerInstanceId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Found while the value is as the system writes it.
        WirelanePort good = open(c.portName);
        ASSERT_NE(good, nullptr);
        close(good);
        const unsigned opensBefore = port3.line().openCount();
        port3.unplug(); // plugging in again writes the values afresh
        port3.plugIn();
        // The bad value is written after the fresh plug-in, so it replaces the one just written
        // there.
        winsim::testing::setRegistryValue(HKEY_LOCAL_MACHINE, c.keyPath, c.value, c.type, c.data);
        EXPECT_EQ(open(c.portName), nullptr);
        // Compared with 0 because the replugged line's count starts again; opensBefore is only
        // printed to help read a failure.
        EXPECT_EQ(port3.line().openCount(), 0u) << "opens before: " << opensBefore;
        // Unplugging and plugging in again puts back good values before the next case.
        port3.unplug();
        port3.plugIn();
    }
}

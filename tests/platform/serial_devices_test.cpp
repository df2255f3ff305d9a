// COM devices of the simulated machine, driven from the far end through
// winsim's testing panel (Linux build only).
#include "conformance.h"

#include <winsim/testing.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Device path of the simulated port; it names the same device SetUp registers as u"COM7", and Port
// opens it by default.
const WCHAR* const kPath = TEXT("\\\\.\\COM7");

// The far end: records what the host wrote and its DTR changes.
class RecordingPeer : public winsim::testing::SerialPeer {
  public:
    // Runs after each piece the host wrote arrived, with its size.
    std::function<void(std::size_t)> onReceived;

    // Appends under the mutex and calls onReceived only after the lock is released. std::mutex is
    // not recursive, so a callback that calls bytes() does not deadlock.
    void received(const std::uint8_t* data, std::size_t size) override {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            bytes_.insert(bytes_.end(), data, data + size);
        }
        if (onReceived)
            onReceived(size);
    }
    void dtrChanged(bool on) override {
        std::lock_guard<std::mutex> guard(mutex_);
        dtrChanges_.push_back(on);
    }
    // Returns the vector by value, taken under the lock. The test thread gets a snapshot while the
    // device side may still be appending.
    Bytes bytes() {
        std::lock_guard<std::mutex> guard(mutex_);
        return bytes_;
    }
    std::vector<bool> dtrChanges() {
        std::lock_guard<std::mutex> guard(mutex_);
        return dtrChanges_;
    }

  private:
    std::mutex mutex_;
    Bytes bytes_;
    std::vector<bool> dtrChanges_;
};

// Owns one handle opened with share mode 0, which asks for exclusive access. Copying is deleted so
// two objects never close the same handle.
struct Port {
    HANDLE handle;
    explicit Port(const WCHAR* path = kPath)
        : handle(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr)) {}
    ~Port() { close(); }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    // Can be called more than once. The first call returns CloseHandle's result and marks the
    // handle invalid; later calls, including the destructor's, return TRUE without calling
    // CloseHandle.
    BOOL close() {
        if (handle == INVALID_HANDLE_VALUE)
            return TRUE;
        const BOOL ok = CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        return ok;
    }
};

// Result of one ReadFile or WriteFile: ok is the call's BOOL, error is GetLastError read right
// after it, and count is the number of bytes moved.
struct Transfer {
    BOOL ok = FALSE;
    DWORD error = 0;
    DWORD count = 0;
    Bytes bytes;
};

// Sizes the buffer to wanted and then trims it to count, so bytes holds exactly what arrived. For
// example, wanting 10 with 3 bytes queued leaves bytes at size 3. The error is read before any
// other call can overwrite it.
Transfer readPort(HANDLE port, DWORD wanted) {
    Transfer t;
    t.bytes.resize(wanted);
    t.ok = CALL(ReadFile(port, t.bytes.data(), wanted, &t.count, nullptr));
    t.error = GetLastError();
    t.bytes.resize(t.count);
    return t;
}

Transfer writePort(HANDLE port, const Bytes& bytes) {
    Transfer t;
    t.ok = CALL(WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &t.count, nullptr));
    t.error = GetLastError();
    return t;
}

// Takes the struct by value so callers can pass brace lists. The field order is interval, read
// multiplier, read constant, write multiplier, write constant; {20, 0, 0, 0, 0} is therefore a 20
// ms interval time-out only.
BOOL setTimeouts(HANDLE port, COMMTIMEOUTS timeouts) { return CALL(SetCommTimeouts(port, &timeouts)); }

// Polls a condition of the far end (bounded, so a fault fails instead of hanging).
bool eventually(const std::function<bool()>& condition) {
    // 10000 tries with a 1 ms sleep between them give a condition at least about ten seconds. The
    // loop returns on the first check that holds.
    for (int i = 0; i < 10000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The result of a call on another thread. One that does not end in time is
// failed, and ended by unplugging every device, so the test does not hang.
Transfer finish(std::future<Transfer>& call) {
    // On a 30 s time-out the machine is reset; unplugging aborts the waiting call, so get()
    // returns instead of blocking. TearDown resets the machine again afterwards.
    if (call.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the call did not end";
        winsim::testing::resetMachine();
    }
    return call.get();
}

// A read that has taken the one byte there was and waits for a second.
std::future<Transfer> waitingRead(HANDLE port, winsim::testing::SerialLine& line) {
    // Sends one byte and starts a read that wants 2 on another thread. It then waits until the
    // input queue is empty, which shows the read has taken the byte and is blocked for the second.
    // Callers then end that read by purge, unplug, failure or close.
    const std::uint8_t first = 0x41;
    line.send(&first, 1);
    // The handle is captured by value, so the thread keeps it even after a Port's own field is
    // reset by close().
    auto read = std::async(std::launch::async, [port] { return readPort(port, 2); });
    EXPECT_TRUE(eventually([&] { return line.pendingInput() == 0; }));
    return read;
}

class SerialDevices : public ::testing::Test {
  protected:
    // Takes the handle count before the device exists. TearDown compares it after resetMachine, so
    // a handle left open by a test or by the device fails that test.
    void SetUp() override {
        handlesBefore_ = winsim::testing::openHandleCount();
        peer = std::make_shared<RecordingPeer>();
        // The peer receives everything the host writes through COM7 and records DTR changes.
        line = winsim::testing::addSerialDevice(u"COM7", peer);
    }
    void TearDown() override {
        winsim::testing::resetMachine();
        EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_);
    }
    // Plays the far end sending: the bytes land in the host's input queue.
    void send(const Bytes& bytes) { line->send(bytes.data(), bytes.size()); }

    std::shared_ptr<RecordingPeer> peer;
    std::shared_ptr<winsim::testing::SerialLine> line;

  private:
    std::size_t handlesBefore_ = 0;
};

TEST_F(SerialDevices, OpensByNameWithoutRegardToCaseAndOnlyOnce) {
    {
        Port port(TEXT("\\\\.\\com7"));
        ASSERT_NE(port.handle, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(line->isOpen());
        // Exclusive whatever sharing the second caller allows.
        HANDLE second = CALL(CreateFileW(kPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_EQ(second, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // Closing explicitly lets the test check the device's open state while port is still in
        // scope; the destructor then does nothing.
        EXPECT_TRUE(CALL(port.close()));
        EXPECT_FALSE(line->isOpen());
    }
    // Once the first handle is closed, the exclusive device can be opened again.
    Port again;
    EXPECT_NE(again.handle, INVALID_HANDLE_VALUE);

    // No file system behind other paths.
    struct Case {
        const WCHAR* path;
        DWORD error;
    };
    const Case others[] = {{TEXT("COM8"), ERROR_FILE_NOT_FOUND},
                           {TEXT("C:\\receipt.txt"), ERROR_FILE_NOT_FOUND},
                           {TEXT("C:\\spool\\receipt.txt"), ERROR_PATH_NOT_FOUND}};
    for (const Case& c : others) {
        EXPECT_EQ(CALL(CreateFileW(c.path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(SerialDevices, LineSettingsRoundTripAndBadOnesAreRefused) {
    Port port;
    DCB dcb;
    // Filling the record with 0xFF means any field GetCommState leaves unwritten fails a check.
    // DCBlength, for example, must come back as sizeof(DCB).
    std::memset(&dcb, 0xFF, sizeof dcb);
    ASSERT_TRUE(CALL(GetCommState(port.handle, &dcb)));
    EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
    EXPECT_NE(dcb.XonChar, dcb.XoffChar);

    dcb.DCBlength = 0; // not looked at
    dcb.BaudRate = CBR_19200;
    dcb.ByteSize = 7;
    dcb.Parity = EVENPARITY;
    dcb.fParity = TRUE;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fOutxCtsFlow = TRUE;
    dcb.fAbortOnError = TRUE;
    ASSERT_TRUE(CALL(SetCommState(port.handle, &dcb)));
    DCB back;
    // Zeroed so every value checked below comes from the call.
    std::memset(&back, 0, sizeof back);
    ASSERT_TRUE(GetCommState(port.handle, &back));
    const DCB recorded = line->lineSettings();
    // Checks both what the handle reports back and what the far end recorded, so the settings
    // really reached the device.
    for (const DCB* seen : {static_cast<const DCB*>(&back), &recorded}) {
        EXPECT_EQ(seen->BaudRate, 19200u);
        EXPECT_EQ(seen->ByteSize, 7);
        EXPECT_EQ(seen->Parity, EVENPARITY);
        EXPECT_EQ(seen->fParity, 1u);
        EXPECT_EQ(seen->StopBits, TWOSTOPBITS);
        EXPECT_EQ(seen->fOutxCtsFlow, 1u);
        EXPECT_EQ(seen->fAbortOnError, 1u);
    }

    struct Case {
        const char* what;
        void (*spoil)(DCB&);
    };
    // Each case spoils one part of the accepted settings. Five data bits fail with two stop bits
    // and eight fail with 1.5; the pairing that is accepted is checked at the end.
    const Case refused[] = {
        {"4 data bits", [](DCB& d) { d.ByteSize = 4; }},
        {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
        {"parity 5", [](DCB& d) { d.Parity = 5; }},
        {"stop bits 3", [](DCB& d) { d.StopBits = 3; }},
        {"5 data bits, 2 stop bits",
         [](DCB& d) {
             d.ByteSize = 5;
             d.StopBits = TWOSTOPBITS;
         }},
        {"8 data bits, 1.5 stop bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
        {"XON equal to XOFF", [](DCB& d) { d.XonChar = d.XoffChar; }},
        {"no baud rate", [](DCB& d) { d.BaudRate = 0; }},
        {"DTR control 3", [](DCB& d) { d.fDtrControl = 3; }},
    };
    for (const Case& c : refused) {
        // Each case starts again from the accepted settings, so only the spoiled field differs.
        DCB bad = back;
        c.spoil(bad);
        EXPECT_FALSE(CALL(SetCommState(port.handle, &bad))) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
        EXPECT_EQ(line->lineSettings().BaudRate, 19200u) << c.what; // the port kept its settings
        EXPECT_EQ(line->lineSettings().ByteSize, 7) << c.what;
    }
    // 1.5 stop bits are accepted when paired with 5 data bits.
    DCB fiveBits = back;
    fiveBits.ByteSize = 5;
    fiveBits.StopBits = ONE5STOPBITS;
    EXPECT_TRUE(CALL(SetCommState(port.handle, &fiveBits)));
}

TEST_F(SerialDevices, ReadEndsWithWhatCameWhenItsTimeRunsOut) {
    Port port;
    // A 30 ms total constant and nothing else set. A read of 10 with 3 bytes queued ends after
    // about 30 ms, successfully, with those 3; a second read ends with 0.
    COMMTIMEOUTS timeouts{0, 0, 30, 0, 0};
    ASSERT_TRUE(setTimeouts(port.handle, timeouts));
    const COMMTIMEOUTS recorded = line->timeouts();
    EXPECT_EQ(recorded.ReadTotalTimeoutConstant, 30u);
    COMMTIMEOUTS back{};
    ASSERT_TRUE(CALL(GetCommTimeouts(port.handle, &back)));
    // Compares the whole record, so no field is dropped or changed on the way back.
    EXPECT_EQ(std::memcmp(&back, &timeouts, sizeof back), 0);

    send({1, 2, 3});
    Transfer t = readPort(port.handle, 10);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.bytes, (Bytes{1, 2, 3}));
    t = readPort(port.handle, 10);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.count, 0u);

    // An interval time-out ends a read once bytes stop coming.
    ASSERT_TRUE(setTimeouts(port.handle, {20, 0, 0, 0, 0}));
    send({4, 5});
    t = readPort(port.handle, 10);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.bytes, (Bytes{4, 5}));

    // With no time-outs a read waits for every byte it wants.
    ASSERT_TRUE(setTimeouts(port.handle, {0, 0, 0, 0, 0}));
    // The read wants 4. After 6 and 7 are taken (the queue is empty), it must still be waiting; 8
    // and 9 complete it.
    auto whole = std::async(std::launch::async, [&] { return readPort(port.handle, 4); });
    send({6, 7});
    EXPECT_TRUE(eventually([&] { return line->pendingInput() == 0; }));
    send({8, 9});
    t = finish(whole);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.bytes, (Bytes{6, 7, 8, 9}));

    // MAXDWORD for both interval and multiplier together with a MAXDWORD constant is refused.
    const COMMTIMEOUTS refused{MAXDWORD, MAXDWORD, MAXDWORD, 0, 0};
    EXPECT_FALSE(setTimeouts(port.handle, refused));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(SerialDevices, MaxdwordReadModes) {
    Port port;
    // MAXDWORD interval, zero totals: at once with what is there, even nothing.
    ASSERT_TRUE(setTimeouts(port.handle, {MAXDWORD, 0, 0, 0, 0}));
    // Nothing is queued, yet the read returns at once with 0.
    Transfer t = readPort(port.handle, 8);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.count, 0u);
    send({1, 2});
    t = readPort(port.handle, 8);
    EXPECT_EQ(t.bytes, (Bytes{1, 2}));

    // MAXDWORD interval and multiplier: at once with what is there ...
    ASSERT_TRUE(setTimeouts(port.handle, {MAXDWORD, MAXDWORD, 600000, 0, 0}));
    send({3});
    t = readPort(port.handle, 8);
    EXPECT_EQ(t.bytes, (Bytes{3}));
    // ... else with the first byte to come, long before the constant ...
    auto first = std::async(std::launch::async, [&] { return readPort(port.handle, 8); });
    send({4});
    t = finish(first);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.bytes, (Bytes{4}));
    // ... or with nothing once the constant ran out.
    ASSERT_TRUE(setTimeouts(port.handle, {MAXDWORD, MAXDWORD, 20, 0, 0}));
    t = readPort(port.handle, 8);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.count, 0u);
}

TEST_F(SerialDevices, HeldOutputEndsAWriteAtItsTimeOutWithTheBytesThatWent) {
    Port port;
    // The input and output queues are both 256 bytes. The write constant of 30 ms bounds the held
    // write below.
    ASSERT_TRUE(CALL(SetupComm(port.handle, 256, 256)));
    EXPECT_EQ(line->inputQueueSize(), 256u);
    EXPECT_EQ(line->outputQueueSize(), 256u);
    ASSERT_TRUE(setTimeouts(port.handle, {0, 0, 0, 0, 30}));

    // The printer stops taking bytes after the first queue-full.
    peer->onReceived = [this](std::size_t) { line->holdOutput(true); };
    const Bytes data(600, 0x55);
    Transfer t = writePort(port.handle, data);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.count, 256u);
    EXPECT_EQ(peer->bytes().size(), 256u);

    // Output is still held, so nothing moves: the write succeeds with count 0.
    t = writePort(port.handle, {1, 2, 3});
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.count, 0u);

    // The hook is cleared before release so the next write is not held again. All 600 bytes then
    // go, making 256 + 600 = 856 at the peer.
    peer->onReceived = nullptr;
    line->holdOutput(false);
    t = writePort(port.handle, data);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.count, 600u);
    EXPECT_EQ(peer->bytes().size(), 856u);
}

TEST_F(SerialDevices, OutputStopsForBreakXoffAndFlowControl) {
    Port port;
    // A 20 ms write constant makes each blocked write end with count 0 instead of waiting.
    ASSERT_TRUE(setTimeouts(port.handle, {0, 0, 0, 0, 20}));
    DCB dcb;
    ASSERT_TRUE(GetCommState(port.handle, &dcb));
    dcb.fOutxCtsFlow = TRUE;
    dcb.fOutxDsrFlow = TRUE;
    ASSERT_TRUE(SetCommState(port.handle, &dcb));
    EXPECT_EQ(writePort(port.handle, {1}).count, 0u); // CTS and DSR are off
    line->setCts(true);
    EXPECT_EQ(writePort(port.handle, {1}).count, 0u); // DSR still off
    line->setDsr(true);
    EXPECT_EQ(writePort(port.handle, {1}).count, 1u);

    struct Case {
        DWORD stop, go;
    };
    // A break and an XOFF each stop output until undone. Byte 2 never goes, and each 3 after the
    // matching go does, so the peer sees {1, 3, 3}.
    for (const Case& c : {Case{SETBREAK, CLRBREAK}, Case{SETXOFF, SETXON}}) {
        ASSERT_TRUE(CALL(EscapeCommFunction(port.handle, c.stop)));
        Transfer t = writePort(port.handle, {2});
        EXPECT_TRUE(t.ok);
        EXPECT_EQ(t.count, 0u);
        ASSERT_TRUE(CALL(EscapeCommFunction(port.handle, c.go)));
        EXPECT_EQ(writePort(port.handle, {3}).count, 1u);
    }
    EXPECT_EQ(peer->bytes(), (Bytes{1, 3, 3}));
}

TEST_F(SerialDevices, PurgeClearsInputAndAbortsWaitingCalls) {
    Port port;
    send({1, 2, 3});
    ASSERT_TRUE(CALL(PurgeComm(port.handle, PURGE_RXCLEAR)));
    EXPECT_EQ(line->pendingInput(), 0u);
    EXPECT_EQ(line->purgeCount(), 1u);
    // 0 and 0x10 lie outside the four PURGE_ flags (0x1 to 0x8) and are refused.
    EXPECT_FALSE(CALL(PurgeComm(port.handle, 0)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(CALL(PurgeComm(port.handle, 0x10)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    auto read = waitingRead(port.handle, *line);
    ASSERT_TRUE(PurgeComm(port.handle, PURGE_TXABORT)); // not the read's
    ASSERT_TRUE(PurgeComm(port.handle, PURGE_RXABORT));
    Transfer t = finish(read);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // The byte the read had taken before the abort is still reported in count.
    EXPECT_EQ(t.count, 1u);

    // A write held after its first piece.
    ASSERT_TRUE(SetupComm(port.handle, 16, 16));
    std::promise<void> holding;
    // set_value throws if called twice, so this hook depends on output being held after the first
    // piece. The promise tells the test thread that the write is now held.
    peer->onReceived = [&](std::size_t) {
        line->holdOutput(true);
        holding.set_value();
    };
    auto write = std::async(std::launch::async, [&] { return writePort(port.handle, Bytes(40, 0x20)); });
    holding.get_future().wait();
    ASSERT_TRUE(PurgeComm(port.handle, PURGE_TXABORT | PURGE_TXCLEAR));
    t = finish(write);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // With 16-byte queues, one 16-byte piece went before the hold; the purge aborts the rest of
    // the 40.
    EXPECT_EQ(t.count, 16u);
    // Four purges were accepted: RXCLEAR, TXABORT, RXABORT, and TXABORT with TXCLEAR. The two
    // refused calls are not counted.
    EXPECT_EQ(line->purgeCount(), 4u);
}

TEST_F(SerialDevices, ModemLinesAsTheFarEndSetsThem) {
    Port port;
    // All bits are set first, so a call that leaves status unwritten fails the check for 0.
    DWORD status = 0xFFFFFFFF;
    ASSERT_TRUE(CALL(GetCommModemStatus(port.handle, &status)));
    EXPECT_EQ(status, 0u);
    struct Case {
        void (winsim::testing::SerialLine::*set)(bool);
        DWORD bit;
    };
    const Case lines[] = {{&winsim::testing::SerialLine::setCts, MS_CTS_ON},
                          {&winsim::testing::SerialLine::setDsr, MS_DSR_ON},
                          {&winsim::testing::SerialLine::setRing, MS_RING_ON},
                          {&winsim::testing::SerialLine::setRlsd, MS_RLSD_ON}};
    // Each line is raised alone and must produce exactly its own bit. It is lowered again before
    // the next case.
    for (const Case& c : lines) {
        ((*line).*c.set)(true);
        ASSERT_TRUE(GetCommModemStatus(port.handle, &status));
        EXPECT_EQ(status, c.bit);
        ((*line).*c.set)(false);
    }
}

TEST_F(SerialDevices, DtrAndRtsFollowEscapesSettingsAndTheOpenPort) {
    {
        Port port;
        EXPECT_TRUE(line->dtr());
        EXPECT_TRUE(line->rts());
        ASSERT_TRUE(CALL(EscapeCommFunction(port.handle, CLRDTR)));
        EXPECT_FALSE(line->dtr());
        ASSERT_TRUE(CALL(EscapeCommFunction(port.handle, SETDTR)));
        ASSERT_TRUE(CALL(EscapeCommFunction(port.handle, CLRRTS)));
        EXPECT_FALSE(line->rts());
        ASSERT_TRUE(CALL(EscapeCommFunction(port.handle, SETRTS)));
        EXPECT_TRUE(line->rts());
        EXPECT_FALSE(CALL(EscapeCommFunction(port.handle, 99)));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

        DCB dcb;
        ASSERT_TRUE(GetCommState(port.handle, &dcb));
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        ASSERT_TRUE(SetCommState(port.handle, &dcb));
        EXPECT_FALSE(line->dtr());
        dcb.fDtrControl = DTR_CONTROL_HANDSHAKE; // the driver's line now
        ASSERT_TRUE(SetCommState(port.handle, &dcb));
        EXPECT_TRUE(line->dtr());
        // Under handshake control, an escape that clears DTR is refused.
        EXPECT_FALSE(CALL(EscapeCommFunction(port.handle, CLRDTR)));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        ASSERT_TRUE(SetCommState(port.handle, &dcb));
    }
    // Closing the port drops both lines.
    EXPECT_FALSE(line->dtr());
    EXPECT_FALSE(line->rts());
    // The DTR changes are: open on, CLRDTR off, SETDTR on, DISABLE off, HANDSHAKE on, close off.
    // Setting ENABLE while DTR is already on adds nothing.
    EXPECT_EQ(peer->dtrChanges(), (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(SerialDevices, UnplugFailsOpenHandlesAndEndsWaitingCalls) {
    Port port;
    auto read = waitingRead(port.handle, *line);
    // Removal aborts the read still waiting for its second byte.
    winsim::testing::removeSerialDevice(u"COM7");
    Transfer t = finish(read);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));

    // The handle stays open but is dead: writes and state queries fail with ERROR_BAD_COMMAND, and
    // nothing reaches the peer.
    t = writePort(port.handle, {1});
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, static_cast<DWORD>(ERROR_BAD_COMMAND));
    DCB dcb;
    EXPECT_FALSE(CALL(GetCommState(port.handle, &dcb)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_COMMAND));
    EXPECT_TRUE(peer->bytes().empty());

    // The removed name no longer opens. Closing the dead handle still succeeds, so TearDown's
    // handle count balances.
    Port second;
    EXPECT_EQ(second.handle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CALL(port.close()));
}

TEST_F(SerialDevices, FailedCallsCarryTheChosenError) {
    Port port;
    auto read = waitingRead(port.handle, *line);
    // After this call, the waiting read and every later call tested here fail with the chosen
    // error. failCalls(0) restores normal calls.
    line->failCalls(ERROR_GEN_FAILURE);
    Transfer t = finish(read);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, static_cast<DWORD>(ERROR_GEN_FAILURE));
    t = writePort(port.handle, {1});
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, static_cast<DWORD>(ERROR_GEN_FAILURE));
    DWORD status = 0;
    EXPECT_FALSE(CALL(GetCommModemStatus(port.handle, &status)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));

    line->failCalls(0);
    t = writePort(port.handle, {1});
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.count, 1u);
}

TEST_F(SerialDevices, ClosingEndsAWaitingRead) {
    Port port;
    // The value is copied because close() resets port.handle. The read thread and the later read
    // use the copy.
    const HANDLE handle = port.handle;
    auto read = waitingRead(handle, *line);
    EXPECT_TRUE(port.close());
    Transfer t = finish(read);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_FALSE(line->isOpen());

    // The handle is gone, and calls on it say so.
    t = readPort(handle, 1);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace

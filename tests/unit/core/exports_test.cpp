/*
 * Exercises the library's exported port calls against a scripted transport whose counters and
 * recorded writes show what reached it, so each test can check that a call did or did not get past
 * handle checks, locks and version checks. The fixture clears that shared state before every test
 * and opens ports by narrow name. The tests cover the rejection of unknown, closed and mistyped
 * handles, and status records of each version that are left untouched on failure. They also cover
 * the preamble sent ahead of the first data, the byte count that checked blocks see, the handle
 * list under many opens and an abandoned lock, and one named port lock shared by every spelling of
 * a port.
 */
#include "scripted_transport.h"

#include "port/handle_list.h"

#include <wirelane.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The pointer aliases the string's buffer, so it stays valid only while that string lives; callers
// keep the string in a named variable until the export returns.
const WirelaneChar* w(const std::u16string& text) { return reinterpret_cast<const WirelaneChar*>(text.c_str()); }

class Exports : public testing::Test {
  protected:
    // scripted() outlives each test, so without this the counters such as closes and opens would
    // carry over and the exact counts the tests expect would fail.
    void SetUp() override { scripted().clear(); }

    // The timeout is OpenPortW's third argument: the tests show it both as how long an open waits
    // for a port already locked (0 fails at once) and as the value the transport records in
    // openedTimeout.
    WirelanePort open(const char* name, const char* settings = "", uint32_t timeout = 100) {
        const std::u16string wideName = wide(name), wideSettings = wide(settings);
        return OpenPortW(w(wideName), w(wideSettings), timeout);
    }
};

// Runs a function on a thread of its own and waits for it.
void onOtherThread(std::function<void()> body) {
    // Adapts the std::function to a thread start routine; passing body by address works because
    // onOtherThread waits for the thread before body goes out of scope.
    struct Call {
        static DWORD WINAPI run(LPVOID parameter) {
            (*static_cast<std::function<void()>*>(parameter))();
            return 0;
        }
    };
    HANDLE thread = CreateThread(nullptr, 0, Call::run, &body, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Waiting for the thread's end matters beyond ordering: tests use it to make a thread end
    // while it still owns a mutex.
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

// Calls every export that takes a handle; true when all of them returned 0.
bool everyCallFails(WirelanePort port) {
    // Large enough for any status record version the calls below might write into.
    uint8_t record[200];
    // count and online start at 7, so any write through them by a call that should have failed
    // shows up at the end.
    uint32_t count = 7;
    uint32_t online = 7;
    // A braced list evaluates its elements left to right, so ClosePort runs last and every earlier
    // call sees the handle as passed in.
    const int results[] = {
        ReadPort(port, record, 10, &count),
        WritePort(port, "x", 1, &count),
        GetParsedStatus(port, reinterpret_cast<ParsedStatusV0*>(record)),
        GetParsedStatusEx(port, record, 2),
        GetOnlineStatus(port, &online),
        BeginCheckedBlock(port, reinterpret_cast<ParsedStatusV0*>(record)),
        BeginCheckedBlockEx(port, record, 1),
        EndCheckedBlock(port, reinterpret_cast<ParsedStatusV0*>(record)),
        EndCheckedBlockEx(port, record, 0),
        ResetDevice(port),
        ClosePort(port),
    };
    for (int result : results)
        if (result != 0)
            return false;
    return count == 7 && online == 7;
}

TEST_F(Exports, UnknownHandlesFailWithoutReachingATransport) {
    int notAHandle = 0;
    // The closed handle's memory is gone; the test relies on the exports looking the value up
    // rather than reading through it.
    WirelanePort closed = open("COM3");
    ASSERT_NE(closed, nullptr);
    ASSERT_EQ(ClosePort(closed), 1);
    const int callsBefore = scripted().operationCalls;
    EXPECT_TRUE(everyCallFails(nullptr));
    EXPECT_TRUE(everyCallFails(&notAHandle));
    EXPECT_TRUE(everyCallFails(closed));
    // No operation reached a transport, and closes still 1 shows that none of the three ClosePort
    // calls closed anything again.
    EXPECT_EQ(scripted().operationCalls, callsBefore);
    EXPECT_EQ(scripted().closes, 1);
}

TEST_F(Exports, HandleOfAPortTypeWithoutTransportReachesNoTransport) {
    WirelanePort port = open("COM4");
    ASSERT_NE(port, nullptr);
    auto* handle = static_cast<PortHandle*>(port);
    const int callsBefore = scripted().operationCalls;
    // Both one past the last valid type and a negative type must be rejected before the port type
    // picks a transport.
    for (int32_t portType : {static_cast<int32_t>(kPortTypeCount), int32_t{-1}}) {
        handle->portType = portType;
        EXPECT_TRUE(everyCallFails(port)) << portType;
    }
    EXPECT_EQ(scripted().operationCalls, callsBefore);
    EXPECT_EQ(scripted().resets, 0);
    EXPECT_EQ(scripted().closes, 0); // the refused close left the handle open
    // Restoring a valid type lets the same handle close normally, proving the refused close left
    // it listed.
    handle->portType = PortTypeSerial;
    EXPECT_EQ(ClosePort(port), 1);
    EXPECT_EQ(scripted().closes, 1);
}

TEST_F(Exports, StatusVersionsAndFailures) {
    WirelanePort port = open("LPT1");
    ASSERT_NE(port, nullptr);
    // Distinct nonzero fields make any partial or wrong copy visible in the comparisons below.
    scripted().statusToReport.coverOpen = 1;
    scripted().statusToReport.receiptPaperEmpty = 1;
    scripted().statusToReport.cutterError = 1;
    scripted().statusToReport.rawLength = 2;
    scripted().statusToReport.raw[0] = 0x12;
    scripted().statusToReport.raw[1] = 0x34;

    // Version 3 is refused before the transport is asked.
    uint8_t record[200];
    // A 0xAB fill shows that refused versions write nothing at all; 0xFFFFFFFF below checks that a
    // huge version is refused as well as 3.
    std::memset(record, 0xAB, sizeof record);
    const int calls = scripted().operationCalls;
    EXPECT_EQ(GetParsedStatusEx(port, record, 3), 0);
    EXPECT_EQ(BeginCheckedBlockEx(port, record, 3), 0);
    EXPECT_EQ(EndCheckedBlockEx(port, record, 0xFFFFFFFF), 0);
    EXPECT_EQ(scripted().operationCalls, calls);
    for (uint8_t byte : record)
        ASSERT_EQ(byte, 0xAB);

    // Version 0 of the Ex call writes the same 12 bytes as the plain call.
    uint8_t plain[16], versioned[16];
    std::memset(plain, 0xEE, sizeof plain);
    std::memset(versioned, 0xEE, sizeof versioned);
    EXPECT_EQ(GetParsedStatus(port, reinterpret_cast<ParsedStatusV0*>(plain)), 1);
    EXPECT_EQ(GetParsedStatusEx(port, versioned, 0), 1);
    EXPECT_EQ(std::memcmp(plain, versioned, sizeof plain), 0);
    EXPECT_EQ(reinterpret_cast<ParsedStatusV0*>(plain)->coverOpen, 1u);
    // ParsedStatusV0 is 12 bytes, so byte 12 of the 16-byte buffer must keep its 0xEE fill.
    EXPECT_EQ(plain[12], 0xEE);

    ParsedStatusV2 full;
    EXPECT_EQ(EndCheckedBlockEx(port, &full, 2), 1);
    EXPECT_EQ(std::memcmp(&full, &scripted().statusToReport, sizeof full), 0);

    // A failing operation leaves the caller's record exactly as it was.
    scripted().statusResult = 0;
    using StatusCall = std::function<int32_t(void*)>;
    // Each status-returning call, in both its plain and versioned form, must fail without writing
    // when the transport's statusResult is 0.
    const StatusCall calls0[] = {
        [&](void* r) { return GetParsedStatus(port, static_cast<ParsedStatusV0*>(r)); },
        [&](void* r) { return GetParsedStatusEx(port, r, 2); },
        [&](void* r) { return BeginCheckedBlock(port, static_cast<ParsedStatusV0*>(r)); },
        [&](void* r) { return BeginCheckedBlockEx(port, r, 1); },
        [&](void* r) { return EndCheckedBlock(port, static_cast<ParsedStatusV0*>(r)); },
        [&](void* r) { return EndCheckedBlockEx(port, r, 2); },
    };
    for (const StatusCall& call : calls0) {
        std::memset(record, 0x5A, sizeof record);
        EXPECT_EQ(call(record), 0);
        for (uint8_t byte : record)
            ASSERT_EQ(byte, 0x5A);
    }
    EXPECT_EQ(ClosePort(port), 1);
}

TEST_F(Exports, PreambleGoesFirstOnceAndAcrossShortWrites) {
    WirelanePort port = open("COM4", "9600,n,8,1,n");
    ASSERT_NE(port, nullptr);
    // The transport takes at most 5 bytes a write, so the preamble spreads over several WritePort
    // calls.
    scripted().writeLimit = 5;
    std::vector<uint8_t> sent;
    uint32_t written = 99;
    int callsUntilData = 0;
    do {
        // While only the preamble is going out, WritePort still returns 1 but reports 0 written,
        // which is what keeps this loop going.
        ASSERT_EQ(WritePort(port, "HELLO", 5, &written), 1);
        ++callsUntilData;
        ASSERT_LE(callsUntilData, 100);
    } while (written == 0);
    EXPECT_EQ(written, 5u);
    for (const auto& chunk : scripted().writes)
        sent.insert(sent.end(), chunk.begin(), chunk.end());
    ASSERT_GE(sent.size(), 13u);
    const size_t preambleLength = sent.size() - 5;
    EXPECT_EQ(sent[0], 0x1B);
    EXPECT_EQ(sent[1], 0x1D);
    EXPECT_EQ(sent[2], 0x21);
    // The preamble length is 8 plus bytes 4 to 6 summed modulo 256; for example, values 1, 0, 0
    // there give a 9-byte preamble.
    EXPECT_EQ(preambleLength, 8u + (sent[4] + sent[5] + sent[6]) % 256u);
    EXPECT_EQ(std::string(sent.end() - 5, sent.end()), "HELLO");
    // Each call before the data reported nothing of the caller's written.
    EXPECT_EQ(static_cast<size_t>(callsUntilData), (preambleLength + 4) / 5);

    // Later writes carry only data.
    scripted().writes.clear();
    ASSERT_EQ(WritePort(port, "AB", 2, &written), 1);
    ASSERT_EQ(scripted().writes.size(), 1u);
    EXPECT_EQ(scripted().writes[0], (std::vector<uint8_t>{'A', 'B'}));
    EXPECT_EQ(ClosePort(port), 1);
}

TEST_F(Exports, NoPreambleFlagAndFailedPreambleWrite) {
    // Lowercase np suppresses the preamble; the port opened below with NP still gets one, as its
    // first write's 0x1B shows.
    WirelanePort plain = open("COM5", "9600,n,8,1,n,np");
    ASSERT_NE(plain, nullptr);
    uint32_t written = 0;
    ASSERT_EQ(WritePort(plain, "DATA", 4, &written), 1);
    ASSERT_EQ(scripted().writes.size(), 1u);
    EXPECT_EQ(scripted().writes[0], (std::vector<uint8_t>{'D', 'A', 'T', 'A'}));
    EXPECT_EQ(ClosePort(plain), 1);

    WirelanePort failing = open("COM5", "9600,n,8,1,n,NP");
    ASSERT_NE(failing, nullptr);
    scripted().writeSucceeds = false;
    written = 42;
    // A failed write reports 0 written even though written held 42 before.
    EXPECT_EQ(WritePort(failing, "DATA", 4, &written), 0);
    EXPECT_EQ(written, 0u);
    scripted().writeSucceeds = true;
    scripted().writes.clear();
    ASSERT_EQ(WritePort(failing, "DATA", 4, &written), 1);
    EXPECT_EQ(written, 4u); // the whole preamble, then the data in the same call
    ASSERT_EQ(scripted().writes.size(), 2u);
    EXPECT_EQ(scripted().writes[0][0], 0x1B);
    EXPECT_EQ(scripted().writes[1], (std::vector<uint8_t>{'D', 'A', 'T', 'A'}));
    EXPECT_EQ(ClosePort(failing), 1);
}

// A write that fails after the printer took part of the preamble: the next
// write goes on from there, so the printer gets the preamble once.
TEST_F(Exports, PreambleTakenByAFailedWriteIsNotSentAgain) {
    // failingWriteTakes is how much of the failed write the printer accepted: none, part of the
    // preamble, or more than there is; in every case the preamble must reach it exactly once.
    for (uint32_t takes : {0u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(takes);
        scripted().clear();
        WirelanePort port = open("COM6", "9600,n,8,1,n");
        ASSERT_NE(port, nullptr);
        scripted().writeSucceeds = false;
        scripted().failingWriteTakes = takes;
        uint32_t written = 42;
        EXPECT_EQ(WritePort(port, "DATA", 4, &written), 0);
        EXPECT_EQ(written, 0u);
        scripted().writeSucceeds = true;
        ASSERT_EQ(WritePort(port, "DATA", 4, &written), 1);
        EXPECT_EQ(written, 4u);
        std::vector<uint8_t> sent;
        for (const auto& chunk : scripted().writes)
            sent.insert(sent.end(), chunk.begin(), chunk.end());
        ASSERT_GE(sent.size(), 12u);
        // The same length rule as above, plus the 4 data bytes, rules out any repeated preamble
        // bytes.
        EXPECT_EQ(sent.size(), 8u + (sent[4] + sent[5] + sent[6]) % 256u + 4u);
        EXPECT_EQ(std::string(sent.end() - 4, sent.end()), "DATA");
        EXPECT_EQ(ClosePort(port), 1);
    }
}

// What a checked block may have to wait for: every byte the caller's writes
// sent since the last begin, the preamble and a failed write's part included.
// A begin sees what was written before it, then starts the count again.
TEST_F(Exports, ChecksBlocksSeeTheBytesWrittenSinceTheLastBegin) {
    WirelanePort port = open("COM7", "9600,n,8,1,n");
    ASSERT_NE(port, nullptr);
    ParsedStatusV0 status{};
    uint32_t written = 0;
    ASSERT_EQ(BeginCheckedBlock(port, &status), 1);
    ASSERT_EQ(WritePort(port, "HELLO", 5, &written), 1);
    ASSERT_EQ(scripted().writes.size(), 2u);
    // The first recorded write is the preamble alone and the second HELLO, as the size check of 2
    // requires.
    const uint64_t preamble = scripted().writes[0].size();
    scripted().writeSucceeds = false;
    scripted().failingWriteTakes = 3;
    EXPECT_EQ(WritePort(port, "DATA", 4, &written), 0);
    ASSERT_EQ(EndCheckedBlock(port, &status), 1);
    ASSERT_EQ(BeginCheckedBlock(port, &status), 1);
    ASSERT_EQ(EndCheckedBlock(port, &status), 1);
    scripted().writeSucceeds = true;
    ASSERT_EQ(WritePort(port, "AB", 2, &written), 1);
    ASSERT_EQ(EndCheckedBlockEx(port, &status, 0), 1);
    ASSERT_EQ(GetParsedStatus(port, &status), 1);
    // Begin sees 0; the failed DATA write took 3 bytes, so End sees preamble + 5 + 3; the second
    // Begin sees the same and resets; the next End sees 0; AB gives 2 to EndCheckedBlockEx and
    // GetParsedStatus, which do not reset the count.
    EXPECT_EQ(scripted().bytesSinceBeginSeen, (std::vector<uint64_t>{0, preamble + 8, preamble + 8, 0, 2, 2}));
    EXPECT_EQ(ClosePort(port), 1);
}

// Handles closed from the front, the back and the middle of the open ones:
// each open handle still reaches its transport, each closed one nothing.
TEST_F(Exports, ManyOpenHandlesEachFoundUntilClosed) {
    constexpr int kPorts = 300;
    std::vector<WirelanePort> ports;
    for (int i = 0; i < kPorts; ++i) {
        // Names COM1000 to COM1299 are all distinct, so no open waits on another's lock.
        ports.push_back(open(("COM" + std::to_string(1000 + i)).c_str()));
        ASSERT_NE(ports.back(), nullptr) << i;
    }
    std::vector<bool> closed(kPorts, false);
    auto closeAt = [&](int i) {
        ASSERT_EQ(ClosePort(ports[i]), 1) << i;
        closed[i] = true;
    };
    closeAt(0);
    closeAt(kPorts - 1);
    // Closes indexes 1, 4, 7 and on up to 298, spread through the middle of the list.
    for (int i = 1; i < kPorts - 1; i += 3)
        closeAt(i);
    for (int i = 0; i < kPorts; ++i) {
        uint32_t online = 7;
        const int callsBefore = scripted().operationCalls;
        EXPECT_EQ(GetOnlineStatus(ports[i], &online), closed[i] ? 0 : 1) << i;
        // Exactly one operation reaches the transport for each open handle and none for a closed
        // one.
        EXPECT_EQ(scripted().operationCalls - callsBefore, closed[i] ? 0 : 1) << i;
    }
    for (int i = 0; i < kPorts; ++i)
        if (!closed[i])
            closeAt(i);
    EXPECT_EQ(scripted().closes, kPorts);
}

TEST_F(Exports, ResetIsRefusedOnNetworkPortsOnly) {
    WirelanePort tcp = open("TCP:127.0.0.2");
    WirelanePort serial = open("COM6");
    ASSERT_NE(tcp, nullptr);
    ASSERT_NE(serial, nullptr);
    // A TCP: name makes a network port; its reset returns 0 and the resets count of 1 comes from
    // the serial port alone.
    EXPECT_EQ(ResetDevice(tcp), 0);
    EXPECT_EQ(ResetDevice(serial), 1);
    EXPECT_EQ(scripted().resets, 1);
    EXPECT_EQ(ClosePort(tcp), 1);
    EXPECT_EQ(ClosePort(serial), 1);
}

TEST_F(Exports, OpenArgumentsAndLastErrors) {
    // A stale value makes it visible whether each failing open really sets its own last error.
    SetLastError(12345);
    EXPECT_EQ(OpenPortW(nullptr, w(u""), 10), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(OpenPortW(w(u"COM1"), nullptr, 10), nullptr);
    // The narrow open rejects null settings just as the wide one does, and no transport open runs
    // for any of these calls.
    EXPECT_EQ(OpenPortA("COM1", nullptr, 10), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(scripted().opens, 0);

    // The transport's failure is what the caller sees; its lock is let go.
    scripted().openSucceeds = false;
    scripted().openError = ERROR_ACCESS_DENIED;
    EXPECT_EQ(open("COM8"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // No lock is taken for an external library: the error is the lock's, 0.
    EXPECT_EQ(open("SOMELIB:printer"), nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(scripted().openedPortType, PortTypeExternal);

    scripted().openSucceeds = true;
    WirelanePort port = nullptr;
    // The thread ends still owning this port's lock; the close at the end, run on another thread,
    // must still close the port.
    onOtherThread([&] { port = open("COM8", "", 0); }); // free at once: the failed open let go
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(scripted().openedTimeout, 0u);

    // A name that cannot make a lock name fails before any mutex or transport.
    const int opens = scripted().opens;
    EXPECT_EQ(open(("COM" + std::string(300, '9')).c_str()), nullptr);
    // The over-long name fails with ERROR_FILENAME_EXCED_RANGE, and the unchanged opens count
    // shows the transport was never asked.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(scripted().opens, opens);
    onOtherThread([&] { EXPECT_EQ(ClosePort(port), 1); }); // another thread's close still closes
}

TEST_F(Exports, NarrowNamesAreConvertedFromTheAnsiCodePage) {
    // The expectation below reads the bytes 0xE9 and 0x80 as é and €, so the conversion goes
    // through the ANSI code page rather than byte-for-byte widening.
    WirelanePort port = OpenPortA("TCP:caf\xe9\x80", "a,b", 250);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(scripted().openedName, u"TCP:caf\u00e9\u20ac");
    EXPECT_EQ(scripted().openedSettings, u"a,b");
    EXPECT_EQ(scripted().openedTimeout, 250u);
    EXPECT_EQ(ClosePort(port), 1);
    // OpenPort takes the same narrow arguments, and an LPT name selects the parallel port type.
    port = OpenPort("LPT2", "", 10);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(scripted().openedPortType, PortTypeParallel);
    EXPECT_EQ(ClosePort(port), 1);
}

// A thread ends holding the handle list's lock while a close runs: the close
// still takes its handle out of the list, so a later call on the freed handle
// reaches nothing, and the next handle is listed and closed normally.
TEST_F(Exports, CloseTakesItsHandleOutAfterAnAbandonedListLock) {
    const size_t listedBefore = listedHandleCount();
    WirelanePort port = open("COM21");
    ASSERT_NE(port, nullptr);
    // The hook runs inside the close, between its start and its return, so the list lock is
    // abandoned while the close is under way.
    scripted().duringClose = [] {
        onOtherThread([] {
            HANDLE lock = OpenMutexW(SYNCHRONIZE, FALSE, TEXT("Local\\KeloIOPort.KeloIOPortMap"));
            ASSERT_NE(lock, nullptr);
            // Getting the lock within a second shows the close does not hold the list lock while
            // the transport's close hook runs.
            ASSERT_EQ(WaitForSingleObject(lock, 1000), WAIT_OBJECT_0);
            CloseHandle(lock); // and ends without releasing it
        });
    };
    EXPECT_EQ(ClosePort(port), 1);
    scripted().duringClose = nullptr;
    // The list shrinks back to its earlier size even though the lock was abandoned.
    EXPECT_EQ(listedHandleCount(), listedBefore);
    const int callsBefore = scripted().operationCalls;
    EXPECT_TRUE(everyCallFails(port));
    EXPECT_EQ(scripted().operationCalls, callsBefore);
    EXPECT_EQ(scripted().closes, 1);

    WirelanePort next = open("COM21");
    ASSERT_NE(next, nullptr);
    uint32_t online = 0;
    EXPECT_EQ(GetOnlineStatus(next, &online), 1);
    EXPECT_EQ(ClosePort(next), 1);
    // The second handle closes through the same list, and afterwards it too reaches nothing.
    EXPECT_TRUE(everyCallFails(next));
}

TEST_F(Exports, OnePortLockForEveryNameOfAPort) {
    HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Holder {
        HANDLE holding, release;
        static DWORD WINAPI run(LPVOID parameter) {
            auto* self = static_cast<Holder*>(parameter);
            const std::u16string name = u"COM1", settings = u"";
            WirelanePort port = OpenPortW(w(name), w(settings), 100);
            SetEvent(self->holding);
            WaitForSingleObject(self->release, INFINITE);
            return port != nullptr && ClosePort(port) == 1 ? 0 : 1;
        }
    } holder{holding, release};
    HANDLE thread = CreateThread(nullptr, 0, Holder::run, &holder, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(holding, 10000), WAIT_OBJECT_0);

    // Case and the SERIAL:KELO_NONSPOOLED_ prefix all name one lock, so each open waits 50 ms and
    // fails with ERROR_ALREADY_EXISTS.
    for (const char* name : {"com1", "COM1", "SERIAL:KELO_NONSPOOLED_COM1", "serial:kelo_nonspooled_Com1"}) {
        SetLastError(0);
        EXPECT_EQ(open(name, "", 50), nullptr) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << name;
    }
    EXPECT_EQ(open("COM1", "", 0), nullptr); // time-out 0 fails at once
    // COM10 has its own lock although its name begins with COM1.
    WirelanePort other = open("COM10", "", 0);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(ClosePort(other), 1);

    SetEvent(release);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD holderResult = 99;
    GetExitCodeThread(thread, &holderResult);
    EXPECT_EQ(holderResult, 0u);
    // Once the holder closed, the prefixed lowercase name opens, so the lock was given back.
    WirelanePort after = open("serial:KELO_NONSPOOLED_COM1");
    EXPECT_NE(after, nullptr);
    EXPECT_EQ(ClosePort(after), 1);
    CloseHandle(thread);
    CloseHandle(holding);
    CloseHandle(release);
}

TEST_F(Exports, LockAbandonedByAnEndedThreadFailsOneOpen) {
    WirelanePort abandoned = nullptr;
    onOtherThread([&] { abandoned = open("LPT7"); }); // the thread ends holding the lock
    ASSERT_NE(abandoned, nullptr);
    SetLastError(0);
    // The lock is gained here as abandoned, yet the open reports ERROR_ALREADY_EXISTS and fails.
    EXPECT_EQ(open("PARALLEL:KELO_NONSPOOLED_LPT7", "", 1000), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The failed open gave the lock back: another thread gets it, not only
    // this one, which could pass a lock it still owned.
    WirelanePort next = nullptr;
    int closed = 0;
    onOtherThread([&] {
        next = open("lpt7", "", 1000);
        closed = ClosePort(next);
    });
    EXPECT_NE(next, nullptr);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(ClosePort(abandoned), 1);
}

TEST_F(Exports, OwnerThreadPassesItsOwnLockAgain) {
    WirelanePort first = open("USB001");
    // The owning thread gets its own lock again even with a 0 timeout, giving two distinct
    // handles.
    WirelanePort second = open("usb001", "", 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(ClosePort(second), 1);
    EXPECT_EQ(ClosePort(first), 1);
    WirelanePort fromOther = nullptr;
    onOtherThread([&] {
        fromOther = open("USB001", "", 0);
        if (fromOther != nullptr)
            ClosePort(fromOther);
    });
    // Both closes had to give the lock back before another thread could get it at once with a 0
    // timeout.
    EXPECT_NE(fromOther, nullptr); // both closes gave the lock back
}

} // namespace

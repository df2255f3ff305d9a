// Wirelane.dll under Wine drives printersim's printers through the printer
// host's printer-class interfaces: USB001 on line, USB002 with its cover
// open. Writes, reads that time out and are cancelled, the status query, the
// status-byte letters, checked blocks and the text in the transcript. The
// driver's requests (online query, reset) reach a pipe, which refuses them:
// here the test pins what Wine answers; winsim's suite covers them.
#include "usb_printer_class_host_fixture.h"
#include "wine_library.h"

#include <tlhelp32.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using namespace wine_tests;

constexpr uint32_t kTimeoutMs = 1000;

std::set<DWORD> threadsOfThisProcess() {
    std::set<DWORD> threads;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return threads;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            threads.insert(entry.th32ThreadID);
    }
    CloseHandle(snapshot);
    return threads;
}

class WineUsbPrinterClass : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(library().module, nullptr) << "LoadLibrary failed with " << GetLastError();
        ASSERT_EQ(endedPrinterHosts(), "");
    }
};

TEST_F(WineUsbPrinterClass, OnlyPortsWithAnInterfaceOpen) {
    for (LPCWSTR name : {TEXT("USB003"), TEXT("USB1"), TEXT("USB0001")})
        EXPECT_EQ(WIRELANE(OpenPortW)(name, TEXT(""), kTimeoutMs), nullptr);
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("usb001"), TEXT(""), kTimeoutMs);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
}

TEST_F(WineUsbPrinterClass, StatusWritesTimeOutsAndCheckedBlock) {
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("USB001"), TEXT(""), kTimeoutMs);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();

    // Real-time status: the error status, then the printer status, on line.
    ParsedStatusV2 status;
    ASSERT_NO_FATAL_FAILURE(expectOnLineStatus(port, 1, &status));
    ASSERT_EQ(status.rawLength, 1u);
    EXPECT_EQ(status.raw[0], 0x12);

    // The first write sends the preamble first; the printer drops it.
    ParsedStatusV1 end{};
    ASSERT_NO_FATAL_FAILURE(printPlainAndChecked(port, "USB", end));
    EXPECT_TRUE(transcriptShows("p1| WINE USB CHECKED"));

    // Nothing comes: the read ends with its time-out, its request cancelled.
    uint8_t reply[16];
    uint32_t count = 99;
    ASSERT_EQ(WIRELANE(ReadPort)(port, reply, sizeof reply, &count), 1);
    EXPECT_EQ(count, 0u);
    // A real-time request answered on the read side.
    writeAll(port, "\x10\x04\x01");
    ASSERT_EQ(WIRELANE(ReadPort)(port, reply, sizeof reply, &count), 1);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(reply[0], 0x12);

    // The driver's requests reach the pipe, which refuses them.
    uint32_t online = 7;
    SetLastError(0xDEAD);
    EXPECT_EQ(WIRELANE(GetOnlineStatus)(port, &online), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(online, 7u);
    SetLastError(0xDEAD);
    EXPECT_EQ(WIRELANE(ResetDevice)(port), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // The device is opened afresh for the next operation.
    ASSERT_EQ(WIRELANE(GetParsedStatusEx)(port, &status, 2), 1);
    EXPECT_EQ(status.offline, 0u);
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
}

TEST_F(WineUsbPrinterClass, AJobLargerThanOneTransferArrivesWhole) {
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("USB001"), TEXT(""), kTimeoutMs);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();
    ParsedStatusV0 block{};
    ASSERT_EQ(WIRELANE(BeginCheckedBlock)(port, &block), 1);
    ASSERT_EQ(block.offline, 0u);
    // About 16 KB: the host takes it in several reads of its pipe.
    std::string job;
    for (int line = 1; line <= 400; ++line)
        job += "WINE USB LONG JOB LINE " + std::to_string(line) + " .............\n";
    writeAll(port, job);
    ASSERT_EQ(WIRELANE(EndCheckedBlock)(port, &block), 1);
    EXPECT_EQ(block.offline, 0u) << "the printer did not confirm the block";
    for (const char* line :
         {"p1| WINE USB LONG JOB LINE 1 ", "p1| WINE USB LONG JOB LINE 173 ", "p1| WINE USB LONG JOB LINE 400 "})
        EXPECT_TRUE(transcriptShows(line)) << line;
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
}

TEST_F(WineUsbPrinterClass, StatusLettersTurnReadsIntoStatusBytes) {
    struct Case {
        LPCWSTR port;
        LPCWSTR settings;
        std::string bytes;
    };
    const Case cases[] = {
        {TEXT("USB001"), TEXT("qtb"), std::string("\x20\x10\0\0\0\0\0\0\0", 9)},
        {TEXT("USB001"), TEXT("QTB"), std::string()},        // upper case: plain reads, nothing waiting
        {TEXT("USB002"), TEXT("q"), std::string("\x24", 1)}, // off line (cover open)
        {TEXT("USB002"), TEXT("b"), std::string("\x28\0\0\0\0\0\0", 7)},
    };
    for (const Case& c : cases) {
        WirelanePort port = WIRELANE(OpenPortW)(c.port, c.settings, kTimeoutMs);
        ASSERT_NE(port, nullptr) << "last error " << GetLastError();
        uint8_t bytes[16];
        uint32_t count = 99;
        EXPECT_EQ(WIRELANE(ReadPort)(port, bytes, sizeof bytes, &count), 1);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), count), c.bytes);
        EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
    }
}

TEST_F(WineUsbPrinterClass, CoverOpenIsReportedAndTheBlockNotStarted) {
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("USB002"), TEXT(""), kTimeoutMs);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();
    ParsedStatusV2 status{};
    ASSERT_EQ(WIRELANE(GetParsedStatusEx)(port, &status, 2), 1);
    EXPECT_EQ(status.offline, 1u);
    EXPECT_EQ(status.coverOpen, 1u);
    EXPECT_EQ(status.receiptPaperEmpty, 0u);
    ParsedStatusV2 block{};
    ASSERT_EQ(WIRELANE(BeginCheckedBlockEx)(port, &block, 2), 1);
    EXPECT_EQ(block.offline, 1u);
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
}

TEST_F(WineUsbPrinterClass, ClosingEndsThePowerWatcher) {
    // A first open and close, so that what Wine starts once is running.
    WirelanePort warm = WIRELANE(OpenPortW)(TEXT("USB001"), TEXT(""), kTimeoutMs);
    ASSERT_NE(warm, nullptr);
    EXPECT_EQ(WIRELANE(ClosePort)(warm), 1);
    const std::set<DWORD> before = threadsOfThisProcess();
    DWORD handles = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &handles));
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("USB001"), TEXT(""), kTimeoutMs);
    ASSERT_NE(port, nullptr);
    std::set<DWORD> started;
    for (DWORD thread : threadsOfThisProcess()) {
        if (!before.count(thread))
            started.insert(thread);
    }
    EXPECT_EQ(started.size(), 1u) << "one power watcher per open port";
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
    // Threads of Wine's own may end meanwhile; none the port started may stay.
    for (DWORD thread : threadsOfThisProcess())
        EXPECT_EQ(started.count(thread), 0u) << "thread " << thread << " outlived the port";
    DWORD handlesAfter = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &handlesAfter));
    EXPECT_LE(handlesAfter, handles);
}

} // namespace

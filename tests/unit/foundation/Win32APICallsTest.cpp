// The wrapper family: each wrapper's own failure rule, the values its
// exception carries, and what passes through on success.
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "Win32TestSupport.h"
#include "foundation/win32api/FileCalls.h"
#include "foundation/win32api/PrinterCalls.h"
#include "foundation/win32api/SynchronizationCalls.h"
#include "foundation/win32api/Win32APIException.h"

#ifndef _WIN32
#include <winsim/testing.h>
#endif

using namespace com::KeloVantrix;
using namespace com::KeloVantrix::win32api;
using namespace foundation_test;

namespace {

// A value no handle table hands out.
const HANDLE kBadHandle = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(0x7FFC));

// The values a wrapper's Win32APIException must carry: the wrapper's API id, the type and value of
// the result the API gave, and the last error.
struct Expected {
    UINT32 apiId;
    UINT32 resultType;
    UINT32 resultValue;
    UINT32 lastError;
};

// Exactly two frames are required, and the second must be the wrapper's own, so a wrapper opens
// one frame below the caller's and adds no other.
void expectFailure(const std::optional<Win32APIException>& e, const Expected& expected, const char* wrapper) {
    ASSERT_TRUE(e) << wrapper << " did not throw";
    EXPECT_EQ(e->getApiId(), expected.apiId) << wrapper;
    EXPECT_EQ(e->getResult().resultType, expected.resultType) << wrapper;
    EXPECT_EQ(e->getResult().resultValue, expected.resultValue) << wrapper;
    EXPECT_EQ(e->getLastError(), expected.lastError) << wrapper;
    const auto frames = frameNames(*e->getStackTrace());
    ASSERT_EQ(frames.size(), 2u) << wrapper;
    EXPECT_EQ(frames[1], std::string("com::KeloVantrix::win32api::") + wrapper);
}

// Thread body that takes the mutex, signals taken, waits for leave, and releases the mutex only if
// releaseBeforeEnd is set. Otherwise the thread ends still owning the mutex, which abandons it.
struct Holder {
    HANDLE mutex;
    HANDLE taken;
    HANDLE leave;
    bool releaseBeforeEnd;
    static DWORD WINAPI run(LPVOID parameter) {
        auto* self = static_cast<Holder*>(parameter);
        WaitForSingleObject(self->mutex, INFINITE);
        SetEvent(self->taken);
        WaitForSingleObject(self->leave, INFINITE);
        if (self->releaseBeforeEnd)
            ReleaseMutex(self->mutex);
        return 0;
    }
};

class Win32APICallsTest : public Win32LeakCheck {};

TEST_F(Win32APICallsTest, WaitsReturnOrThrowByTheirRule) {
    TestRoot root;
    // The TRUE makes a manual-reset event, which starts unsignalled, as the zero-time wait below
    // shows by timing out.
    HANDLE event = Win32API_CreateEvent(root, nullptr, TRUE);
    ASSERT_NE(event, nullptr);
    // The plain wait returns a time-out as a value, while the strict wait below throws on the same
    // result.
    EXPECT_EQ(Win32API_WaitForSingleObject(root, event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Cleared first, so the ERROR_TIMEOUT that the strict wait's exception carries cannot be left
    // over from an earlier call.
    SetLastError(0);
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_WaitForSingleObjectStrict(root, event, 0); }),
                  {0, ResultType_UINT32, WAIT_TIMEOUT, ERROR_TIMEOUT}, "Win32API_WaitForSingleObjectStrict");
    // A bad handle makes both waits throw with WAIT_FAILED and ERROR_INVALID_HANDLE.
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_WaitForSingleObject(root, kBadHandle, 0); }),
                  {0, ResultType_UINT32, WAIT_FAILED, ERROR_INVALID_HANDLE}, "Win32API_WaitForSingleObject");
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_WaitForSingleObjectStrict(root, kBadHandle, 0); }),
                  {0, ResultType_UINT32, WAIT_FAILED, ERROR_INVALID_HANDLE}, "Win32API_WaitForSingleObjectStrict");

    EXPECT_TRUE(Win32API_SetEvent(root, event));
    Win32API_WaitForSingleObjectStrict(root, event, 0);
    EXPECT_EQ(root.getTrace().depth, 1u) << "no frame left open on success";
    // A manual-reset event stays signalled after the strict wait, so only ResetEvent clears it,
    // which the raw wait then confirms.
    EXPECT_TRUE(Win32API_ResetEvent(root, event));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST_F(Win32APICallsTest, TheMultipleWaitGivesTheIndexOfTheSignalledHandle) {
    TestRoot root;
    HANDLE events[2] = {Win32API_CreateEvent(root, nullptr, TRUE), Win32API_CreateEvent(root, nullptr, FALSE)};
    SetEvent(events[1]);
    // Only events[1] is signalled, so index 1 is returned, and because that event is automatic the
    // wait also resets it.
    EXPECT_EQ(Win32API_WaitForMultipleObjectsStrict(root, events), 1u);
    EXPECT_EQ(WaitForSingleObject(events[1], 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the automatic event was taken";
    SetEvent(events[0]);
    SetEvent(events[1]);
    // With both signalled, the lowest index, 0, is returned.
    EXPECT_EQ(Win32API_WaitForMultipleObjectsStrict(root, events), 0u);
    HANDLE bad[2] = {events[0], kBadHandle};
    // The multiple wait carries id 1, where the single wait carries 0.
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_WaitForMultipleObjectsStrict(root, bad); }),
                  {1, ResultType_UINT32, WAIT_FAILED, ERROR_INVALID_HANDLE}, "Win32API_WaitForMultipleObjectsStrict");
    CloseHandle(events[0]);
    CloseHandle(events[1]);
}

TEST_F(Win32APICallsTest, AStrictWaitOnAnAbandonedMutexThrowsWithResult128) {
    TestRoot root;
    HANDLE mutex = Win32API_CreateMutex(root);
    // taken starts unsignalled. leave starts signalled, so the holder does not block after taking
    // the mutex. releaseBeforeEnd false makes it exit while still owning the mutex.
    Holder holder{mutex, CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, TRUE, nullptr),
                  false};
    HANDLE thread = CreateThread(nullptr, 0, Holder::run, &holder, 0, nullptr);
    // Waiting for the thread to end makes sure the mutex is abandoned before the strict wait.
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    SetLastError(ERROR_NOT_READY);
    // Result value and type are pinned, but the expected last error is taken from the exception
    // itself, so only its difference from ERROR_TIMEOUT is tested.
    const auto e = thrownBy<Win32APIException>([&] { Win32API_WaitForSingleObjectStrict(root, mutex, 0); });
    expectFailure(e, {0, ResultType_UINT32, WAIT_ABANDONED, e ? e->getLastError() : 0},
                  "Win32API_WaitForSingleObjectStrict");
    EXPECT_NE(e->getLastError(), static_cast<UINT32>(ERROR_TIMEOUT)) << "only a time-out reads as 1460";
    // The failed strict wait still took the mutex.
    EXPECT_TRUE(Win32API_ReleaseMutex(root, mutex));
    // A second release has no ownership left to give up, so it throws with ERROR_NOT_OWNER and id
    // 9.
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_ReleaseMutex(root, mutex); }),
                  {9, ResultType_bool, 0, ERROR_NOT_OWNER}, "Win32API_ReleaseMutex");
    for (HANDLE h : {thread, holder.taken, holder.leave, mutex})
        CloseHandle(h);
}

// The event calls report a bool false result. ResumeThread reports 0xFFFFFFFF as a UINT32, the
// value it returns on failure.
TEST_F(Win32APICallsTest, EventCallsOnABadHandleCarryTheirIds) {
    TestRoot root;
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_SetEvent(root, kBadHandle); }),
                  {4, ResultType_bool, 0, ERROR_INVALID_HANDLE}, "Win32API_SetEvent");
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_ResetEvent(root, kBadHandle); }),
                  {6, ResultType_bool, 0, ERROR_INVALID_HANDLE}, "Win32API_ResetEvent");
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_PulseEvent(root, kBadHandle); }),
                  {5, ResultType_bool, 0, ERROR_INVALID_HANDLE}, "Win32API_PulseEvent");
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_ResumeThread(root, kBadHandle); }),
                  {12, ResultType_UINT32, 0xFFFFFFFF, ERROR_INVALID_HANDLE}, "Win32API_ResumeThread");
}

// Thread body that signals ran and exits with code 5; the test checks both.
struct Started {
    HANDLE ran;
    static unsigned WINAPI run(void* parameter) {
        SetEvent(static_cast<Started*>(parameter)->ran);
        return 5;
    }
};

TEST_F(Win32APICallsTest, BeginThreadExStartsTheThreadAtOnceAndGivesItsId) {
    TestRoot root;
    Started started{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    unsigned id = 0;
    // The thread is not created suspended: waiting on the returned handle sees it end without any
    // resume.
    const uintptr_t thread = Win32API_BeginThreadEx(root, &Started::run, &started, &id);
    ASSERT_NE(thread, 0u);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    HANDLE handle = reinterpret_cast<HANDLE>(thread);
    ASSERT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(handle, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(WaitForSingleObject(started.ran, 0), WAIT_OBJECT_0);
    // ResumeThread returns the previous suspend count, which is 0 here because the thread was
    // never suspended.
    EXPECT_EQ(Win32API_ResumeThread(root, handle), 0u) << "a running thread had no suspend count";
    CloseHandle(handle);
    CloseHandle(started.ran);
}

TEST_F(Win32APICallsTest, FileCallsThrowUnlessATransferIsPending) {
    TestRoot root;
    // A failed CreateFile is reported with result type HANDLE and INVALID_HANDLE_VALUE cut to 32
    // bits.
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_CreateFile(root, TEXT("\\\\.\\NoSuchDevice7")); }),
                  {49, ResultType_HANDLE, 0xFFFFFFFF, ERROR_FILE_NOT_FOUND}, "Win32API_CreateFile");
    BYTE buffer[4] = {};
    DWORD count = 0;
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_ReadFile(root, kBadHandle, buffer, 4, &count, nullptr); }),
                  {51, ResultType_bool, 0, ERROR_INVALID_HANDLE}, "Win32API_ReadFile");
    expectFailure(
        thrownBy<Win32APIException>([&] { Win32API_WriteFile(root, kBadHandle, buffer, 4, &count, nullptr); }),
        {50, ResultType_bool, 0, ERROR_INVALID_HANDLE}, "Win32API_WriteFile");
    // An OVERLAPPED alone does not excuse a failure that is not a pending transfer.
    OVERLAPPED overlapped{};
    expectFailure(
        thrownBy<Win32APIException>([&] { Win32API_ReadFile(root, kBadHandle, buffer, 4, &count, &overlapped); }),
        {51, ResultType_bool, 0, ERROR_INVALID_HANDLE}, "Win32API_ReadFile");
    expectFailure(
        thrownBy<Win32APIException>([&] { Win32API_WriteFile(root, kBadHandle, buffer, 4, &count, &overlapped); }),
        {50, ResultType_bool, 0, ERROR_INVALID_HANDLE}, "Win32API_WriteFile");
    // Runs once without and once with an OVERLAPPED; either way an invalid handle throws.
    for (LPOVERLAPPED with : {static_cast<LPOVERLAPPED>(nullptr), &overlapped})
        expectFailure(thrownBy<Win32APIException>([&] {
                          Win32API_DeviceIOControl(root, kBadHandle, 0x160004, nullptr, 0, buffer, 1, &count, with);
                      }),
                      {54, ResultType_bool, 0, ERROR_INVALID_HANDLE}, "Win32API_DeviceIOControl");
    // Nothing was started on the handle: there is no result to collect.
    const auto noResult = thrownBy<Win32APIException>(
        [&] { Win32API_GetOverlappedResult(root, kBadHandle, &overlapped, &count, FALSE); });
    // Only the id, the result type and the fact that some last error was set are checked; the
    // exact code is left open.
    ASSERT_TRUE(noResult);
    EXPECT_EQ(noResult->getApiId(), 52u);
    EXPECT_EQ(noResult->getResult().resultType, static_cast<UINT32>(ResultType_bool));
    EXPECT_NE(noResult->getLastError(), 0u);
}

TEST_F(Win32APICallsTest, PrinterCallsThrowWithTheSpoolerError) {
    TestRoot root;
    HANDLE printer = nullptr;
    WCHAR name[] = TEXT("No Such Queue 7");
    // An unknown queue name fails OpenPrinter with id 13, while the size query (24) and the read
    // (23) fail on the bad handle.
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_OpenPrinter(root, name, &printer, nullptr); }),
                  {13, ResultType_bool, 0, 1801 /* ERROR_INVALID_PRINTER_NAME */}, "Win32API_OpenPrinter");
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_GetPrinterInfoSize(root, kBadHandle, 5); }),
                  {24, ResultType_bool, 0, ERROR_INVALID_HANDLE}, "Win32API_GetPrinterInfoSize");
    BYTE buffer[64];
    DWORD needed = 0;
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_GetPrinter(root, kBadHandle, 5, buffer, 64, &needed); }),
                  {23, ResultType_bool, 0, ERROR_INVALID_HANDLE}, "Win32API_GetPrinter");
}

#ifndef _WIN32
TEST_F(Win32APICallsTest, ASizeQueryGivesTheBytesTheLevelNeeds) {
    TestRoot root;
    // Built only off Windows: a simulated print queue with port USB007 is added, opened, and then
    // read at level 5.
    winsim::testing::addPrintQueue(u"Wrapper Queue", u"USB007");
    WCHAR name[] = TEXT("Wrapper Queue");
    HANDLE printer = nullptr;
    ASSERT_TRUE(Win32API_OpenPrinter(root, name, &printer, nullptr));
    const DWORD needed = Win32API_GetPrinterInfoSize(root, printer, 5);
    // The size is larger than PRINTER_INFO_5W alone because the strings it points to, such as the
    // port name, are returned in the same buffer.
    EXPECT_GT(needed, static_cast<DWORD>(sizeof(PRINTER_INFO_5W)));
    std::vector<BYTE> buffer(needed);
    DWORD reported = 0;
    ASSERT_TRUE(Win32API_GetPrinter(root, printer, 5, buffer.data(), needed, &reported));
    const auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
    EXPECT_EQ(narrow(info->pPortName), "USB007");
    // A level the spooler refuses is a failure of the size query, not a size.
    expectFailure(thrownBy<Win32APIException>([&] { Win32API_GetPrinterInfoSize(root, printer, 77); }),
                  {24, ResultType_bool, 0, ERROR_INVALID_LEVEL}, "Win32API_GetPrinterInfoSize");
    ClosePrinter(printer);
    winsim::testing::resetMachine();
}
#endif

} // namespace

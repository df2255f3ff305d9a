// A transfer that is still pending on an overlapped handle is no failure.
// winsim has no overlapped handles, so this runs on Windows (Wine) only, over
// a named pipe.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Win32TestSupport.h"
#include "foundation/win32api/FileCalls.h"
#include "foundation/win32api/Win32APIException.h"

using namespace com::KeloVantrix;
using namespace com::KeloVantrix::win32api;
using namespace foundation_test;

namespace {

TEST(FileCallsPendingTest, AReadStillPendingReturnsNormallyAndCompletesLater) {
    TestRoot root;
    WCHAR name[64];
    wsprintfW(name, TEXT("\\\\.\\pipe\\wirelane.foundation.%u"), static_cast<unsigned>(GetCurrentProcessId()));
    HANDLE server = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                     512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
    HANDLE client = Win32API_CreateFile(root, name);

    BYTE received[4] = {};
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Nothing was written yet: the read is pending, which is no failure.
    EXPECT_FALSE(Win32API_ReadFile(root, client, received, sizeof received, nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Its result, asked for without waiting, is not there yet: that throws.
    DWORD early = 0;
    const auto unfinished =
        thrownBy<Win32APIException>([&] { Win32API_GetOverlappedResult(root, client, &overlapped, &early, FALSE); });
    ASSERT_TRUE(unfinished);
    EXPECT_EQ(unfinished->getApiId(), 52u);
    EXPECT_EQ(unfinished->getLastError(), static_cast<UINT32>(ERROR_IO_INCOMPLETE));

    const BYTE sent[4] = {0x10, 0x04, 0x01, 0x17};
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(server, sent, sizeof sent, &written, nullptr) || GetLastError() == ERROR_IO_PENDING);
    ASSERT_EQ(WaitForSingleObject(overlapped.hEvent, 10000), WAIT_OBJECT_0);
    DWORD count = 0;
    ASSERT_TRUE(Win32API_GetOverlappedResult(root, client, &overlapped, &count, FALSE));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(0, memcmp(received, sent, sizeof sent));

    // A write that completes at once returns normally too.
    OVERLAPPED writing{};
    writing.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const BOOL done = Win32API_WriteFile(root, client, sent, sizeof sent, nullptr, &writing);
    EXPECT_TRUE(done || GetLastError() == ERROR_IO_PENDING);
    EXPECT_EQ(WaitForSingleObject(writing.hEvent, 10000), WAIT_OBJECT_0);

    // Once the other end is gone the same read fails for real and throws.
    CloseHandle(server);
    ResetEvent(overlapped.hEvent);
    const auto e = thrownBy<Win32APIException>(
        [&] { Win32API_ReadFile(root, client, received, sizeof received, nullptr, &overlapped); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getApiId(), 51u);
    EXPECT_NE(e->getLastError(), static_cast<UINT32>(ERROR_IO_PENDING));
    CloseHandle(writing.hEvent);
    CloseHandle(overlapped.hEvent);
    CloseHandle(client);
}

} // namespace

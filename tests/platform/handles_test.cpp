/*
 * Checks handle rules the other tests rely on: a handle closes only once, waits on a closed handle
 * fail with ERROR_INVALID_HANDLE, and the last error belongs to each thread.
 */
#include "conformance.h"

TEST(Handles, CloseHandleOnceOnly) {
    HANDLE event = CALL(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(CALL(CloseHandle(event)));
    // The second close of the same handle fails and sets ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CALL(CloseHandle(event)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Handles, LastErrorBelongsToTheThread) {
    SetLastError(1234);
    struct Other {
        static DWORD WINAPI run(LPVOID) {
            SetLastError(5678);
            return GetLastError();
        }
    };
    HANDLE thread = CreateThread(nullptr, 0, Other::run, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 5678u);
    // The other thread's SetLastError(5678) left this thread's 1234 untouched.
    EXPECT_EQ(GetLastError(), 1234u);
    CloseHandle(thread);
}

TEST(Handles, WaitOnAClosedHandleFails) {
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(event);
    EXPECT_EQ(CALL(WaitForSingleObject(event, 0)), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

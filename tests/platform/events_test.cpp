/*
 * Checks manual- and automatic-reset events under waits with a zero timeout, which test the state
 * without blocking, and that SetEvent on a null handle fails with ERROR_INVALID_HANDLE.
 */
#include "conformance.h"

TEST(Events, ManualResetStaysSignalledUntilReset) {
    HANDLE event = CALL(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_NE(event, nullptr);
    // A zero timeout tests the state without blocking: the event was created not signalled.
    EXPECT_EQ(CALL(WaitForSingleObject(event, 0)), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(CALL(SetEvent(event)));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CALL(ResetEvent(event)));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(Events, AutomaticResetReleasesOneWait) {
    // Automatic reset, created signalled: the first wait takes the signal and the next one times
    // out.
    HANDLE event = CALL(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(event);
    SetEvent(event); // setting twice still releases one wait
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(Events, SetOnAnInvalidHandleFails) {
    EXPECT_FALSE(CALL(SetEvent(nullptr)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

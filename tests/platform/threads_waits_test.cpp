/*
 * Tests thread creation and exit codes, waits on one or several events in any-of and all-of modes,
 * the zero-count error, tick count movement, and the termination of a thread blocked in a wait.
 * Small helper structs on the test's stack reach the worker threads through the creation
 * parameter. Each test that starts a thread waits for that thread before returning.
 */
#include "conformance.h"

namespace {

// Sets its event after sleeping delayMs, then exits with 42, which the first test reads back as
// the exit code.
struct Signaller {
    HANDLE event;
    DWORD delayMs;
    static DWORD WINAPI run(LPVOID parameter) {
        auto* self = static_cast<Signaller*>(parameter);
        Sleep(self->delayMs);
        SetEvent(self->event);
        return 42;
    }
};

} // namespace

TEST(Threads, HandleSignalsWhenTheThreadEndsWithItsCode) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Signaller signaller{event, 20};
    DWORD id = 0;
    HANDLE thread = CALL(CreateThread(nullptr, 0, Signaller::run, &signaller, 0, &id));
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    // The thread handle signals only when the thread has ended, and by then the event is set, so
    // the zero-timeout check below must succeed.
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(event);
}

TEST(Waits, AnyOfSeveralReportsTheFirstSignalledIndex) {
    // Index 0 and index 1 are manual-reset events, index 2 is auto-reset, and all three start
    // unsignalled.
    HANDLE events[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                        CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    EXPECT_EQ(CALL(WaitForMultipleObjects(3, events, FALSE, 0)), static_cast<DWORD>(WAIT_TIMEOUT));
    Signaller later{events[2], 30};
    HANDLE thread = CreateThread(nullptr, 0, Signaller::run, &later, 0, nullptr);
    // Only event 2 is set, by the worker after 30 ms, so the wait reports WAIT_OBJECT_0 + 2 and,
    // because it is auto-reset, clears it.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 10000), WAIT_OBJECT_0 + 2);
    SetEvent(events[1]);
    SetEvent(events[2]);
    // Events 1 and 2 are now both set.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1); // lowest index wins
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    for (HANDLE event : events)
        CloseHandle(event);
}

TEST(Waits, AllOfSeveralTakesNothingUntilAllAreSignalled) {
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE both[2] = {automatic, manual};
    // The wait for all fails while the manual event is unset, and in failing it must not use up
    // the auto-reset event.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0); // the failed wait left it set
    SetEvent(automatic);
    SetEvent(manual);
    // With both set the wait succeeds, resets the auto-reset event and leaves the manual one set.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT)); // reset by the wait
    CloseHandle(automatic);
    CloseHandle(manual);
}

TEST(Waits, ZeroObjectsIsAnInvalidParameter) {
    HANDLE none[1] = {nullptr};
    // A count of zero fails with WAIT_FAILED even though the array itself is valid.
    EXPECT_EQ(CALL(WaitForMultipleObjects(0, none, FALSE, 0)), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Time, SleepAdvancesTheTickCount) {
    const DWORD start = GetTickCount();
    Sleep(50);
    EXPECT_NE(GetTickCount(), start); // the counter moves on; its resolution is coarse
}

namespace {

// Waits forever on an event that nothing sets before termination; wentOn records whether the code
// after the wait ever ran.
struct Blocked {
    HANDLE never;
    volatile bool wentOn = false;
    static DWORD WINAPI run(LPVOID parameter) {
        auto* self = static_cast<Blocked*>(parameter);
        WaitForSingleObject(self->never, INFINITE);
        self->wentOn = true;
        return 0;
    }
};

} // namespace

// winsim ends such a thread by unwinding it out of its wait (see CALLS.md).
TEST(Threads, ATerminatedThreadEndsWithTheGivenCodeAndGoesNoFurther) {
    Blocked blocked{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, Blocked::run, &blocked, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The worker is still blocked, so its handle is not yet signalled.
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(CALL(TerminateThread(thread, 7)));
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    // A thread that still ran would be released by this event; wentOn staying false shows the
    // thread never continued past its wait.
    SetEvent(blocked.never);
    EXPECT_FALSE(blocked.wentOn);
    // An arbitrary handle value is rejected with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CALL(TerminateThread(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(0x7FFC)), 1)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(thread);
    CloseHandle(blocked.never);
}

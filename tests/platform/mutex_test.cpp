/*
 * Tests mutex ownership through each handle: recursive taking by one thread, refused releases from
 * other threads, abandonment when a holder ends, and how named mutexes are created, shared and
 * dropped. runOnThread runs a short routine on a new thread and hands back its exit code, so each
 * routine reports its wait result or error code as that code. The tests in each case check that
 * result against the main thread's own hold on the same object.
 */
#include "conformance.h"

namespace {

// Returns 0xFFFFFFFF if the thread cannot be created or has not ended within 10 seconds, so a hung
// wait fails the test instead of blocking it.
DWORD runOnThread(LPTHREAD_START_ROUTINE routine, LPVOID parameter) {
    HANDLE thread = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
    if (thread == nullptr)
        return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0)
        GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

DWORD WINAPI waitZero(LPVOID mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }

// kJunkError is set first, so the code returned on failure is the one ReleaseMutex itself set and
// not a value left over from earlier.
DWORD WINAPI releaseFromOtherThread(LPVOID mutex) {
    SetLastError(kJunkError);
    return ReleaseMutex(static_cast<HANDLE>(mutex)) ? 0 : GetLastError();
}

// The same wait as waitZero; the thread ends without releasing whatever it took, which leaves the
// mutex abandoned.
DWORD WINAPI takeAndEnd(LPVOID mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }

} // namespace

TEST(Mutex, RecursiveOwnershipAndReleaseByOwnerOnly) {
    HANDLE mutex = CALL(CreateMutexW(nullptr, FALSE, nullptr));
    ASSERT_NE(mutex, nullptr);
    // The main thread owns the mutex once here and twice after the next wait, so it takes two
    // releases to free it.
    EXPECT_EQ(CALL(WaitForSingleObject(mutex, 0)), WAIT_OBJECT_0);
    EXPECT_EQ(CALL(WaitForSingleObject(mutex, 0)), WAIT_OBJECT_0); // the owner passes again
    EXPECT_EQ(runOnThread(waitZero, mutex), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(runOnThread(releaseFromOtherThread, mutex), static_cast<DWORD>(ERROR_NOT_OWNER));
    // The count goes from two to one; another thread still cannot take it.
    EXPECT_TRUE(CALL(ReleaseMutex(mutex)));
    EXPECT_EQ(runOnThread(waitZero, mutex), static_cast<DWORD>(WAIT_TIMEOUT)); // still held once
    EXPECT_TRUE(CALL(ReleaseMutex(mutex)));
    // The count is zero now, so a third release by the former owner fails like a stranger's.
    EXPECT_FALSE(CALL(ReleaseMutex(mutex)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    // Free now: a thread takes it and ends holding it, which abandons it.
    EXPECT_EQ(runOnThread(takeAndEnd, mutex), static_cast<DWORD>(WAIT_OBJECT_0));
    // The abandoned wait still gives ownership: the main thread holds it once here and twice after
    // the next wait, hence the two releases that follow.
    EXPECT_EQ(CALL(WaitForSingleObject(mutex, 1000)), WAIT_ABANDONED);
    EXPECT_EQ(CALL(WaitForSingleObject(mutex, 0)), WAIT_OBJECT_0); // abandonment is reported once
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(Mutex, InitialOwnerAndTimeOut) {
    HANDLE mutex = CALL(CreateMutexW(nullptr, TRUE, nullptr));
    ASSERT_NE(mutex, nullptr);
    // Created with initial ownership, so the main thread holds it from the start without waiting.
    EXPECT_EQ(runOnThread(waitZero, mutex), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(runOnThread(waitZero, mutex), static_cast<DWORD>(WAIT_OBJECT_0)); // and that thread abandons it
    CloseHandle(mutex);
}

TEST(Mutex, NamedMutexesAndTheirNameSpaces) {
    const std::u16string local = u"Local\\" + uniqueName("wirelane.conformance.named");
    const std::u16string global = u"Global\\" + uniqueName("wirelane.conformance.named");
    HANDLE first = CALL(CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(local.c_str())));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Opens the same object as first; both handles must be closed before the name disappears.
    HANDLE second = CALL(CreateMutexW(nullptr, TRUE, reinterpret_cast<LPCWSTR>(local.c_str())));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The existing mutex was opened, not taken: initial ownership is ignored.
    EXPECT_EQ(runOnThread(waitZero, first), static_cast<DWORD>(WAIT_OBJECT_0));

    HANDLE other =
        CALL(CreateMutexExW(nullptr, reinterpret_cast<LPCWSTR>(global.c_str()), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)); // Global\ is a name space of its own
    // Abandoned by that thread; through the other handle of the same object.
    EXPECT_EQ(CALL(WaitForSingleObject(second, 1000)), WAIT_ABANDONED);
    // The main thread took ownership through second; releasing through first works only because
    // both handles name one object.
    EXPECT_TRUE(ReleaseMutex(first)); // one object behind both handles
    CloseHandle(first);
    CloseHandle(second);
    // With every handle closed the name is gone.
    HANDLE again = CALL(OpenMutexW(SYNCHRONIZE, FALSE, reinterpret_cast<LPCWSTR>(local.c_str())));
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    CloseHandle(other);
}

TEST(Mutex, NamesLongerThanTheLimitFail) {
    KNOWN_WINE_DIFFERENCE("Wine accepts object names beyond 260 characters");
    // 6 prefix characters plus 300 gives a 306-character name.
    const std::u16string tooLong = u"Local\\" + std::u16string(300, u'x');
    EXPECT_EQ(CALL(CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(tooLong.c_str()))), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

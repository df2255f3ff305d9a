#include "port/port_holder.h"
#include "port/port_lock.h"

#include "scripted_transport.h"

#include <gtest/gtest.h>

#include <string>

// Entered from main when the program runs as the second process of a test:
// tries the lock once and exits with 0 or the failure code.
int tryPortLockInChild(const char* name, DWORD timeoutMs);

int tryPortLockInChild(const char* name, DWORD timeoutMs) {
    const std::u16string wideName = wide(name);
    HANDLE lock = nullptr;
    DWORD failure = 0;
    if (acquirePortLock(reinterpret_cast<LPCWSTR>(wideName.c_str()), &lock, timeoutMs, &failure)) {
        releasePortLock(lock);
        return 0;
    }
    return failure == 0 ? 1 : static_cast<int>(failure);
}

namespace {

LPCWSTR lp(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// Runs this program again to try the lock from a second process; returns its
// exit code.
DWORD lockFromAnotherProcess(const char* name, DWORD timeoutMs) {
    WCHAR self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
        return 0xFFFFFFFF;
    std::u16string line = u"\"" + std::u16string(reinterpret_cast<const char16_t*>(self)) + u"\" --try-port-lock " +
                          wide(name) + u" " + wide(std::to_string(timeoutMs).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(&line[0]), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(process.hProcess, 300000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// One child process only: under Wine each process start is costly.
TEST(PortLock, SecondProcessWaitsItsTimeOutThenFailsWith183) {
    HANDLE lock = nullptr;
    DWORD failure = 0;
    ASSERT_EQ(acquirePortLock(lp(u"com31"), &lock, 0, &failure), 1);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lockFromAnotherProcess("COM31", 200), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The holder's record names this process still: the failed open changed nothing.
    PortHolder holder;
    ASSERT_TRUE(readPortHolder(lp(u"Com31"), holder));
    EXPECT_EQ(holder.processId, GetCurrentProcessId());
    EXPECT_EQ(holder.threadId, GetCurrentThreadId());
    EXPECT_FALSE(holder.stale);
    releasePortLock(lock);
    EXPECT_EQ(lock, nullptr);
    EXPECT_FALSE(readPortHolder(lp(u"COM31"), holder));
}

TEST(PortLock, TheRecordNamesTheHolderUntilItsLastHoldGoes) {
    HANDLE first = nullptr, second = nullptr;
    DWORD failure = 0;
    PortHolder holder;
    EXPECT_FALSE(readPortHolder(lp(u"COM32"), holder));
    ASSERT_EQ(acquirePortLock(lp(u"com32"), &first, 0, &failure), 1);
    ASSERT_TRUE(readPortHolder(lp(u"COM32"), holder));
    EXPECT_EQ(holder.processId, GetCurrentProcessId());
    WCHAR self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(lstrcmpW(holder.program, self), 0);
    EXPECT_NE(holder.since.wYear, 0);
    // The same thread opens its port again, then closes one of the two.
    ASSERT_EQ(acquirePortLock(lp(u"COM32"), &second, 0, &failure), 1);
    releasePortLock(second);
    EXPECT_TRUE(readPortHolder(lp(u"COM32"), holder));
    releasePortLock(first);
    EXPECT_FALSE(readPortHolder(lp(u"COM32"), holder));
}

TEST(PortLock, NamesThatDoNotFitAreRefused) {
    HANDLE lock = reinterpret_cast<HANDLE>(1);
    DWORD failure = 0;
    // "Global\KeloVantrix.Wirelane.dll." is 32 characters: 228 more still fit.
    EXPECT_EQ(acquirePortLock(lp(std::u16string(228, u'A')), &lock, 0, &failure), 1);
    releasePortLock(lock);
    lock = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(acquirePortLock(lp(std::u16string(229, u'A')), &lock, 0, &failure), 0);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(failure, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST(PortLock, UpperCasesAsciiLettersOnly) {
    HANDLE first = nullptr, second = nullptr;
    DWORD failure = 0;
    ASSERT_EQ(acquirePortLock(lp(u"tcp:host-\u00e9"), &first, 0, &failure), 1);
    // The same name upper-cased in ASCII meets the same mutex, which this
    // thread already owns; the non-ASCII letter keeps its case.
    ASSERT_EQ(acquirePortLock(lp(u"TCP:HOST-\u00e9"), &second, 0, &failure), 1);
    releasePortLock(second);
    HANDLE other = nullptr;
    ASSERT_EQ(acquirePortLock(lp(u"TCP:HOST-X"), &other, 0, &failure), 1); // a different port
    releasePortLock(other);
    releasePortLock(first);
}

} // namespace

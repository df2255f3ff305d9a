#include "port_lock.h"

#include "ascii_case.h"
#include "port_names.h"
#include "sync_only_security.h"

#include <process.h>

#include <cstdlib>

namespace {

constexpr int kNameBufferLength = 261;     // 260 characters and the terminator
constexpr int kLockNameBufferLength = 262; // the whole name's buffer
constexpr int kObjectNameLimit = 260;      // longest kernel object name

} // namespace

int acquirePortLock(LPCWSTR lockNamePart, HANDLE* lock, DWORD timeoutMs, DWORD* failureCode) {
    *lock = nullptr;
    // A name that does not fit is refused before any mutex is made; cutting it
    // short could make two ports share one lock.
    const int partLength = lstrlenW(lockNamePart);
    const int prefixLength = lstrlenW(kPortLockNamePrefix);
    if (partLength >= kNameBufferLength || prefixLength + partLength > kObjectNameLimit) {
        *failureCode = ERROR_FILENAME_EXCED_RANGE;
        return 0;
    }
    WCHAR upperPart[kNameBufferLength] = {};
    for (int i = 0; i < partLength; ++i)
        upperPart[i] = asciiUpper(lockNamePart[i]);
    WCHAR lockName[kLockNameBufferLength] = {};
    wsprintfW(lockName, TEXT("%s%s"), kPortLockNamePrefix, upperPart);

    SyncOnlySecurity security;
    if (!security.valid())
        return 0;
    SetLastError(ERROR_SUCCESS);
    // Opening with exactly the access the descriptor grants lets every other
    // opener meet the same mutex; asking for all access would be refused.
    HANDLE mutex = CreateMutexExW(security.attributes(), lockName, 0, kSyncOnlyMutexAccess);
    if (mutex == nullptr) {
        *failureCode = GetLastError();
        return 0;
    }
    if (WaitForSingleObject(mutex, timeoutMs) == WAIT_OBJECT_0) {
        *lock = mutex;
        return 1;
    }
    // Time-out, abandoned or failed wait: an abandoned mutex is now ours, so it
    // is given back and this one open fails; the next one finds it free.
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    *failureCode = ERROR_ALREADY_EXISTS;
    return 0;
}

void releasePortLock(HANDLE& lock) {
    if (lock == nullptr)
        return;
    ReleaseMutex(lock);
    CloseHandle(lock);
    lock = nullptr;
}

struct KeptPortLock {
    LPCWSTR lockNamePart; // read by the keeper until `decided` is set
    DWORD timeoutMs;
    int acquired;
    DWORD failureCode;
    DWORD lastError;
    HANDLE decided;  // set once the keeper knows whether it holds the lock
    HANDLE giveBack; // set to make the keeper release the lock and end
    HANDLE keeper;   // the thread that owns the mutex
};

namespace {

unsigned WINAPI keepPortLock(void* argument) {
    auto* kept = static_cast<KeptPortLock*>(argument);
    HANDLE mutex = nullptr;
    kept->acquired = acquirePortLock(kept->lockNamePart, &mutex, kept->timeoutMs, &kept->failureCode);
    kept->lastError = GetLastError();
    const HANDLE giveBack = kept->giveBack;
    SetEvent(kept->decided);
    if (mutex == nullptr)
        return 0;
    WaitForSingleObject(giveBack, INFINITE);
    releasePortLock(mutex);
    return 0;
}

void freeKeptPortLock(KeptPortLock* kept) {
    if (kept->keeper != nullptr)
        CloseHandle(kept->keeper);
    if (kept->giveBack != nullptr)
        CloseHandle(kept->giveBack);
    if (kept->decided != nullptr)
        CloseHandle(kept->decided);
    std::free(kept);
}

} // namespace

int acquireKeptPortLock(LPCWSTR lockNamePart, KeptPortLock** lock, DWORD timeoutMs, DWORD* failureCode) {
    *lock = nullptr;
    auto* kept = static_cast<KeptPortLock*>(std::calloc(1, sizeof(KeptPortLock)));
    if (kept == nullptr) {
        *failureCode = ERROR_NOT_ENOUGH_MEMORY;
        return 0;
    }
    kept->lockNamePart = lockNamePart;
    kept->timeoutMs = timeoutMs;
    kept->decided = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    kept->giveBack = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (kept->decided != nullptr && kept->giveBack != nullptr)
        kept->keeper = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, keepPortLock, kept, 0, nullptr));
    if (kept->keeper == nullptr) {
        *failureCode = GetLastError();
        freeKeptPortLock(kept);
        return 0;
    }
    WaitForSingleObject(kept->decided, INFINITE);
    if (!kept->acquired) {
        WaitForSingleObject(kept->keeper, INFINITE);
        *failureCode = kept->failureCode;
        const DWORD error = kept->lastError;
        freeKeptPortLock(kept);
        SetLastError(error);
        return 0;
    }
    *lock = kept;
    return 1;
}

void releaseKeptPortLock(KeptPortLock*& lock) {
    if (lock == nullptr)
        return;
    const DWORD error = GetLastError();
    SetEvent(lock->giveBack);
    WaitForSingleObject(lock->keeper, INFINITE);
    freeKeptPortLock(lock);
    lock = nullptr;
    SetLastError(error);
}

#include "port_lock.h"

#include "ascii_case.h"
#include "port_names.h"
#include "sync_only_security.h"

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

#include "port_lock.h"

#include "ascii_case.h"
#include "port_holder.h"
#include "port_names.h"
#include "sync_only_security.h"

#include <process.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr int kNameBufferLength = 261;     // 260 characters and the terminator
constexpr int kLockNameBufferLength = 262; // the whole name's buffer
constexpr int kObjectNameLimit = 260;      // longest kernel object name

// The holder record of a lock this process holds, and the upper-cased lock
// name part: a thread that opens its own port again holds it twice.
struct HeldRecord {
    PortHolderRecord* record;
    std::basic_string<WCHAR> lockNamePart;
};

// The holder records of the locks this process holds, by the lock's mutex.
std::mutex& heldRecordsLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<HANDLE, HeldRecord>& heldRecords() {
    static auto* records = new std::map<HANDLE, HeldRecord>;
    return *records;
}

// Names this process as the lock's holder. The record only informs: when it
// cannot be had, the open goes on without one.
void keepHolderRecord(HANDLE lock, PortHolderRecord* record, LPCWSTR lockNamePart) {
    if (record == nullptr)
        return;
    record->claim();
    try {
        std::lock_guard<std::mutex> guard(heldRecordsLock());
        heldRecords()[lock] = HeldRecord{record, lockNamePart};
        return;
    } catch (...) {
    }
    delete record;
}

// Closes the record of a lock about to be given back; it names nobody once
// the last hold of this process on the port goes.
void dropHolderRecord(HANDLE lock) {
    PortHolderRecord* record = nullptr;
    bool stillHeld = false;
    {
        std::lock_guard<std::mutex> guard(heldRecordsLock());
        auto found = heldRecords().find(lock);
        if (found == heldRecords().end())
            return;
        record = found->second.record;
        for (const auto& other : heldRecords())
            stillHeld = stillHeld || (other.first != lock && other.second.lockNamePart == found->second.lockNamePart);
        heldRecords().erase(found);
    }
    if (!stillHeld)
        record->clear();
    delete record;
}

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
    // Open while the lock is awaited, so a holder that dies leaves its record
    // to the openers still waiting; it names the holder once the lock is had.
    auto* record = new (std::nothrow) PortHolderRecord;
    if (record != nullptr && !record->open(upperPart, true)) {
        delete record;
        record = nullptr;
    }
    if (WaitForSingleObject(mutex, timeoutMs) == WAIT_OBJECT_0) {
        keepHolderRecord(mutex, record, upperPart);
        *lock = mutex;
        return 1;
    }
    delete record;
    // Time-out, abandoned or failed wait: an abandoned mutex is now ours, so it
    // is given back and this one open fails; the next one finds it free. The
    // record of a holder that died is left for the next reader to name.
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    *failureCode = ERROR_ALREADY_EXISTS;
    return 0;
}

void releasePortLock(HANDLE& lock) {
    if (lock == nullptr)
        return;
    dropHolderRecord(lock);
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

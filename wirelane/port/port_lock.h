// The cross-process lock of a port: a named mutex in the global name space,
// owned by the thread that opened the port until it closes it.
#pragma once

#include <windows.h>

#include <cstdint>

// Returns 1 with *lock holding the owned mutex, or 0 with *lock null and, when
// there is one to report, a failure code in *failureCode.
int acquirePortLock(LPCWSTR lockNamePart, HANDLE* lock, DWORD timeoutMs, DWORD* failureCode);

// Gives the lock back and closes it; nothing when there is none.
void releasePortLock(HANDLE& lock);

// The same lock, held by a thread of its own until it is given back, so the
// release works from whichever thread gives it back. For a port whose
// operations take its lock again on whatever thread they run.
struct KeptPortLock;

// As acquirePortLock; *lock is null on failure.
int acquireKeptPortLock(LPCWSTR lockNamePart, KeptPortLock** lock, DWORD timeoutMs, DWORD* failureCode);

// Gives the lock back and returns once it is free for the next opener;
// nothing when there is none.
void releaseKeptPortLock(KeptPortLock*& lock);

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

// Wrappers of the kernel's waits, events, mutexes and threads. Each returns
// what the call returned on success and throws Win32APIException otherwise.
#pragma once

#include <windows.h>

#include "../StackTraceManager.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

// Signalled, abandoned and time-out return; only WAIT_FAILED throws.
DWORD Win32API_WaitForSingleObject(StackTraceManager& caller, HANDLE handle, DWORD milliseconds);
// Anything but a signalled object throws; a time-out with last error 1460.
void Win32API_WaitForSingleObjectStrict(StackTraceManager& caller, HANDLE handle, DWORD milliseconds);
// Waits without limit for either of two handles; the index of the signalled one.
DWORD Win32API_WaitForMultipleObjectsStrict(StackTraceManager& caller, const HANDLE* handles);

// Unnamed, not signalled. A handle to an object that already existed is
// closed and counts as a failure.
HANDLE Win32API_CreateEvent(StackTraceManager& caller, LPSECURITY_ATTRIBUTES security, BOOL manualReset);
BOOL Win32API_SetEvent(StackTraceManager& caller, HANDLE event);
BOOL Win32API_PulseEvent(StackTraceManager& caller, HANDLE event);
BOOL Win32API_ResetEvent(StackTraceManager& caller, HANDLE event);

// Unnamed, not owned, default security.
HANDLE Win32API_CreateMutex(StackTraceManager& caller);
BOOL Win32API_ReleaseMutex(StackTraceManager& caller, HANDLE mutex);

typedef unsigned(WINAPI* ThreadStartRoutine)(void* argument);
// Default security and stack, running at once. The thread handle.
uintptr_t Win32API_BeginThreadEx(StackTraceManager& caller, ThreadStartRoutine start, void* argument,
                                 unsigned* threadId);
// The previous suspend count.
DWORD Win32API_ResumeThread(StackTraceManager& caller, HANDLE thread);

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

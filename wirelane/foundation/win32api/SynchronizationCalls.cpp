/*
 * Wraps the kernel's wait, event, mutex and thread calls so that each failure throws through
 * throwWin32APIFailure with the caller's trace, the wrapper's qualified name, the line and an API
 * identifier. Three local helpers share the checks. throwStrictWaitFailure turns any wait result
 * other than the wanted one into an exception. checkedNewHandle rejects both a null handle and a
 * handle to an object that already existed, and checkedBool throws on a zero BOOL. The creators
 * clear the last error before calling, because checkedNewHandle reads it afterwards to tell a
 * fresh object from an existing one.
 */
#include "SynchronizationCalls.h"

#include <process.h>

#include "IWin32APIException.h"
#include "Win32APIFailure.h"
#include "Win32APIFunction.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {

// A strict wait's outcome that is not the wanted object: a time-out reads as
// ERROR_TIMEOUT, everything else keeps the error the wait left.
[[noreturn]] void throwStrictWaitFailure(StackTraceManager& caller, const char* frame, INT32 line, UINT32 apiId,
                                         DWORD result) {
    // WAIT_TIMEOUT leaves the last error untouched, so without this the exception would carry an
    // unrelated earlier error; the result value still records the time-out.
    if (result == WAIT_TIMEOUT)
        SetLastError(ERROR_TIMEOUT);
    throwWin32APIFailure(caller, frame, line, apiId, ResultType_UINT32, result, GetLastError());
}

HANDLE checkedNewHandle(StackTraceManager& caller, const char* frame, INT32 line, UINT32 apiId, HANDLE handle) {
    // Read first, before anything can change it: for a null handle it is the reason, and for a
    // real one ERROR_ALREADY_EXISTS marks an object opened rather than created.
    const DWORD error = GetLastError();
    if (handle == nullptr)
        throwWin32APIFailure(caller, frame, line, apiId, ResultType_HANDLE, 0, error);
    if (error == ERROR_ALREADY_EXISTS) {
        // Someone else's object: not the new one the caller asked for.
        const UINT32 value = resultValueOf(handle);
        // Closed before throwing so that the handle does not leak; the exception still reports the
        // handle's value, which was read before the close.
        CloseHandle(handle);
        throwWin32APIFailure(caller, frame, line, apiId, ResultType_HANDLE, value, ERROR_ALREADY_EXISTS);
    }
    return handle;
}

BOOL checkedBool(StackTraceManager& caller, const char* frame, INT32 line, UINT32 apiId, BOOL result) {
    if (!result)
        throwWin32APIFailure(caller, frame, line, apiId, ResultType_bool, 0, GetLastError());
    return result;
}

} // namespace

DWORD Win32API_WaitForSingleObject(StackTraceManager& caller, HANDLE handle, DWORD milliseconds) {
    const DWORD result = WaitForSingleObject(handle, milliseconds);
    if (result == WAIT_FAILED)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_WaitForSingleObject", __LINE__,
                             API_WaitForSingleObject, ResultType_UINT32, result, GetLastError());
    return result;
}

void Win32API_WaitForSingleObjectStrict(StackTraceManager& caller, HANDLE handle, DWORD milliseconds) {
    const DWORD result = WaitForSingleObject(handle, milliseconds);
    if (result != WAIT_OBJECT_0)
        throwStrictWaitFailure(caller, "com::KeloVantrix::win32api::Win32API_WaitForSingleObjectStrict", __LINE__,
                               API_WaitForSingleObject, result);
}

DWORD Win32API_WaitForMultipleObjectsStrict(StackTraceManager& caller, const HANDLE* handles) {
    // With the wait-all flag FALSE, the first of the two to be signalled ends the wait; an
    // abandoned mutex returns WAIT_ABANDONED_0 plus its index and so throws.
    const DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (result != WAIT_OBJECT_0 && result != WAIT_OBJECT_0 + 1)
        throwStrictWaitFailure(caller, "com::KeloVantrix::win32api::Win32API_WaitForMultipleObjectsStrict", __LINE__,
                               API_WaitForMultipleObjects, result);
    // WAIT_OBJECT_0 gives 0 and WAIT_OBJECT_0 + 1 gives 1, the index into handles.
    return result - WAIT_OBJECT_0;
}

HANDLE Win32API_CreateEvent(StackTraceManager& caller, LPSECURITY_ATTRIBUTES security, BOOL manualReset) {
    // Cleared first: only the call itself may report an existing object.
    SetLastError(ERROR_SUCCESS);
    return checkedNewHandle(caller, "com::KeloVantrix::win32api::Win32API_CreateEvent", __LINE__, API_CreateEvent,
                            CreateEventW(security, manualReset, FALSE, nullptr));
}

BOOL Win32API_SetEvent(StackTraceManager& caller, HANDLE event) {
    return checkedBool(caller, "com::KeloVantrix::win32api::Win32API_SetEvent", __LINE__, API_SetEvent,
                       SetEvent(event));
}

BOOL Win32API_PulseEvent(StackTraceManager& caller, HANDLE event) {
    return checkedBool(caller, "com::KeloVantrix::win32api::Win32API_PulseEvent", __LINE__, API_PulseEvent,
                       PulseEvent(event));
}

BOOL Win32API_ResetEvent(StackTraceManager& caller, HANDLE event) {
    return checkedBool(caller, "com::KeloVantrix::win32api::Win32API_ResetEvent", __LINE__, API_ResetEvent,
                       ResetEvent(event));
}

HANDLE Win32API_CreateMutex(StackTraceManager& caller) {
    SetLastError(ERROR_SUCCESS);
    return checkedNewHandle(caller, "com::KeloVantrix::win32api::Win32API_CreateMutex", __LINE__, API_CreateMutex,
                            CreateMutexW(nullptr, FALSE, nullptr));
}

BOOL Win32API_ReleaseMutex(StackTraceManager& caller, HANDLE mutex) {
    return checkedBool(caller, "com::KeloVantrix::win32api::Win32API_ReleaseMutex", __LINE__, API_ReleaseMutex,
                       ReleaseMutex(mutex));
}

uintptr_t Win32API_BeginThreadEx(StackTraceManager& caller, ThreadStartRoutine start, void* argument,
                                 unsigned* threadId) {
    const uintptr_t thread = _beginthreadex(nullptr, 0, start, argument, 0, threadId);
    // _beginthreadex returns 0 on failure, not a null HANDLE, so a zero value throws with the
    // thread's last error.
    if (thread == 0)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_BeginThreadEx", __LINE__, API_beginthreadex,
                             ResultType_uintptr_t, 0, GetLastError());
    return thread;
}

DWORD Win32API_ResumeThread(StackTraceManager& caller, HANDLE thread) {
    const DWORD previous = ResumeThread(thread);
    // ResumeThread signals failure with 0xFFFFFFFF, which (DWORD)-1 spells; any other value is the
    // suspend count before the call, for example 1 for a thread created suspended once.
    if (previous == static_cast<DWORD>(-1))
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_ResumeThread", __LINE__, API_ResumeThread,
                             ResultType_UINT32, previous, GetLastError());
    return previous;
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

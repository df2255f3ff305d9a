/*
 * Starts a thread at construction through Win32API_BeginThreadEx and keeps its handle, for waits
 * through getNativeObject and for resumeThread. At destruction it ends a thread still running
 * before closing the handle.
 */
#include "Win32Thread.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {
const char kConstructorFrame[] = "com::KeloVantrix::win32api::Win32Thread::Win32Thread";
const char kResumeThreadFrame[] = "com::KeloVantrix::win32api::Win32Thread::resumeThread";
const DWORD kTerminatedExitCode = 1;
} // namespace

Win32Thread::Win32Thread(StackTraceManager& caller, ThreadStartRoutine start, void* argument, unsigned* threadId)
    : handle(nullptr) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    handle = reinterpret_cast<HANDLE>(Win32API_BeginThreadEx(frame, start, argument, threadId));
}

Win32Thread::~Win32Thread() {
    if (handle == nullptr)
        return;
    // A zero timeout only polls: WAIT_OBJECT_0 means the thread has ended, and any other answer,
    // including a failed wait, leads to termination.
    if (WaitForSingleObject(handle, 0) != WAIT_OBJECT_0) {
        // The infinite wait runs only when TerminateThread succeeded, so the handle is not closed
        // while the thread may still be running; a failed termination goes straight to closing.
        if (TerminateThread(handle, kTerminatedExitCode))
            WaitForSingleObject(handle, INFINITE);
    }
    CloseHandle(handle);
}

INT32 Win32Thread::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_IWin32SynchronizationObject)
        return answer(static_cast<IWin32SynchronizationObject*>(this), object);
    if (interfaceId == IID_IWin32Thread)
        return answer(static_cast<IWin32Thread*>(this), object);
    refuse(interfaceId, object);
}

HANDLE Win32Thread::getNativeObject(StackTraceManager&) { return handle; }

DWORD Win32Thread::resumeThread(StackTraceManager& caller) {
    StackTraceManager frame(caller, kResumeThreadFrame, __LINE__);
    return Win32API_ResumeThread(frame, handle);
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

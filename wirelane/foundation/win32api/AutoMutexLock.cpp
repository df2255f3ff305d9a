#include "AutoMutexLock.h"

#include <new>

#include "IWin32APIException.h"
#include "SynchronizationWaits.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {
const char kConstructorFrame[] = "com::KeloVantrix::win32api::AutoMutexLock::AutoMutexLock";
} // namespace

AutoMutexLock::AutoMutexLock(StackTraceManager& caller, const InterfacePtr<IWin32Mutex>& lockedMutex,
                             DWORD milliseconds)
    : mutex(lockedMutex) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    InterfacePtr<IWin32SynchronizationObject> waitable(mutex);
    try {
        Win32Synchronization_WaitForSingleObjectStrict(frame, waitable, milliseconds);
    } catch (const IWin32APIException& e) {
        // The wait took an abandoned mutex although it failed; the lock that
        // would release it never comes to exist.
        if (e.getResult().resultValue == WAIT_ABANDONED) {
            try {
                mutex->releaseMutex(frame);
            } catch (const ICommonException&) {
            }
        }
        throw;
    }
}

AutoMutexLock::~AutoMutexLock() {
    // The destructor has no caller's trace: a root of its own.
    StackTrace* heapTrace = new (std::nothrow) StackTrace;
    StackTrace fallback;
    StackTraceManager root(heapTrace != nullptr ? heapTrace : &fallback, heapTrace != nullptr);
    try {
        mutex->releaseMutex(root);
    } catch (const ICommonException&) {
    }
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

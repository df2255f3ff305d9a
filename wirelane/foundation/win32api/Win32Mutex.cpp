/*
 * Wraps an unnamed mutex handle in the same way as Win32Event: the constructor and releaseMutex
 * push a named frame and call a throwing Win32API_ wrapper, and the destructor closes the handle
 * if one was created.
 */
#include "Win32Mutex.h"

#include "SynchronizationCalls.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {
const char kConstructorFrame[] = "com::KeloVantrix::win32api::Win32Mutex::Win32Mutex";
const char kReleaseMutexFrame[] = "com::KeloVantrix::win32api::Win32Mutex::releaseMutex";
} // namespace

Win32Mutex::Win32Mutex(StackTraceManager& caller) : handle(nullptr) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    // The handle is assigned only after the wrapper returns, so it stays null if creation throws.
    handle = Win32API_CreateMutex(frame);
}

Win32Mutex::~Win32Mutex() {
    if (handle != nullptr)
        CloseHandle(handle);
}

INT32 Win32Mutex::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_IWin32SynchronizationObject)
        return answer(static_cast<IWin32SynchronizationObject*>(this), object);
    if (interfaceId == IID_IWin32Mutex)
        return answer(static_cast<IWin32Mutex*>(this), object);
    refuse(interfaceId, object);
}

// The handle is returned without a new reference, so it is valid only while this object lives.
HANDLE Win32Mutex::getNativeObject(StackTraceManager&) { return handle; }

BOOL Win32Mutex::releaseMutex(StackTraceManager& caller) {
    StackTraceManager frame(caller, kReleaseMutexFrame, __LINE__);
    return Win32API_ReleaseMutex(frame, handle);
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

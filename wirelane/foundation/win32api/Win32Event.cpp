/*
 * Wraps an unnamed event handle in the reference-counted object model. Each constructor and
 * operation pushes a frame named after itself onto the caller's trace and hands the handle to a
 * Win32API_ wrapper, which throws on failure. The handle is set once in a constructor and closed
 * by the destructor.
 */
#include "Win32Event.h"

#include "SynchronizationCalls.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {
const char kConstructorFrame[] = "com::KeloVantrix::win32api::Win32Event::Win32Event";
const char kSetEventFrame[] = "com::KeloVantrix::win32api::Win32Event::setEvent";
const char kPulseEventFrame[] = "com::KeloVantrix::win32api::Win32Event::pulseEvent";
const char kResetEventFrame[] = "com::KeloVantrix::win32api::Win32Event::resetEvent";
} // namespace

Win32Event::Win32Event(StackTraceManager& caller, bool manualReset) : handle(nullptr) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    // Only a call that returns reaches the assignment, so handle is either null or an event this
    // object owns.
    handle = Win32API_CreateEvent(frame, nullptr, manualReset ? TRUE : FALSE);
}

Win32Event::Win32Event(StackTraceManager& caller) : handle(nullptr) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    // Setting bInheritHandle to FALSE keeps the handle out of child processes, and the null
    // descriptor gives the default security.
    SECURITY_ATTRIBUTES notInherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    handle = Win32API_CreateEvent(frame, &notInherited, TRUE);
}

Win32Event::~Win32Event() {
    if (handle != nullptr)
        CloseHandle(handle);
}

// Hands out each of the three interfaces this object implements; any other id goes to refuse.
INT32 Win32Event::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_IWin32SynchronizationObject)
        return answer(static_cast<IWin32SynchronizationObject*>(this), object);
    if (interfaceId == IID_IWin32Event)
        return answer(static_cast<IWin32Event*>(this), object);
    refuse(interfaceId, object);
}

// The handle is returned without a new reference, so it is valid only while this object lives.
HANDLE Win32Event::getNativeObject(StackTraceManager&) { return handle; }

BOOL Win32Event::setEvent(StackTraceManager& caller) {
    StackTraceManager frame(caller, kSetEventFrame, __LINE__);
    return Win32API_SetEvent(frame, handle);
}

BOOL Win32Event::pulseEvent(StackTraceManager& caller) {
    StackTraceManager frame(caller, kPulseEventFrame, __LINE__);
    return Win32API_PulseEvent(frame, handle);
}

BOOL Win32Event::resetEvent(StackTraceManager& caller) {
    StackTraceManager frame(caller, kResetEventFrame, __LINE__);
    return Win32API_ResetEvent(frame, handle);
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

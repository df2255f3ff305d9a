/*
 * Waits on synchronisation objects. Each function opens a StackTraceManager frame named for
 * itself, takes each object's native handle through getNativeObject and hands it to the matching
 * Win32API_ wrapper, whose rules decide what throws. The frame names are file-level constants, so
 * each frame records a fixed function name together with the line it was opened on.
 */
#include "SynchronizationWaits.h"

#include "../HeapArray.h"
#include "SynchronizationCalls.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {
const char kWaitFrame[] = "com::KeloVantrix::win32api::Win32Synchronization_WaitForSingleObject";
const char kStrictWaitFrame[] = "com::KeloVantrix::win32api::Win32Synchronization_WaitForSingleObjectStrict";
const char kMultipleWaitFrame[] = "com::KeloVantrix::win32api::Win32Synchronization_WaitForMultipleObjectsStrict";
} // namespace

DWORD Win32Synchronization_WaitForSingleObject(StackTraceManager& caller,
                                               const InterfacePtr<IWin32SynchronizationObject>& object,
                                               DWORD milliseconds) {
    StackTraceManager frame(caller, kWaitFrame, __LINE__);
    return Win32API_WaitForSingleObject(frame, object->getNativeObject(frame), milliseconds);
}

void Win32Synchronization_WaitForSingleObjectStrict(StackTraceManager& caller,
                                                    const InterfacePtr<IWin32SynchronizationObject>& object,
                                                    DWORD milliseconds) {
    StackTraceManager frame(caller, kStrictWaitFrame, __LINE__);
    Win32API_WaitForSingleObjectStrict(frame, object->getNativeObject(frame), milliseconds);
}

DWORD Win32Synchronization_WaitForMultipleObjectsStrict(StackTraceManager& caller,
                                                        const InterfacePtr<IWin32SynchronizationObject>& first,
                                                        const InterfacePtr<IWin32SynchronizationObject>& second) {
    StackTraceManager frame(caller, kMultipleWaitFrame, __LINE__);
    // A heap array of two holds the handles, the count Win32API_WaitForMultipleObjectsStrict
    // passes to the kernel; first is fetched into index 0, so a returned 0 names first and 1 names
    // second.
    HeapArray<void*> handles(frame, 2);
    handles.elements[0] = first->getNativeObject(frame);
    handles.elements[1] = second->getNativeObject(frame);
    return Win32API_WaitForMultipleObjectsStrict(frame, handles.elements);
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

// Waits on synchronisation objects, through the wrappers' rules.
#pragma once

#include "../InterfacePtr.h"
#include "IWin32SynchronizationObject.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

// 0 (signalled), 128 (abandoned) or 258 (time-out); throws for a failed wait.
DWORD Win32Synchronization_WaitForSingleObject(StackTraceManager& caller,
                                               const InterfacePtr<IWin32SynchronizationObject>& object,
                                               DWORD milliseconds);
// Throws unless the object was signalled; a time-out with last error 1460.
void Win32Synchronization_WaitForSingleObjectStrict(StackTraceManager& caller,
                                                    const InterfacePtr<IWin32SynchronizationObject>& object,
                                                    DWORD milliseconds);
// Waits without limit for the first of two objects; its index 0 or 1.
DWORD Win32Synchronization_WaitForMultipleObjectsStrict(StackTraceManager& caller,
                                                        const InterfacePtr<IWin32SynchronizationObject>& first,
                                                        const InterfacePtr<IWin32SynchronizationObject>& second);

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

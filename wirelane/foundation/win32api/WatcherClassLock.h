// The process-wide mutex that serialises power watcher construction and the
// count of their window class. It lives from library load to unload.
#pragma once

#include "../InterfacePtr.h"
#include "Win32Mutex.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

extern InterfacePtr<IWin32Mutex> watcherClassLock;

// Called when the library is loaded: false when the mutex cannot be had, so
// that the load fails.
bool createWatcherClassLock();
// Called when the library is unloaded.
void releaseWatcherClassLock();

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

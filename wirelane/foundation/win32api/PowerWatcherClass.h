// The window class all power watchers of the process share: registered while
// any watcher uses it. Callers hold watcherClassLock.
#pragma once

#include "../StackTraceManager.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

// Counts a watcher in; the first registers the class with the procedure.
// Throws Win32APIException when the class cannot be registered (the count is
// then as before).
void enterWatcherClass(StackTraceManager& caller, WNDPROC procedure);
// Counts a watcher out; the last unregisters the class, ignoring a refusal.
void leaveWatcherClass(StackTraceManager& caller);
// The registered class name.
LPCWSTR watcherClassName();

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

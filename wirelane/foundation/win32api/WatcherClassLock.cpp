/*
 * Holds the process-wide watcher mutex in a global interface pointer, created under a newly
 * allocated stack trace with every failure reported as false, and dropped by resetting the
 * pointer.
 */
#include "WatcherClassLock.h"

#include <new>

namespace com {
namespace KeloVantrix {
namespace win32api {

InterfacePtr<IWin32Mutex> watcherClassLock;

bool createWatcherClassLock() {
    StackTrace* trace = new (std::nothrow) StackTrace;
    if (trace == nullptr)
        return false;
    StackTraceManager root(trace, true);
    try {
        watcherClassLock = new (root) Win32Mutex(root);
        return true;
    } catch (const ICommonException&) {
        return false;
    }
}

void releaseWatcherClassLock() { watcherClassLock = InterfacePtr<IWin32Mutex>(); }

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

// The library's entry point: the handle list's lock and the power watchers'
// class lock live from load to unload.
#include "../port/handle_list.h"
#include "foundation/win32api/LibraryInstance.h"
#include "foundation/win32api/WatcherClassLock.h"

// On detach, ports still open are neither closed nor freed: at process exit
// the system reclaims devices and mutexes itself, and under the loader's lock
// a transport's close must not wait for anything. Callers close their ports.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    namespace win32api = com::KeloVantrix::win32api;
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        win32api::setLibraryInstance(instance);
        if (!createHandleListLock())
            return FALSE;
        if (!win32api::createWatcherClassLock()) {
            closeHandleListLock();
            return FALSE;
        }
        return TRUE;
    case DLL_PROCESS_DETACH:
        win32api::releaseWatcherClassLock();
        closeHandleListLock();
        return TRUE;
    default:
        return TRUE;
    }
}

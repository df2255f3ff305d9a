// The library's entry point: the handle list's lock lives from load to unload.
#include "../port/handle_list.h"

// On detach, ports still open are neither closed nor freed: at process exit
// the system reclaims devices and mutexes itself, and under the loader's lock
// a transport's close must not wait for anything. Callers close their ports.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return createHandleListLock() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        closeHandleListLock();
        return TRUE;
    default:
        return TRUE;
    }
}

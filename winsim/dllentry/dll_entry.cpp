// Linked into every library built as a "DLL" on Linux: the loader's
// constructor and destructor hooks call the module's DllMain, so the
// library's start-up and shutdown run the same path as on Windows.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

namespace {

HINSTANCE moduleHandle() {
    static int anchor;
    Dl_info info{};
    return dladdr(&anchor, &info) ? static_cast<HINSTANCE>(info.dli_fbase) : nullptr;
}

bool attached = false;

__attribute__((constructor)) void attachModule() {
    if (!DllMain(moduleHandle(), DLL_PROCESS_ATTACH, nullptr)) {
        // Windows refuses to load a module whose entry point fails; a process
        // linked against it does not start.
        std::fprintf(stderr, "winsim: the initialisation of a library failed (error %u)\n",
                     static_cast<unsigned>(ERROR_DLL_INIT_FAILED));
        _exit(static_cast<int>(ERROR_DLL_INIT_FAILED & 0xFF));
    }
    attached = true;
}

__attribute__((destructor)) void detachModule() {
    if (attached)
        DllMain(moduleHandle(), DLL_PROCESS_DETACH, nullptr);
}

} // namespace

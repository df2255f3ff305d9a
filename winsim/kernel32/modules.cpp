// Modules are shared objects: LoadLibraryW / GetProcAddress / FreeLibrary are
// dlopen / dlsym / dlclose. System module names that have no shared object
// here (ntdll.dll, kernel32.dll ...) are not found.
#include "utf.h"

#include <windows.h>

#include <dlfcn.h>

namespace {

HMODULE openModule(LPCWSTR name, int mode) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* module = dlopen(winsim::toUtf8(reinterpret_cast<const char16_t*>(name)).c_str(), mode);
    if (module == nullptr)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return module;
}

} // namespace

extern "C" HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) { return openModule(lpLibFileName, RTLD_NOW); }

extern "C" HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    if (lpModuleName == nullptr)
        return dlopen(nullptr, RTLD_NOW);
    HMODULE module = openModule(lpModuleName, RTLD_NOW | RTLD_NOLOAD);
    if (module != nullptr)
        dlclose(module); // GetModuleHandle takes no reference
    return module;
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    void* symbol = hModule == nullptr ? nullptr : dlsym(hModule, lpProcName);
    if (symbol == nullptr)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    if (hLibModule == nullptr || dlclose(hLibModule) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

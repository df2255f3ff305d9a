// Modules are shared objects: LoadLibraryW / GetProcAddress / FreeLibrary are
// dlopen / dlsym / dlclose. System module names that have no shared object
// here (ntdll.dll, kernel32.dll ...) are not found. Each module counts the
// references its loads took, as Windows does; FreeLibrary gives back one and
// refuses a module that holds none, so an extra free cannot unload a module
// under someone else.
#include "modules.h"

#include "../text/utf.h"

#include <windows.h>

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace winsim {
namespace {

struct References {
    std::mutex lock;
    std::map<void*, std::size_t> byModule;
};

References& references() {
    static auto* instance = new References; // outlives every static destructor
    return *instance;
}

} // namespace

std::size_t loadedModuleReferences() {
    std::lock_guard<std::mutex> guard(references().lock);
    std::size_t total = 0;
    for (const auto& module : references().byModule)
        total += module.second;
    return total;
}

} // namespace winsim

namespace {

HMODULE openModule(LPCWSTR name, int mode) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = winsim::toUtf8(reinterpret_cast<const char16_t*>(name));
    void* module = dlopen(path.c_str(), mode);
    if (module == nullptr) {
        // A file that is there but does not load is not a library (or one
        // whose dependencies are missing).
        struct stat info {};
        const bool isFile = path.find('/') != std::string::npos && stat(path.c_str(), &info) == 0;
        SetLastError(isFile && !(mode & RTLD_NOLOAD) ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    }
    return module;
}

HMODULE loadModule(LPCWSTR name) {
    HMODULE module = openModule(name, RTLD_NOW);
    if (module != nullptr) {
        std::lock_guard<std::mutex> guard(winsim::references().lock);
        ++winsim::references().byModule[module];
    }
    return module;
}

} // namespace

extern "C" HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) { return loadModule(lpLibFileName); }

// The dependencies of a library are found through its own run path (set to
// $ORIGIN, beside it, for ours), which is what LOAD_WITH_ALTERED_SEARCH_PATH
// asks of Windows.
extern "C" HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    if (hFile != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((dwFlags & ~LOAD_WITH_ALTERED_SEARCH_PATH) != 0) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    return loadModule(lpLibFileName);
}

extern "C" HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    if (lpModuleName == nullptr)
        return dlopen(nullptr, RTLD_NOW);
    HMODULE module = openModule(lpModuleName, RTLD_NOW | RTLD_NOLOAD);
    if (module != nullptr)
        dlclose(module); // GetModuleHandle takes no reference
    return module;
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    void* symbol = hModule == nullptr || lpProcName == nullptr ? nullptr : dlsym(hModule, lpProcName);
    if (symbol == nullptr)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    {
        std::lock_guard<std::mutex> guard(winsim::references().lock);
        auto found = winsim::references().byModule.find(hLibModule);
        if (found == winsim::references().byModule.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--found->second == 0)
            winsim::references().byModule.erase(found);
    }
    if (dlclose(hLibModule) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

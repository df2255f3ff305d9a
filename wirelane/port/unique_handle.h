// Owner of one handle of the system while a step still needs it: closed at
// the end of the scope unless released. The kind of handle is given by its
// traits: the handle type, its invalid value, its close, and the last-error
// value that close must leave as the call that failed before it left it.
#pragma once

#include <windows.h>

template <typename Traits> class UniqueHandle {
  public:
    using Handle = typename Traits::Handle;

    explicit UniqueHandle(Handle handle = Traits::invalid()) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const { return handle_; }
    bool valid() const { return handle_ != Traits::invalid(); }
    Handle release() {
        const Handle handle = handle_;
        handle_ = Traits::invalid();
        return handle;
    }
    // Closing keeps the last error of the call that failed before it.
    void reset() {
        if (!valid())
            return;
        const auto error = Traits::lastError();
        Traits::close(handle_);
        Traits::setLastError(error);
        handle_ = Traits::invalid();
    }

  private:
    Handle handle_;
};

// The thread's last error as kernel calls set it.
struct KernelLastError {
    static DWORD lastError() { return GetLastError(); }
    static void setLastError(DWORD error) { SetLastError(error); }
};

// A file or device opened with CreateFileW.
struct FileHandleTraits : KernelLastError {
    using Handle = HANDLE;
    static Handle invalid() { return INVALID_HANDLE_VALUE; }
    static void close(Handle file) { CloseHandle(file); }
};
using UniqueFile = UniqueHandle<FileHandleTraits>;

// A registry key opened with RegOpenKeyExW.
struct RegistryKeyTraits : KernelLastError {
    using Handle = HKEY;
    static Handle invalid() { return nullptr; }
    static void close(Handle key) { RegCloseKey(key); }
};
using UniqueRegistryKey = UniqueHandle<RegistryKeyTraits>;

// Owner of a device handle while an open is still being set up.
#pragma once

#include <windows.h>

class UniqueFile {
  public:
    explicit UniqueFile(HANDLE file) : file_(file) {}
    ~UniqueFile() {
        if (file_ == INVALID_HANDLE_VALUE)
            return;
        // Closing keeps the last error of the call that failed before it.
        const DWORD error = GetLastError();
        CloseHandle(file_);
        SetLastError(error);
    }
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;

    HANDLE get() const { return file_; }
    bool valid() const { return file_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        const HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        return file;
    }

  private:
    HANDLE file_;
};

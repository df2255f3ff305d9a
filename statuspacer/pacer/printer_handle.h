// An open print queue, closed when it goes.
#pragma once

#include <windows.h>
#include <winspool.h>

namespace statuspacer {

class PrinterHandle {
  public:
    PrinterHandle() = default;
    ~PrinterHandle() {
        if (handle_ != nullptr)
            ClosePrinter(handle_);
    }
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;

    // The place OpenPrinterW stores the handle; only while none is held.
    LPHANDLE receive() { return &handle_; }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    HANDLE handle_ = nullptr;
};

} // namespace statuspacer

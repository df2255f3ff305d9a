// The device object behind a USB printer-class port: transfers and driver
// requests, each bounded by a time-out, one at a time per object.
#pragma once

#include "../../foundation/IRefCounted2.h"
#include "../../foundation/InterfacePtr.h"

namespace com {
namespace KeloVantrix {
namespace usbprinterclassio {

class IUSBPrinterClassIO : public IRefCounted2 {
  public:
    // Writes until every byte went or the time-out is used up; a late write
    // returns normally with the bytes that went.
    virtual void write(StackTraceManager& caller, const BYTE* bytes, DWORD count, DWORD* written, DWORD timeoutMs) = 0;
    // One read; a late read returns normally with what came (usually nothing).
    virtual void read(StackTraceManager& caller, BYTE* buffer, DWORD size, DWORD* count, DWORD timeoutMs) = 0;
    // One driver request; a late request throws.
    virtual void control(StackTraceManager& caller, DWORD code, LPVOID input, DWORD inputSize, LPVOID output,
                         DWORD outputSize, DWORD* returned, DWORD timeoutMs) = 0;

  protected:
    ~IUSBPrinterClassIO() = default;
};

} // namespace usbprinterclassio

template <> struct InterfaceIdOf<usbprinterclassio::IUSBPrinterClassIO> {
    static const _InterfaceId& get() { return IID_IUSBPrinterClassIO; }
};

} // namespace KeloVantrix
} // namespace com

// The USB printer-class device object. It keeps only how to find its device
// (a port number, or a print queue's device instance id) and opens the
// device afresh, without sharing, for every transfer.
#pragma once

#include "IUSBPrinterClassIO.h"

#include "../../foundation/IMemoryBuffer.h"
#include "../../foundation/RefCountedObject.h"
#include "../../foundation/win32api/IWin32SynchronizationObject.h"
#include "../../foundation/win32api/Win32Mutex.h"
#include "../../foundation/win32api/Win32PowerWatcher.h"

namespace com {
namespace KeloVantrix {
namespace usbprinterclassio {

class USBPrinterClassIO : public RefCountedObject<IUSBPrinterClassIO> {
  public:
    // Queue mode: the device of the queue's printer (or of another queue on
    // its port). Throws unless the device opens now.
    USBPrinterClassIO(StackTraceManager& caller, LPCWSTR queueName);
    // Port-number mode: the printer-class interface with this "Port Number"
    // (low 16 bits; 0 throws). Throws unless the device opens now.
    USBPrinterClassIO(StackTraceManager& caller, UINT32 portNumber);

    INT32 queryInterface(const _InterfaceId& interfaceId, void** object) override;
    void write(StackTraceManager& caller, const BYTE* bytes, DWORD count, DWORD* written, DWORD timeoutMs) override;
    void read(StackTraceManager& caller, BYTE* buffer, DWORD size, DWORD* count, DWORD timeoutMs) override;
    void control(StackTraceManager& caller, DWORD code, LPVOID input, DWORD inputSize, LPVOID output, DWORD outputSize,
                 DWORD* returned, DWORD timeoutMs) override;

    // Finds and opens the device (read and write, no sharing, overlapped);
    // the caller owns the handle.
    HANDLE openUSB(StackTraceManager& caller);

  private:
    ~USBPrinterClassIO() override;

    void createMembers(StackTraceManager& frame);
    void findDeviceInstanceId(StackTraceManager& frame, LPCWSTR queueName);
    HANDLE openByPortNumber(StackTraceManager& frame);
    HANDLE openByDeviceInstance(StackTraceManager& frame);

    // Released in the reverse order: the power watcher first.
    InterfacePtr<IMemoryBuffer> deviceInstanceId;
    InterfacePtr<win32api::IWin32Mutex> ioLock;
    InterfacePtr<win32api::IWin32SynchronizationObject> ioEvent;
    InterfacePtr<win32api::IWin32PowerWatcher> powerWatcher;
    WORD portNumber;
};

} // namespace usbprinterclassio
} // namespace KeloVantrix
} // namespace com

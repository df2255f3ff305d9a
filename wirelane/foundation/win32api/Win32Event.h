// An unnamed event, set and reset through the wrappers.
#pragma once

#include "../RefCountedObject.h"
#include "IWin32SynchronizationObject.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

class IWin32Event : public IWin32SynchronizationObject {
  public:
    // Each returns the call's nonzero success value or throws Win32APIException.
    virtual BOOL setEvent(StackTraceManager& caller) = 0;
    virtual BOOL pulseEvent(StackTraceManager& caller) = 0;
    virtual BOOL resetEvent(StackTraceManager& caller) = 0;

  protected:
    ~IWin32Event() = default;
};

class Win32Event : public RefCountedObject<IWin32Event> {
  public:
    // Manual or automatic reset as asked; not signalled.
    Win32Event(StackTraceManager& caller, bool manualReset);
    // Manual reset, not signalled, a handle that is not inherited: the form
    // overlapped transfers use.
    explicit Win32Event(StackTraceManager& caller);

    INT32 queryInterface(const _InterfaceId& interfaceId, void** object) override;
    HANDLE getNativeObject(StackTraceManager& caller) override;
    BOOL setEvent(StackTraceManager& caller) override;
    BOOL pulseEvent(StackTraceManager& caller) override;
    BOOL resetEvent(StackTraceManager& caller) override;

  private:
    ~Win32Event() override;

    HANDLE handle;
};

} // namespace win32api

template <> struct InterfaceIdOf<win32api::IWin32Event> {
    static const _InterfaceId& get() { return IID_IWin32Event; }
};

} // namespace KeloVantrix
} // namespace com

// An unnamed mutex, not owned at creation.
#pragma once

#include "../RefCountedObject.h"
#include "IWin32SynchronizationObject.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

class IWin32Mutex : public IWin32SynchronizationObject {
  public:
    // The call's nonzero success value; throws Win32APIException.
    virtual BOOL releaseMutex(StackTraceManager& caller) = 0;

  protected:
    ~IWin32Mutex() = default;
};

class Win32Mutex : public RefCountedObject<IWin32Mutex> {
  public:
    explicit Win32Mutex(StackTraceManager& caller);

    INT32 queryInterface(const _InterfaceId& interfaceId, void** object) override;
    HANDLE getNativeObject(StackTraceManager& caller) override;
    BOOL releaseMutex(StackTraceManager& caller) override;

  private:
    ~Win32Mutex() override;

    HANDLE handle;
};

} // namespace win32api

template <> struct InterfaceIdOf<win32api::IWin32Mutex> {
    static const _InterfaceId& get() { return IID_IWin32Mutex; }
};

} // namespace KeloVantrix
} // namespace com

// A kernel object a thread can wait for, behind a reference-counted object.
#pragma once

#include "../IRefCounted2.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

class IWin32SynchronizationObject : public IRefCounted2 {
  public:
    // The kernel handle to wait on; the object keeps it.
    virtual HANDLE getNativeObject(StackTraceManager& caller) = 0;

  protected:
    ~IWin32SynchronizationObject() = default;
};

} // namespace win32api

template <> struct InterfaceIdOf<win32api::IWin32SynchronizationObject> {
    static const _InterfaceId& get() { return IID_IWin32SynchronizationObject; }
};

} // namespace KeloVantrix
} // namespace com

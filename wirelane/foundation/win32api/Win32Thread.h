// A thread started at once through the C run time. Destroying the object
// ends a thread that still runs.
#pragma once

#include "../RefCountedObject.h"
#include "IWin32SynchronizationObject.h"
#include "SynchronizationCalls.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

class IWin32Thread : public IWin32SynchronizationObject {
  public:
    // The previous suspend count; throws Win32APIException.
    virtual DWORD resumeThread(StackTraceManager& caller) = 0;

  protected:
    ~IWin32Thread() = default;
};

class Win32Thread : public RefCountedObject<IWin32Thread> {
  public:
    // threadId receives the new thread's id.
    Win32Thread(StackTraceManager& caller, ThreadStartRoutine start, void* argument, unsigned* threadId);

    INT32 queryInterface(const _InterfaceId& interfaceId, void** object) override;
    HANDLE getNativeObject(StackTraceManager& caller) override;
    DWORD resumeThread(StackTraceManager& caller) override;

  private:
    // A thread that has not ended is terminated with exit code 1 and waited for.
    ~Win32Thread() override;

    HANDLE handle;
};

} // namespace win32api

template <> struct InterfaceIdOf<win32api::IWin32Thread> {
    static const _InterfaceId& get() { return IID_IWin32Thread; }
};

} // namespace KeloVantrix
} // namespace com

// Holds a mutex for the life of a local object.
#pragma once

#include "../InterfacePtr.h"
#include "Win32Mutex.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

class AutoMutexLock {
  public:
    // Waits up to the time-out (INFINITE: without limit) and throws
    // Win32APIException when the mutex was not had. A mutex found abandoned
    // is given back before that exception leaves, so no lock holds it.
    AutoMutexLock(StackTraceManager& caller, const InterfacePtr<IWin32Mutex>& mutex, DWORD milliseconds);
    // Releases the mutex; never throws.
    virtual ~AutoMutexLock();

    AutoMutexLock(const AutoMutexLock&) = delete;
    AutoMutexLock& operator=(const AutoMutexLock&) = delete;

  private:
    InterfacePtr<IWin32Mutex> mutex;
};

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

// Kernel objects behind HANDLE values, and the wait engine they share.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace winsim {

class KernelObject {
  public:
    virtual ~KernelObject() = default;
};

// An object a thread can wait for.
class Waitable : public KernelObject {
  public:
    // Takes the object for the calling thread when it is signalled (a mutex
    // becomes owned, an automatic event resets). Called with the wait lock held.
    virtual bool tryTake(bool& abandoned) = 0;
    // Gives back what tryTake took, when a wait for all objects cannot finish.
    virtual void untake() = 0;
    // True when a change can come from another process, which cannot notify
    // this process's waiters: such waits re-check at short intervals.
    virtual bool sharedAcrossProcesses() const { return false; }
    // True while the object can become signalled by something no call of
    // this process announces (a socket's readiness): waits re-check it at
    // short intervals. Called with the wait lock held.
    virtual bool needsPolling() const { return false; }
};

// One lock and one condition for every state change of in-process objects.
std::mutex& waitLock();
void notifyWaiters();
// Sleeps, with waitLock() held in guard, until a notifyWaiters or until.
void waitForChange(std::unique_lock<std::mutex>& guard, std::chrono::steady_clock::time_point until);

// flags: the handle's HANDLE_FLAG_ bits, as GetHandleInformation reports them.
HANDLE insertHandle(std::shared_ptr<KernelObject> object, DWORD flags = 0);
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);

template <typename T> std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}

size_t openHandleCount();

// Milliseconds of a monotonic clock.
uint64_t monotonicMilliseconds();

} // namespace winsim

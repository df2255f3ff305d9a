// Follows the system's power broadcasts on a thread of its own with a hidden
// window, so that transfers can be refused from a granted or announced suspend
// until the resume.
#pragma once

#include <atomic>

#include "../ICommonException.h"
#include "../InterfacePtr.h"
#include "../RefCountedObject.h"
#include "IWin32SynchronizationObject.h"
#include "Win32Event.h"
#include "Win32Mutex.h"
#include "Win32Thread.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

class IWin32PowerWatcher : public IWin32SynchronizationObject {
  public:
    // False from a granted suspend query or a suspend announcement until a
    // resume or failed-query broadcast. Throws PowerWatcherException code 0
    // once the watcher's thread or window has failed, or its message loop was
    // ended by anyone but the destructor.
    virtual bool isPowerReady(StackTraceManager& caller) = 0;
    // As isPowerReady, and throws code 1 when the power is not ready.
    virtual void assertPowerReady(StackTraceManager& caller) = 0;
    // While set, suspend queries are refused.
    virtual void setBlockPowerDown(StackTraceManager& caller, bool block) = 0;

  protected:
    ~IWin32PowerWatcher() = default;
};

class Win32PowerWatcher : public RefCountedObject<IWin32PowerWatcher> {
  public:
    // Returns once the window is ready; throws Win32APIException when the
    // window class cannot be registered, PowerWatcherException code 0 (with
    // the thread's exception as cause) when the window cannot be made.
    explicit Win32PowerWatcher(StackTraceManager& caller);

    INT32 queryInterface(const _InterfaceId& interfaceId, void** object) override;
    // The event set once per granted suspend query, suspend announcement,
    // failed query or resume broadcast, and on failure (automatic reset: one
    // waiter per signal).
    HANDLE getNativeObject(StackTraceManager& caller) override;
    bool isPowerReady(StackTraceManager& caller) override;
    void assertPowerReady(StackTraceManager& caller) override;
    void setBlockPowerDown(StackTraceManager& caller, bool block) override;

  private:
    // Ends the window and the thread before it returns; must not run on the
    // watcher's own thread.
    ~Win32PowerWatcher() override;

    static unsigned WINAPI powerWatcherThread(void* watcher);
    static LRESULT CALLBACK staticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    unsigned runThread();
    void answerPowerBroadcast(StackTraceManager& frame, WPARAM event, LRESULT& answer, bool& answered);
    void fail(StackTraceManager& frame, const ICommonException& cause);
    void assertAlive(StackTraceManager& frame);
    void stopWindowAndThread(StackTraceManager& frame);

    HWND window;
    InterfacePtr<IWin32Event> changedEvent;
    InterfacePtr<IWin32Event> aliveEvent;
    InterfacePtr<IWin32Thread> thread;
    unsigned threadId;
    InterfacePtr<IWin32Event> suspendEvent;
    InterfacePtr<IWin32Mutex> stateLock;
    bool blockPowerDown;
    ICommonException* failure;
    // Set by the destructor before it posts the stop message.
    std::atomic<bool> stopping;
};

} // namespace win32api

template <> struct InterfaceIdOf<win32api::IWin32PowerWatcher> {
    static const _InterfaceId& get() { return IID_IWin32PowerWatcher; }
};

} // namespace KeloVantrix
} // namespace com

#include "Win32PowerWatcher.h"

#include <new>

#include "../PowerWatcherException.h"
#include "AutoMutexLock.h"
#include "IWin32APIException.h"
#include "LibraryInstance.h"
#include "PowerWatcherClass.h"
#include "SynchronizationWaits.h"
#include "WatcherClassLock.h"
#include "WindowCalls.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {

const char kConstructorFrame[] = "com::KeloVantrix::win32api::Win32PowerWatcher::Win32PowerWatcher";
const char kDestructorFrame[] = "com::KeloVantrix::win32api::Win32PowerWatcher::~Win32PowerWatcher";
const char kGetNativeObjectFrame[] = "com::KeloVantrix::win32api::Win32PowerWatcher::getNativeObject";
const char kIsPowerReadyFrame[] = "com::KeloVantrix::win32api::Win32PowerWatcher::isPowerReady";
const char kAssertPowerReadyFrame[] = "com::KeloVantrix::win32api::Win32PowerWatcher::assertPowerReady";
const char kSetBlockPowerDownFrame[] = "com::KeloVantrix::win32api::Win32PowerWatcher::setBlockPowerDown";
const char kThreadFrame[] = "com::KeloVantrix::win32api::Win32PowerWatcher::powerWatcherThread";
const char kWindowProcFrame[] = "com::KeloVantrix::win32api::Win32PowerWatcher::windowProc";

const WCHAR kDiedMessage[] = TEXT("The power watch thread & window died");
const WCHAR kNotReadyMessage[] = TEXT("Win32PowerWatcher::assertPowerReady - the system power is not ready");
const WCHAR kLoopEndedMessage[] =
    TEXT("Win32PowerWatcher::powerWatcherThread - the message loop was ended from outside");

// Tells the window to destroy itself; honoured only while the watcher stops,
// since any program that finds the window by its class name can send it.
const UINT kStopMessage = WM_USER + 1;

// Between two attempts to post the stop message, the destructor waits this
// long for the thread to end by itself.
const DWORD kStopRetryMilliseconds = 10;

using Waitable = InterfacePtr<IWin32SynchronizationObject>;

// A trace for code entered from outside the library's call chains.
class RootTrace {
  public:
    explicit RootTrace(const char* frameName)
        : heapTrace(new (std::nothrow) StackTrace),
          root(heapTrace != nullptr ? heapTrace : &fallback, heapTrace != nullptr), frame(root, frameName, 0) {}
    operator StackTraceManager&() { return frame; }

  private:
    StackTrace* heapTrace;
    StackTrace fallback;
    StackTraceManager root;
    StackTraceManager frame;
};

bool endsSuspend(WPARAM event) {
    switch (event) {
    case PBT_APMQUERYSUSPENDFAILED:
    case PBT_APMQUERYSTANDBYFAILED:
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMESTANDBY:
    case PBT_APMRESUMEAUTOMATIC:
        return true;
    default:
        return false;
    }
}

} // namespace

Win32PowerWatcher::Win32PowerWatcher(StackTraceManager& caller)
    : window(nullptr), threadId(0), blockPowerDown(false), failure(nullptr), stopping(false) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    // Watchers are made one at a time, each including the wait for its window.
    AutoMutexLock classLock(frame, watcherClassLock(), INFINITE);
    enterWatcherClass(frame, &Win32PowerWatcher::staticWindowProc);
    try {
        stateLock = new (frame) Win32Mutex(frame);
        changedEvent = new (frame) Win32Event(frame, false);
        suspendEvent = new (frame) Win32Event(frame, true);
        aliveEvent = new (frame) Win32Event(frame, true);
        thread = new (frame) Win32Thread(frame, &Win32PowerWatcher::powerWatcherThread, this, &threadId);
        if (Win32Synchronization_WaitForMultipleObjectsStrict(frame, Waitable(aliveEvent), Waitable(thread)) != 0) {
            if (failure != nullptr)
                throw PowerWatcherException(frame.getTrace(), kDiedMessage, false, 0, *failure);
            throw PowerWatcherException(frame.getTrace(), kDiedMessage, false, 0);
        }
    } catch (...) {
        stopWindowAndThread(frame);
        leaveWatcherClass(frame);
        // Released here, so that the class lock is given up last.
        if (failure != nullptr)
            failure->destroy();
        failure = nullptr;
        stateLock = InterfacePtr<IWin32Mutex>();
        suspendEvent = InterfacePtr<IWin32Event>();
        thread = InterfacePtr<IWin32Thread>();
        aliveEvent = InterfacePtr<IWin32Event>();
        changedEvent = InterfacePtr<IWin32Event>();
        throw;
    }
}

Win32PowerWatcher::~Win32PowerWatcher() {
    RootTrace root(kDestructorFrame);
    stopWindowAndThread(root);
    try {
        AutoMutexLock classLock(root, watcherClassLock(), INFINITE);
        leaveWatcherClass(root);
    } catch (const ICommonException&) {
        // Without the lock the count cannot be changed safely; the class stays.
    }
    if (failure != nullptr)
        failure->destroy();
    failure = nullptr;
    stateLock = InterfacePtr<IWin32Mutex>();
    suspendEvent = InterfacePtr<IWin32Event>();
    thread = InterfacePtr<IWin32Thread>();
    aliveEvent = InterfacePtr<IWin32Event>();
    changedEvent = InterfacePtr<IWin32Event>();
}

void Win32PowerWatcher::stopWindowAndThread(StackTraceManager& frame) {
    // The window destroys itself, its WM_DESTROY posts the quit message and
    // the thread's message loop ends.
    stopping = true;
    if (thread.get() == nullptr)
        return;
    // The thread may be inside this object, so it must end by itself before
    // the members go: a post refused while the queue is full is tried again
    // as the thread drains it, and once the window is gone the loop has
    // ended already.
    try {
        for (;;) {
            if (window != nullptr && PostMessageW(window, kStopMessage, 0, 0)) {
                Win32Synchronization_WaitForSingleObject(frame, Waitable(thread), INFINITE);
                return;
            }
            if (Win32Synchronization_WaitForSingleObject(frame, Waitable(thread), kStopRetryMilliseconds) ==
                WAIT_OBJECT_0)
                return;
        }
    } catch (const IWin32APIException&) {
    }
}

INT32 Win32PowerWatcher::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_IWin32SynchronizationObject)
        return answer(static_cast<IWin32SynchronizationObject*>(this), object);
    if (interfaceId == IID_IWin32PowerWatcher)
        return answer(static_cast<IWin32PowerWatcher*>(this), object);
    refuse(interfaceId, object);
}

HANDLE Win32PowerWatcher::getNativeObject(StackTraceManager& caller) {
    StackTraceManager frame(caller, kGetNativeObjectFrame, __LINE__);
    return changedEvent->getNativeObject(frame);
}

void Win32PowerWatcher::assertAlive(StackTraceManager& frame) {
    if (Win32Synchronization_WaitForSingleObject(frame, Waitable(aliveEvent), 0) == WAIT_OBJECT_0)
        return;
    // failure was stored before aliveEvent was reset.
    if (failure != nullptr)
        throw PowerWatcherException(frame.getTrace(), kDiedMessage, false, 0, *failure);
    throw PowerWatcherException(frame.getTrace(), kDiedMessage, false, 0);
}

bool Win32PowerWatcher::isPowerReady(StackTraceManager& caller) {
    StackTraceManager frame(caller, kIsPowerReadyFrame, __LINE__);
    assertAlive(frame);
    return Win32Synchronization_WaitForSingleObject(frame, Waitable(suspendEvent), 0) != WAIT_OBJECT_0;
}

void Win32PowerWatcher::assertPowerReady(StackTraceManager& caller) {
    StackTraceManager frame(caller, kAssertPowerReadyFrame, __LINE__);
    if (!isPowerReady(frame))
        throw PowerWatcherException(frame.getTrace(), kNotReadyMessage, false, 1);
}

void Win32PowerWatcher::setBlockPowerDown(StackTraceManager& caller, bool block) {
    StackTraceManager frame(caller, kSetBlockPowerDownFrame, __LINE__);
    assertAlive(frame);
    AutoMutexLock lock(frame, stateLock, INFINITE);
    blockPowerDown = block;
}

void Win32PowerWatcher::fail(StackTraceManager& frame, const ICommonException& cause) {
    // The first failure is kept: other threads may be reading it already.
    if (failure == nullptr)
        failure = cause.clone();
    try {
        aliveEvent->resetEvent(frame);
    } catch (const IWin32APIException&) {
    }
    try {
        changedEvent->setEvent(frame);
    } catch (const IWin32APIException&) {
    }
}

unsigned WINAPI Win32PowerWatcher::powerWatcherThread(void* watcher) {
    return static_cast<Win32PowerWatcher*>(watcher)->runThread();
}

unsigned Win32PowerWatcher::runThread() {
    RootTrace root(kThreadFrame);
    try {
        window = Win32API_CreateWindowEx(root, watcherClassName(), libraryInstance());
        Win32API_SetWindowLongPtr(root, window, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(window, SW_HIDE);
        aliveEvent->setEvent(root);
        MSG message;
        while (Win32API_GetMessage(root, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (stopping)
            return 0;
        // Another program posted the quit message or sent WM_DESTROY: the
        // power state is no longer followed, which the owner must learn.
        StackTraceManager& frame = root;
        fail(frame, PowerWatcherException(frame.getTrace(), kLoopEndedMessage, false, 0));
        return 1;
    } catch (const IWin32APIException& e) {
        fail(root, e);
        return 1;
    }
}

LRESULT CALLBACK Win32PowerWatcher::staticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* watcher = reinterpret_cast<Win32PowerWatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (watcher != nullptr)
        return watcher->windowProc(window, message, wParam, lParam);
    // Before the watcher is attached only the window's own end is handled;
    // posted messages, the stop message among them, wait for the loop.
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void Win32PowerWatcher::answerPowerBroadcast(StackTraceManager& frame, WPARAM event, LRESULT& answer, bool& answered) {
    if (event == PBT_APMQUERYSUSPEND) {
        AutoMutexLock lock(frame, stateLock, INFINITE);
        answered = true;
        if (blockPowerDown) {
            answer = BROADCAST_QUERY_DENY;
            return;
        }
        suspendEvent->setEvent(frame);
        changedEvent->setEvent(frame);
        answer = TRUE;
        return;
    }
    if (event == PBT_APMSUSPEND) {
        // Current systems announce a sleep without querying first.
        suspendEvent->setEvent(frame);
        changedEvent->setEvent(frame);
        return;
    }
    if (endsSuspend(event)) {
        suspendEvent->resetEvent(frame);
        changedEvent->setEvent(frame);
    }
}

LRESULT Win32PowerWatcher::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        // The default procedure would destroy the window: only the owner ends it.
        return 0;
    case kStopMessage:
        if (stopping)
            DestroyWindow(window);
        return 0;
    case WM_POWERBROADCAST: {
        RootTrace root(kWindowProcFrame);
        LRESULT answer = 0;
        bool answered = false;
        try {
            answerPowerBroadcast(root, wParam, answer, answered);
        } catch (const IWin32APIException& e) {
            fail(root, e);
            answered = false;
        }
        if (answered)
            return answer;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

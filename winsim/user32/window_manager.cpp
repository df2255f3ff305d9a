// Windows and classes live in this process; each window belongs to the thread
// that created it, and a window's procedure runs only on that thread: sent
// messages from other threads wait in the owner's queue until the owner
// retrieves messages, as on Windows. A thread's windows end with the thread.
#include "window_manager.h"

#include "../kernel32/kernel_object.h"
#include "../kernel32/thread_termination.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

namespace winsim {
namespace user32 {
namespace {

// One registered class. It is identified by its name or atom together with record.hInstance, so
// two modules may each register the same name.
struct WindowClass {
    std::u16string name; // as registered
    std::u16string key;  // upper case, for lookups without regard to case
    WNDCLASSW record{};
    ATOM atom = 0;
    // Counts the live windows of the class; CreateWindowExW raises it and forgetWindow lowers it.
    // UnregisterClassW refuses while it is above zero.
    std::size_t windows = 0;
};

// One top-level window. thread is the creating thread, the only thread on which the procedure runs
// or DestroyWindow is allowed.
struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    std::u16string title;
    DWORD thread = 0;
    // Copied from the class at creation; SetWindowLongPtrW can replace it without touching the
    // class.
    WNDPROC procedure = nullptr;
    LONG_PTR userData = 0;
    bool visible = false;
};

// Shared by the sender and the owner's queue. done turns true once the owner's procedure has
// returned, or when the owner thread ends, in which case result stays 0.
struct SentMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
};

// Made per thread by ownQueue. Sent messages are handled before posted ones. The quit request is a
// flag rather than an entry, so it comes after all posted messages, and a second PostQuitMessage
// only replaces its code.
struct ThreadQueue {
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quitPosted = false;
    int quitCode = 0;
};

// Guarded by waitLock().
struct State {
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::map<uintptr_t, std::shared_ptr<Window>> windows; // by handle value: creation order
    std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    // Handles start here and only grow by 4, so the handle-ordered map lists windows oldest first
    // and a destroyed handle is never reused.
    uintptr_t nextWindow = 0x10020;
    ATOM nextAtom = 0xC000;
    unsigned failingPosts = 0; // PostMessageW calls still to fail with postError
    DWORD postError = 0;
};

State& state() {
    static State* instance = new State; // outlives every static destructor
    return *instance;
}

// Folds only ASCII a to z: "myWnd" gives "MYWND"; every other character keeps its case.
std::u16string upperKey(LPCWSTR text) {
    std::u16string key;
    for (; *text != 0; ++text)
        key += (*text >= u'a' && *text <= u'z') ? static_cast<char16_t>(*text - 32) : *text;
    return key;
}

// A pointer value up to 0xFFFF stands for a class atom, as MAKEINTATOM passes it.
bool isAtom(LPCWSTR name) { return reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF; }

// Scans in registration order. The first class that matches by atom or by case-insensitive name,
// and has the same hInstance, wins. The caller holds waitLock().
std::shared_ptr<WindowClass> findClass(LPCWSTR name, HINSTANCE instance) {
    for (const auto& c : state().classes) {
        const bool nameMatches =
            isAtom(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name)) : c->key == upperKey(name);
        if (nameMatches && c->record.hInstance == instance)
            return c;
    }
    return nullptr;
}

std::shared_ptr<Window> findWindow(HWND handle) {
    auto found = state().windows.find(reinterpret_cast<uintptr_t>(handle));
    return found == state().windows.end() ? nullptr : found->second;
}

void forgetWindow(const std::shared_ptr<Window>& window);

// Removes the thread's windows and queue when the thread ends; messages sent
// to it that were not handled return 0.
struct ThreadExit {
    // Stays zero until ownQueue records the thread, so a thread that never used windows does
    // nothing at exit.
    DWORD thread = 0;
    // No procedures are called here. The owned windows are collected before being forgotten,
    // because forgetWindow erases from the map being walked. Waiters are woken after the lock is
    // released, so waiting senders see done.
    ~ThreadExit() {
        if (thread == 0)
            return;
        {
            std::lock_guard<std::mutex> guard(waitLock());
            State& s = state();
            std::vector<std::shared_ptr<Window>> owned;
            for (const auto& entry : s.windows)
                if (entry.second->thread == thread)
                    owned.push_back(entry.second);
            for (const auto& window : owned)
                forgetWindow(window);
            auto queue = s.queues.find(thread);
            if (queue != s.queues.end()) {
                for (const auto& message : queue->second->sent)
                    message->done = true;
                s.queues.erase(queue);
            }
        }
        notifyWaiters();
    }
};

// Declared thread_local, so its destructor runs as each thread ends.
thread_local ThreadExit threadExit;

// The calling thread's queue, made on first use. Called with waitLock() held.
std::shared_ptr<ThreadQueue> ownQueue() {
    const DWORD thread = GetCurrentThreadId();
    // operator[] makes an empty slot for a thread seen for the first time; it is filled just
    // below.
    auto& queue = state().queues[thread];
    if (!queue) {
        queue = std::make_shared<ThreadQueue>();
        threadExit.thread = thread;
    }
    return queue;
}

// The caller holds waitLock(). Returns at once for a window already gone, so the class's window
// count drops only once per window.
void forgetWindow(const std::shared_ptr<Window>& window) {
    State& s = state();
    if (s.windows.erase(reinterpret_cast<uintptr_t>(window->handle)) == 0)
        return;
    --window->windowClass->windows;
    // Posted messages for a window that is gone are dropped.
    auto queue = s.queues.find(window->thread);
    if (queue != s.queues.end()) {
        auto& posted = queue->second->posted;
        for (auto it = posted.begin(); it != posted.end();)
            it = it->hwnd == window->handle ? posted.erase(it) : it + 1;
    }
}

// Reads the procedure under the lock but calls it without the lock, so a procedure may call back
// into these functions. A handle no longer known returns 0 without any call.
LRESULT callProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::mutex> guard(waitLock());
        auto window = findWindow(handle);
        if (window)
            procedure = window->procedure;
    }
    return procedure != nullptr ? procedure(handle, message, wParam, lParam) : 0;
}

// Handles one message sent to the calling thread from another, if any. Called
// and returns with guard locked.
bool handleOneSentMessage(std::unique_lock<std::mutex>& guard, const std::shared_ptr<ThreadQueue>& queue) {
    if (queue->sent.empty())
        return false;
    auto message = queue->sent.front();
    queue->sent.pop_front();
    guard.unlock();
    const LRESULT result = callProcedure(message->window, message->message, message->wParam, message->lParam);
    guard.lock();
    message->result = result;
    message->done = true;
    guard.unlock();
    notifyWaiters();
    guard.lock();
    return true;
}

// Returns on the next notifyWaiters, or after an hour at most; every caller rechecks its condition
// in a loop.
void waitABit(std::unique_lock<std::mutex>& guard) {
    waitForChange(guard, std::chrono::steady_clock::now() + std::chrono::hours(1));
}

// A null window matches any window. The range 0 to 0 matches every message; otherwise low and high
// are inclusive, so WM_USER to WM_USER matches only WM_USER.
bool filterMatches(const MSG& message, HWND window, UINT low, UINT high) {
    if (window != nullptr && message.hwnd != window)
        return false;
    return (low == 0 && high == 0) || (message.message >= low && message.message <= high);
}

// WM_DESTROY and WM_NCDESTROY are sent while the handle is still known, so callProcedure still
// reaches the procedure; only then is the window forgotten. Must run on the owner thread.
void destroyOwnWindow(HWND handle) {
    callProcedure(handle, WM_DESTROY, 0, 0);
    callProcedure(handle, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard<std::mutex> guard(waitLock());
        auto window = findWindow(handle);
        if (window)
            forgetWindow(window);
    }
    notifyWaiters();
}

} // namespace

// Every window here is top-level, since CreateWindowExW refuses a parent.
std::size_t windowCount() {
    std::lock_guard<std::mutex> guard(waitLock());
    return state().windows.size();
}

std::size_t windowClassCount() {
    std::lock_guard<std::mutex> guard(waitLock());
    return state().classes.size();
}

// Replaces any earlier setting; a count of 0 stops the failures.
void failPostMessages(unsigned count, DWORD error) {
    std::lock_guard<std::mutex> guard(waitLock());
    state().failingPosts = count;
    state().postError = error;
}

// Returns a copy in handle order, oldest first, so callers can send to each window without holding
// the lock.
std::vector<HWND> topLevelWindows() {
    std::lock_guard<std::mutex> guard(waitLock());
    std::vector<HWND> handles;
    for (const auto& entry : state().windows)
        handles.push_back(entry.second->handle);
    return handles;
}

} // namespace user32
} // namespace winsim

using namespace winsim;
using namespace winsim::user32;

// Fails with ERROR_INVALID_PARAMETER for an atom or empty class name, a missing procedure or
// negative extra sizes. A name already registered for the same hInstance, in any ASCII case, fails
// with ERROR_CLASS_ALREADY_EXISTS.
extern "C" ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass) {
    if (lpWndClass == nullptr || lpWndClass->lpszClassName == nullptr || isAtom(lpWndClass->lpszClassName) ||
        lpWndClass->lpszClassName[0] == 0 || lpWndClass->lpfnWndProc == nullptr || lpWndClass->cbClsExtra < 0 ||
        lpWndClass->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> guard(waitLock());
    if (findClass(lpWndClass->lpszClassName, lpWndClass->hInstance)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto windowClass = std::make_shared<WindowClass>();
    windowClass->name = lpWndClass->lpszClassName;
    windowClass->key = upperKey(lpWndClass->lpszClassName);
    windowClass->record = *lpWndClass;
    windowClass->record.lpszClassName = nullptr; // the caller's text need not outlive the call
    windowClass->record.lpszMenuName = nullptr;
    // Each registration takes the next atom, and atoms are not reused after UnregisterClassW.
    windowClass->atom = state().nextAtom++;
    state().classes.push_back(windowClass);
    return windowClass->atom;
}

// A class with live windows stays registered. The class is erased by identity, so a class of the
// same name under another hInstance is untouched.
extern "C" BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
    if (lpClassName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(waitLock());
    auto windowClass = findClass(lpClassName, hInstance);
    if (!windowClass) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (windowClass->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    auto& classes = state().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (*it == windowClass) {
            classes.erase(it);
            break;
        }
    }
    return TRUE;
}

// The copy comes back with null lpszClassName and lpszMenuName, since both were cleared at
// registration.
extern "C" BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
    if (lpClassName == nullptr || lpWndClass == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(waitLock());
    auto windowClass = findClass(lpClassName, hInstance);
    if (!windowClass) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *lpWndClass = windowClass->record;
    return TRUE;
}

extern "C" HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                       int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                       HINSTANCE hInstance, LPVOID lpParam) {
    if (hWndParent != nullptr) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED); // child and message-only windows are not simulated
        return nullptr;
    }
    if (lpClassName == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    HWND handle = nullptr;
    {
        std::lock_guard<std::mutex> guard(waitLock());
        auto windowClass = findClass(lpClassName, hInstance);
        if (!windowClass) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // Gives the creating thread a queue, so other threads can post and send to the window and
        // the thread's exit cleans the window up.
        ownQueue();
        auto window = std::make_shared<Window>();
        window->handle = handle = reinterpret_cast<HWND>(state().nextWindow);
        state().nextWindow += 4;
        window->windowClass = windowClass;
        window->title = lpWindowName != nullptr ? lpWindowName : u"";
        window->thread = GetCurrentThreadId();
        window->procedure = windowClass->record.lpfnWndProc;
        window->visible = (dwStyle & WS_VISIBLE) != 0;
        ++windowClass->windows;
        // The window is stored before WM_NCCREATE so the procedure can already use its handle
        // through these functions.
        state().windows.emplace(reinterpret_cast<uintptr_t>(handle), window);
    }
    // The fields follow CREATESTRUCTW order: lpCreateParams, hInstance, hMenu, hwndParent, cy, cx,
    // y, x, style, lpszName, lpszClass, dwExStyle.
    CREATESTRUCTW create{
        lpParam,      hInstance,   hMenu,    hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
        lpWindowName, lpClassName, dwExStyle};
    // A procedure that refuses its window ends it at once.
    if (callProcedure(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0) {
        // A refusal at WM_NCCREATE gets only WM_NCDESTROY, not WM_DESTROY.
        callProcedure(handle, WM_NCDESTROY, 0, 0);
        std::lock_guard<std::mutex> guard(waitLock());
        auto window = findWindow(handle);
        if (window)
            forgetWindow(window);
        return nullptr;
    }
    // A WM_CREATE answer of -1 goes through the full destruction, WM_DESTROY included; any other
    // answer keeps the window.
    if (callProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        destroyOwnWindow(handle);
        return nullptr;
    }
    return handle;
}

// Checks under the lock but destroys only after releasing it, since destroyOwnWindow runs the
// procedure. A window of another thread fails with ERROR_ACCESS_DENIED.
extern "C" BOOL WINAPI DestroyWindow(HWND hWnd) {
    {
        std::lock_guard<std::mutex> guard(waitLock());
        auto window = findWindow(hWnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (window->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    destroyOwnWindow(hWnd);
    return TRUE;
}

extern "C" BOOL WINAPI IsWindow(HWND hWnd) {
    std::lock_guard<std::mutex> guard(waitLock());
    return findWindow(hWnd) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI IsWindowVisible(HWND hWnd) {
    std::lock_guard<std::mutex> guard(waitLock());
    auto window = findWindow(hWnd);
    return window && window->visible ? TRUE : FALSE;
}

// Any command except SW_HIDE makes the window visible; the return value says whether it was
// visible before.
extern "C" BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    std::lock_guard<std::mutex> guard(waitLock());
    auto window = findWindow(hWnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool wasVisible = window->visible;
    window->visible = nCmdShow != SW_HIDE;
    return wasVisible ? TRUE : FALSE;
}

// WM_NCCREATE answers TRUE, so a procedure that passes it here lets creation go on. WM_CLOSE
// destroys the window, and every other message gives 0.
extern "C" LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM, LPARAM) {
    switch (Msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    default:
        return 0;
    }
}

// Only GWLP_USERDATA and GWLP_WNDPROC are kept. A null procedure is refused and the old one stays.
extern "C" LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    std::lock_guard<std::mutex> guard(waitLock());
    auto window = findWindow(hWnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR previous = 0;
    switch (nIndex) {
    case GWLP_USERDATA:
        previous = window->userData;
        window->userData = dwNewLong;
        return previous;
    case GWLP_WNDPROC:
        previous = reinterpret_cast<LONG_PTR>(window->procedure);
        if (dwNewLong == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        window->procedure = reinterpret_cast<WNDPROC>(dwNewLong);
        return previous;
    default:
        SetLastError(1413); // ERROR_INVALID_INDEX
        return 0;
    }
}

extern "C" LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
    std::lock_guard<std::mutex> guard(waitLock());
    auto window = findWindow(hWnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (nIndex) {
    case GWLP_USERDATA:
        return window->userData;
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->procedure);
    default:
        SetLastError(1413); // ERROR_INVALID_INDEX
        return 0;
    }
}

// Windows live only in this process, so the process id returned is always the caller's.
extern "C" DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    std::lock_guard<std::mutex> guard(waitLock());
    auto window = findWindow(hWnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (lpdwProcessId != nullptr)
        *lpdwProcessId = GetCurrentProcessId();
    return window->thread;
}

// Searches in handle order, starting after hWndChildAfter when it is given. The class matches by
// atom or case-insensitive name, the title matches exactly, and the first match is returned.
extern "C" HWND WINAPI FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow) {
    if (hWndParent != nullptr) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(waitLock());
    auto& windows = state().windows;
    auto it = windows.begin();
    if (hWndChildAfter != nullptr) {
        it = windows.upper_bound(reinterpret_cast<uintptr_t>(hWndChildAfter));
        if (!findWindow(hWndChildAfter)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    for (; it != windows.end(); ++it) {
        const Window& window = *it->second;
        if (lpszClass != nullptr) {
            const bool classMatches = isAtom(lpszClass) ? window.windowClass->atom ==
                                                              static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(lpszClass))
                                                        : window.windowClass->key == upperKey(lpszClass);
            if (!classMatches)
                continue;
        }
        if (lpszWindow != nullptr && window.title != std::u16string(lpszWindow))
            continue;
        return window.handle;
    }
    SetLastError(ERROR_FILE_NOT_FOUND); // what the system reports when no window matches
    return nullptr;
}

extern "C" HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    return FindWindowExW(nullptr, nullptr, lpClassName, lpWindowName);
}

// Returns -1 for a null lpMsg or an unknown hWnd, FALSE for WM_QUIT (whether posted or from
// PostQuitMessage), and TRUE otherwise.
extern "C" BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (lpMsg == nullptr) {
        SetLastError(ERROR_NOACCESS);
        return -1;
    }
    std::unique_lock<std::mutex> guard(waitLock());
    if (hWnd != nullptr && !findWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    auto queue = ownQueue();
    // Each round handles one sent message before looking at posted ones. It then takes the oldest
    // posted message that passes the filter, then a pending quit, and otherwise waits for a
    // change.
    for (;;) {
        terminationPoint();
        if (handleOneSentMessage(guard, queue))
            continue;
        for (auto it = queue->posted.begin(); it != queue->posted.end(); ++it) {
            if (filterMatches(*it, hWnd, wMsgFilterMin, wMsgFilterMax)) {
                *lpMsg = *it;
                queue->posted.erase(it);
                return lpMsg->message != WM_QUIT ? TRUE : FALSE;
            }
        }
        if (queue->quitPosted) {
            // The quit message comes once nothing else is posted, whatever the filter.
            queue->quitPosted = false;
            *lpMsg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0, GetTickCount(), {0, 0}};
            return FALSE;
        }
        waitABit(guard);
    }
}

extern "C" BOOL WINAPI TranslateMessage(const MSG*) {
    return FALSE; // no keyboard: no message turns into characters
}

// Only the owner thread may dispatch, and the procedure runs without the lock.
extern "C" LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr)
        return 0; // a thread message has no procedure to go to
    {
        std::lock_guard<std::mutex> guard(waitLock());
        auto window = findWindow(lpMsg->hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (window->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
    }
    return callProcedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// The forced failures count down before the handle is checked, so every call counts, even one with
// a bad handle. A null hWnd posts a thread message to the caller's own queue.
extern "C" BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> guard(waitLock());
        if (state().failingPosts > 0) {
            --state().failingPosts;
            SetLastError(state().postError);
            return FALSE;
        }
        std::shared_ptr<ThreadQueue> queue;
        if (hWnd == nullptr) {
            queue = ownQueue();
        } else {
            auto window = findWindow(hWnd);
            if (!window) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            auto found = state().queues.find(window->thread);
            if (found == state().queues.end()) {
                SetLastError(ERROR_INVALID_THREAD_ID);
                return FALSE;
            }
            queue = found->second;
        }
        queue->posted.push_back(MSG{hWnd, Msg, wParam, lParam, GetTickCount(), {0, 0}});
    }
    // Wakes a GetMessageW that is waiting on the target thread.
    notifyWaiters();
    return TRUE;
}

// On the owner thread the procedure is called directly. Otherwise the message is queued for the
// owner and the caller waits for done; if the owner thread ends first, the result is 0.
extern "C" LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::unique_lock<std::mutex> guard(waitLock());
    auto window = findWindow(hWnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (window->thread == GetCurrentThreadId()) {
        guard.unlock();
        return callProcedure(hWnd, Msg, wParam, lParam);
    }
    auto target = state().queues.find(window->thread);
    if (target == state().queues.end()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return 0;
    }
    auto message = std::make_shared<SentMessage>(SentMessage{hWnd, Msg, wParam, lParam});
    target->second->sent.push_back(message);
    guard.unlock();
    notifyWaiters();
    guard.lock();
    // While waiting, messages sent to this thread are handled, so two threads
    // sending to each other do not block for ever.
    auto own = ownQueue();
    while (!message->done) {
        terminationPoint();
        if (!handleOneSentMessage(guard, own))
            waitABit(guard);
    }
    return message->result;
}

// Sets the flag rather than posting, so a second call before GetMessageW changes only the exit
// code.
extern "C" void WINAPI PostQuitMessage(int nExitCode) {
    {
        std::lock_guard<std::mutex> guard(waitLock());
        auto queue = ownQueue();
        queue->quitPosted = true;
        queue->quitCode = nExitCode;
    }
    notifyWaiters();
}

extern "C" HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(lpCursorName);
    // The system's cursors are numbered 32512 (arrow) to 32651 (help).
    if (hInstance != nullptr || id < 32512 || id > 32651) {
        SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    // Each cursor gets its own handle: 32512 gives 0x00C10000 + 32512 = 0x00C17F00.
    return reinterpret_cast<HCURSOR>(0x00C10000 + id);
}

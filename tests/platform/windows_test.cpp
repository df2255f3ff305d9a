// Window classes, windows with user data, per-thread message queues and
// messages sent across threads: what the power watcher stands on.
#include "conformance.h"

#include <string>
#include <vector>

namespace {

// The running executable's module handle, used as hInstance for every class and window here.
HINSTANCE self() { return GetModuleHandleW(nullptr); }

// A view of the string as a wide-string pointer, valid only while the string lives.
LPCWSTR wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// What a window procedure saw, for the tests to read back.
struct Seen {
    // Every message the procedure received, in order of arrival.
    std::vector<UINT> messages;
    LPVOID createParameter = nullptr;
    // The id of the thread on which the procedure last ran.
    DWORD thread = 0;
    // Returned for WM_CREATE; -1 makes creation fail.
    LRESULT createAnswer = 0;
    // FALSE makes WM_NCCREATE refuse the window.
    BOOL ncCreateAnswer = TRUE;
};
// Recording is off while null. A test sets it before creating or sending and clears it afterwards,
// and the procedure reads it on whichever thread it runs on.
Seen* seen = nullptr;
// Set on the threads that run a message loop of their own.
thread_local bool quitOnDestroy = false;

// The one procedure for every class in these tests: it records into seen when that is set, lets a
// test refuse creation, answers WM_USER + 1, WM_DESTROY and WM_USER + 2, and passes everything
// else to DefWindowProcW.
LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (seen != nullptr) {
        seen->messages.push_back(message);
        seen->thread = GetCurrentThreadId();
        if (message == WM_NCCREATE || message == WM_CREATE)
            seen->createParameter = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams;
        if (message == WM_NCCREATE && !seen->ncCreateAnswer)
            return FALSE;
        if (message == WM_CREATE)
            return seen->createAnswer;
    }
    switch (message) {
    // Another thread posts this so that the window's own thread destroys it, because DestroyWindow
    // from any other thread is refused.
    case WM_USER + 1:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        // Ends a LoopThread's message loop with code 5; on threads without the flag no quit is
        // posted.
        if (quitOnDestroy)
            PostQuitMessage(5);
        return 0;
    case WM_USER + 2:
        // The arithmetic lets a caller see that the procedure ran: wParam 7 answers 15, and 20
        // answers 41.
        return static_cast<LRESULT>(wParam * 2 + 1);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Registers a uniquely named class when constructed, and atom stays 0 if registration fails. It
// has no destructor, so each test unregisters its class itself.
struct RegisteredClass {
    std::u16string name;
    ATOM atom = 0;
    explicit RegisteredClass(const char* stem) : name(uniqueName(stem)) {
        WNDCLASSW record{};
        record.style = CS_HREDRAW | CS_VREDRAW;
        record.lpfnWndProc = recordingProcedure;
        record.hInstance = self();
        record.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        record.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        record.lpszClassName = wide(name);
        atom = RegisterClassW(&record);
    }
};

// Creates a top-level window without WS_VISIBLE, so it starts hidden, and passes parameter through
// as lpCreateParams.
HWND makeWindow(const std::u16string& className, LPVOID parameter = nullptr) {
    return CreateWindowExW(0, wide(className), TEXT(""), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, self(), parameter);
}

bool contains(const std::vector<UINT>& messages, UINT message) {
    for (UINT m : messages)
        if (m == message)
            return true;
    return false;
}

} // namespace

TEST(Windows, ClassesRegisterOncePerInstanceAndGoOnlyWithoutWindows) {
    RegisteredClass windowClass("wl.class");
    ASSERT_NE(windowClass.atom, 0);
    WNDCLASSW again{};
    again.lpfnWndProc = recordingProcedure;
    again.hInstance = self();
    again.lpszClassName = wide(windowClass.name);
    // Registering the same name for the same instance a second time fails.
    EXPECT_EQ(CALL(RegisterClassW(&again)), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    WNDCLASSW record{};
    ASSERT_TRUE(CALL(GetClassInfoW(self(), wide(windowClass.name), &record)));
    EXPECT_EQ(record.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(record.hInstance, self());
    EXPECT_EQ(record.hbrBackground, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_NE(record.hCursor, nullptr);

    HWND window = makeWindow(windowClass.name);
    ASSERT_NE(window, nullptr);
    // A class that still has a live window cannot be unregistered.
    EXPECT_FALSE(CALL(UnregisterClassW(wide(windowClass.name), self())));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(CALL(UnregisterClassW(wide(windowClass.name), self())));
    EXPECT_FALSE(CALL(UnregisterClassW(wide(windowClass.name), self())));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    EXPECT_FALSE(CALL(GetClassInfoW(self(), wide(windowClass.name), &record)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    // Creating a window of a class that is no longer registered fails.
    EXPECT_EQ(CALL(makeWindow(windowClass.name)), nullptr);
    const DWORD unknownClassError = GetLastError();
    KNOWN_WINE_DIFFERENCE("CreateWindowExW reports ERROR_CLASS_DOES_NOT_EXIST for an unknown class");
    EXPECT_EQ(unknownClassError, static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST(Windows, CreationTellsTheProcedureWhichMayRefuse) {
    RegisteredClass windowClass("wl.create");
    Seen record;
    seen = &record;
    int parameter = 0;
    HWND window = makeWindow(windowClass.name, &parameter);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(contains(record.messages, WM_NCCREATE));
    EXPECT_TRUE(contains(record.messages, WM_CREATE));
    EXPECT_EQ(record.createParameter, &parameter);
    EXPECT_FALSE(IsWindowVisible(window)) << "not shown without WS_VISIBLE";
    // ShowWindow returns the previous visibility rather than success: FALSE here, and TRUE once
    // the window has been shown.
    EXPECT_FALSE(ShowWindow(window, SW_SHOW)) << "was hidden";
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(ShowWindow(window, SW_HIDE)) << "was shown";
    EXPECT_FALSE(IsWindowVisible(window));
    // Cleared so that only the destruction messages are checked next.
    record.messages.clear();
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(contains(record.messages, WM_DESTROY));
    EXPECT_TRUE(contains(record.messages, WM_NCDESTROY));
    EXPECT_FALSE(IsWindow(window));

    // Refused at WM_NCCREATE, and at WM_CREATE (which then destroys it).
    record = Seen{};
    // Refusing at WM_NCCREATE makes CreateWindowExW return null.
    record.ncCreateAnswer = FALSE;
    EXPECT_EQ(makeWindow(windowClass.name), nullptr);
    record = Seen{};
    // Returning -1 from WM_CREATE fails creation after the window already exists, and the window
    // is destroyed before the call returns.
    record.createAnswer = -1;
    EXPECT_EQ(makeWindow(windowClass.name), nullptr);
    seen = nullptr;
    EXPECT_TRUE(UnregisterClassW(wide(windowClass.name), self())) << "the refused windows are gone";
}

TEST(Windows, UserDataHoldsAPointerAndReportsThePreviousValue) {
    RegisteredClass windowClass("wl.data");
    HWND window = makeWindow(windowClass.name);
    ASSERT_NE(window, nullptr);
    int target = 0;
    SetLastError(0);
    // A previous value of 0 cannot be told apart from failure by the return value alone, so the
    // last error is cleared first and checked afterwards.
    EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&target)), 0);
    EXPECT_EQ(GetLastError(), 0u) << "a previous 0 is no failure";
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&target));
    // Setting a new value returns the previous pointer.
    EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, 0), reinterpret_cast<LONG_PTR>(&target));
    EXPECT_TRUE(DestroyWindow(window));
    // After destruction the handle is stale, and each call below fails with
    // ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(CALL(SetWindowLongPtrW(window, GWLP_USERDATA, 1)), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(CALL(ShowWindow(window, SW_HIDE)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(CALL(PostMessageW(window, WM_USER, 0, 0)), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_TRUE(UnregisterClassW(wide(windowClass.name), self()));
}

TEST(Windows, PostedMessagesComeInOrderAndTheQuitMessageLast) {
    RegisteredClass windowClass("wl.post");
    HWND window = makeWindow(windowClass.name);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(PostMessageW(window, WM_USER + 2, 20, 0));
    // The quit is posted between the two messages, yet it arrives only after both, because WM_QUIT
    // is delivered only once the queue holds nothing else.
    PostQuitMessage(9);
    EXPECT_TRUE(PostMessageW(window, WM_USER + 2, 21, 0));
    MSG message{};
    for (WPARAM expected : {20u, 21u}) {
        ASSERT_EQ(CALL(GetMessageW(&message, nullptr, 0, 0)), TRUE);
        EXPECT_EQ(message.hwnd, window);
        EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 2));
        EXPECT_EQ(message.wParam, expected);
        // TranslateMessage returns FALSE for a message that is not a key message.
        EXPECT_FALSE(TranslateMessage(&message));
        // Dispatching calls the procedure and returns its answer: 2 × 20 + 1 = 41, then 43.
        EXPECT_EQ(DispatchMessageW(&message), static_cast<LRESULT>(expected * 2 + 1));
    }
    // GetMessageW returns FALSE for WM_QUIT, whose wParam carries the code 9.
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 9u);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassW(wide(windowClass.name), self()));
}

// Runs on its own thread: it marks the thread to quit when its window is destroyed, creates a
// window there and sets ready. It then either returns at once or pumps messages until WM_QUIT and
// stores that message's code.
struct LoopThread {
    std::u16string className;
    // A manual-reset event, so any wait made after it is set returns at once.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND window = nullptr;
    DWORD id = 0;
    // When true, the thread ends without destroying its window, to show that the thread's end
    // destroys it.
    bool keepWindowAtEnd = false;
    // Stays -1 unless the loop ends on WM_QUIT.
    int quitCode = -1;
    static DWORD WINAPI run(LPVOID parameter) {
        auto* self = static_cast<LoopThread*>(parameter);
        quitOnDestroy = true;
        self->id = GetCurrentThreadId();
        self->window = makeWindow(self->className);
        SetEvent(self->ready);
        if (self->keepWindowAtEnd)
            return 0;
        MSG message{};
        BOOL result;
        // GetMessageW returns 0 for WM_QUIT and -1 on error, and either value ends the loop.
        while ((result = GetMessageW(&message, nullptr, 0, 0)) > 0)
            DispatchMessageW(&message);
        self->quitCode = static_cast<int>(message.wParam);
        return 0;
    }
};

TEST(Windows, MessagesSentFromAnotherThreadRunOnTheWindowsThread) {
    RegisteredClass windowClass("wl.send");
    LoopThread loop{windowClass.name};
    HANDLE thread = CreateThread(nullptr, 0, LoopThread::run, &loop, 0, nullptr);
    // window and id are written before ready is set, so they can be read once this wait returns.
    WaitForSingleObject(loop.ready, INFINITE);
    ASSERT_NE(loop.window, nullptr);
    EXPECT_EQ(FindWindowW(wide(windowClass.name), nullptr), loop.window) << "hidden windows are found too";
    EXPECT_EQ(GetWindowThreadProcessId(loop.window, nullptr), loop.id);

    Seen record;
    seen = &record;
    // Sending from another thread blocks until the window's own thread has run the procedure: 7 ×
    // 2 + 1 = 15, and record.thread is the loop thread's id.
    EXPECT_EQ(SendMessageW(loop.window, WM_USER + 2, 7, 0), 15);
    EXPECT_EQ(record.thread, loop.id);
    seen = nullptr;
    EXPECT_EQ(SendMessageW(loop.window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), 0)
        << "the default procedure's answer";

    // Only the thread that owns a window may destroy it; from here the call fails with
    // ERROR_ACCESS_DENIED.
    EXPECT_FALSE(CALL(DestroyWindow(loop.window)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The loop thread destroys its own window, WM_DESTROY posts quit code 5, and that ends its
    // loop and then the thread.
    EXPECT_TRUE(PostMessageW(loop.window, WM_USER + 1, 0, 0));
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(loop.quitCode, 5);
    EXPECT_FALSE(IsWindow(loop.window));
    CloseHandle(thread);
    CloseHandle(loop.ready);
    EXPECT_TRUE(UnregisterClassW(wide(windowClass.name), self()));
}

TEST(Windows, AThreadsWindowsEndWithTheThread) {
    RegisteredClass windowClass("wl.end");
    LoopThread loop{windowClass.name};
    loop.keepWindowAtEnd = true;
    HANDLE thread = CreateThread(nullptr, 0, LoopThread::run, &loop, 0, nullptr);
    // The thread returns right after setting ready and never runs a message loop.
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    ASSERT_NE(loop.window, nullptr);
    // The thread's window was destroyed when the thread ended.
    EXPECT_FALSE(IsWindow(loop.window));
    EXPECT_TRUE(UnregisterClassW(wide(windowClass.name), self())) << "no window of the class is left";
    CloseHandle(thread);
    CloseHandle(loop.ready);
}

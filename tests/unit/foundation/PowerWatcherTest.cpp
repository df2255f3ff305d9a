// The power watcher: its shared window class, its hidden window on a thread
// of its own, the answers to power broadcasts, the dead state and its end.
// Broadcasts are sent to the window found by its class name, as the system
// sends them (SendMessageW returns once the watcher's thread handled it).
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Win32TestSupport.h"
#include "foundation/PowerWatcherException.h"
#include "foundation/win32api/Win32APIException.h"
#include "foundation/win32api/Win32PowerWatcher.h"

#ifndef _WIN32
#include <winsim/testing.h>
#endif

using namespace com::KeloVantrix;
using namespace com::KeloVantrix::win32api;
using namespace foundation_test;

namespace {

// The class name the watchers register: the prefix and this program's module
// handle (the foundation is linked into the test program) in lower-case
// hexadecimal without leading zeros.
std::u16string expectedClassName() {
    std::u16string name = u"com.KeloVantrix.win32api.Win32PowerWatcher.procId.";
    UINT_PTR value = reinterpret_cast<UINT_PTR>(GetModuleHandleW(nullptr));
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>("0123456789abcdef"[value % 16]));
        value /= 16;
    } while (value != 0);
    return name + digits;
}

LPCWSTR wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

bool classRegistered() {
    WNDCLASSW record{};
    return GetClassInfoW(GetModuleHandleW(nullptr), wide(expectedClassName()), &record) != FALSE;
}

std::vector<HWND> watcherWindows() {
    std::vector<HWND> windows;
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, wide(expectedClassName()), nullptr)) != nullptr)
        windows.push_back(window);
    return windows;
}

LRESULT broadcast(HWND window, WPARAM event) { return SendMessageW(window, WM_POWERBROADCAST, event, 0); }

// Whether the watcher's native object was signalled, taking the signal.
bool signalled(IWin32PowerWatcher* watcher, StackTraceManager& caller) {
    return WaitForSingleObject(watcher->getNativeObject(caller), 0) == WAIT_OBJECT_0;
}

class PowerWatcherTest : public Win32LeakCheck {
  protected:
    TestRoot root;
};

TEST_F(PowerWatcherTest, WatchersShareOneClassWhichTheLastUnregistersAndTheNextRegistersAgain) {
    ASSERT_FALSE(classRegistered());
    InterfacePtr<IWin32PowerWatcher> first(new (root) Win32PowerWatcher(root));
    ASSERT_TRUE(classRegistered());
    WNDCLASSW record{};
    ASSERT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), wide(expectedClassName()), &record));
    EXPECT_EQ(record.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(record.hbrBackground, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(record.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(record.hIcon, nullptr);
    EXPECT_EQ(record.cbClsExtra, 0);
    EXPECT_EQ(record.cbWndExtra, 0);

    InterfacePtr<IWin32PowerWatcher> second(new (root) Win32PowerWatcher(root));
    const std::vector<HWND> windows = watcherWindows();
    ASSERT_EQ(windows.size(), 2u);
    for (HWND window : windows) {
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_NE(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId()) << "a thread of its own";
    }
    EXPECT_NE(GetWindowThreadProcessId(windows[0], nullptr), GetWindowThreadProcessId(windows[1], nullptr));

    first = InterfacePtr<IWin32PowerWatcher>();
    EXPECT_TRUE(classRegistered()) << "the second watcher still uses the class";
    EXPECT_EQ(watcherWindows().size(), 1u);
    second = InterfacePtr<IWin32PowerWatcher>();
    EXPECT_FALSE(classRegistered());
    EXPECT_TRUE(watcherWindows().empty());

    InterfacePtr<IWin32PowerWatcher> third(new (root) Win32PowerWatcher(root));
    EXPECT_TRUE(classRegistered());
    EXPECT_TRUE(third->isPowerReady(root));
}

TEST_F(PowerWatcherTest, AGrantedSuspendQueryMakesThePowerNotReadyUntilAResumeOrFailedQuery) {
    InterfacePtr<IWin32PowerWatcher> watcher(new (root) Win32PowerWatcher(root));
    const std::vector<HWND> windows = watcherWindows();
    ASSERT_EQ(windows.size(), 1u);
    const HWND window = windows[0];
    watcher->assertPowerReady(root);
    EXPECT_FALSE(signalled(watcher.get(), root));

    const WPARAM endings[] = {PBT_APMRESUMESUSPEND, PBT_APMRESUMEAUTOMATIC,    PBT_APMRESUMECRITICAL,
                              PBT_APMRESUMESTANDBY, PBT_APMQUERYSUSPENDFAILED, PBT_APMQUERYSTANDBYFAILED};
    for (WPARAM ending : endings) {
        EXPECT_EQ(broadcast(window, PBT_APMQUERYSUSPEND), TRUE) << "granted";
        EXPECT_TRUE(signalled(watcher.get(), root)) << "once per granted query";
        EXPECT_FALSE(signalled(watcher.get(), root));
        EXPECT_FALSE(watcher->isPowerReady(root));
        const auto notReady = thrownBy<PowerWatcherException>([&] { watcher->assertPowerReady(root); });
        ASSERT_TRUE(notReady);
        EXPECT_EQ(notReady->getCode(), 1);
        EXPECT_EQ(narrow(notReady->getMessage()),
                  "Win32PowerWatcher::assertPowerReady - the system power is not ready");
        EXPECT_EQ(notReady->getCause(), nullptr);

        // Events that neither query nor end a suspend change nothing.
        for (WPARAM other :
             {PBT_APMSTANDBY, PBT_APMQUERYSTANDBY, PBT_APMBATTERYLOW, PBT_APMPOWERSTATUSCHANGE, PBT_APMOEMEVENT}) {
            broadcast(window, other);
            EXPECT_FALSE(watcher->isPowerReady(root)) << "event " << other;
            EXPECT_FALSE(signalled(watcher.get(), root)) << "event " << other;
        }

        broadcast(window, ending);
        EXPECT_TRUE(signalled(watcher.get(), root)) << "event " << ending;
        EXPECT_FALSE(signalled(watcher.get(), root)) << "event " << ending;
        EXPECT_TRUE(watcher->isPowerReady(root)) << "event " << ending;
        watcher->assertPowerReady(root);
    }
}

// The system announces a sleep without asking first on every current system:
// the announcement alone makes the power not ready, even where queries are
// refused, until the resume.
TEST_F(PowerWatcherTest, ASuspendAnnouncementMakesThePowerNotReadyUntilTheResume) {
    InterfacePtr<IWin32PowerWatcher> watcher(new (root) Win32PowerWatcher(root));
    ASSERT_EQ(watcherWindows().size(), 1u);
    const HWND window = watcherWindows()[0];
    for (bool blocked : {false, true}) {
        watcher->setBlockPowerDown(root, blocked);
        for (WPARAM resume : {PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND}) {
            broadcast(window, PBT_APMSUSPEND);
            EXPECT_TRUE(signalled(watcher.get(), root)) << "resume " << resume;
            EXPECT_FALSE(watcher->isPowerReady(root)) << "resume " << resume;
            const auto notReady = thrownBy<PowerWatcherException>([&] { watcher->assertPowerReady(root); });
            ASSERT_TRUE(notReady);
            EXPECT_EQ(notReady->getCode(), 1);
            broadcast(window, resume);
            EXPECT_TRUE(signalled(watcher.get(), root)) << "resume " << resume;
            EXPECT_TRUE(watcher->isPowerReady(root)) << "resume " << resume;
        }
    }
    // A resume with nothing to end still signals.
    broadcast(window, PBT_APMRESUMEAUTOMATIC);
    EXPECT_TRUE(signalled(watcher.get(), root));
    EXPECT_TRUE(watcher->isPowerReady(root));
}

TEST_F(PowerWatcherTest, ABlockedWatcherRefusesTheQueryAndStaysReady) {
    InterfacePtr<IWin32PowerWatcher> watcher(new (root) Win32PowerWatcher(root));
    ASSERT_EQ(watcherWindows().size(), 1u);
    const HWND window = watcherWindows()[0];
    watcher->setBlockPowerDown(root, true);
    EXPECT_EQ(broadcast(window, PBT_APMQUERYSUSPEND), static_cast<LRESULT>(BROADCAST_QUERY_DENY));
    EXPECT_TRUE(watcher->isPowerReady(root));
    EXPECT_FALSE(signalled(watcher.get(), root)) << "a refused query signals nothing";
    watcher->setBlockPowerDown(root, false);
    EXPECT_EQ(broadcast(window, PBT_APMQUERYSUSPEND), TRUE);
    EXPECT_FALSE(watcher->isPowerReady(root));
}

#ifndef _WIN32
TEST_F(PowerWatcherTest, TheSystemsBroadcastReachesEveryWatcher) {
    InterfacePtr<IWin32PowerWatcher> blocked(new (root) Win32PowerWatcher(root));
    InterfacePtr<IWin32PowerWatcher> open(new (root) Win32PowerWatcher(root));
    blocked->setBlockPowerDown(root, true);
    const std::vector<LONG_PTR> answers = winsim::testing::broadcastPowerEvent(PBT_APMQUERYSUSPEND);
    EXPECT_EQ(answers, (std::vector<LONG_PTR>{BROADCAST_QUERY_DENY, TRUE}));
    EXPECT_TRUE(blocked->isPowerReady(root));
    EXPECT_FALSE(open->isPowerReady(root));
    winsim::testing::broadcastPowerEvent(PBT_APMRESUMESUSPEND);
    EXPECT_TRUE(open->isPowerReady(root));
}
#endif

LRESULT CALLBACK refuseEveryWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        return FALSE;
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(PowerWatcherTest, AWatcherWhoseWindowCannotBeMadeFailsWithCodeZeroAndTheCreationAsCause) {
    // The class exists already, with a procedure that refuses its windows:
    // the watcher accepts the class and its window creation fails.
    const std::u16string name = expectedClassName();
    WNDCLASSW refusing{};
    refusing.lpfnWndProc = &refuseEveryWindow;
    refusing.hInstance = GetModuleHandleW(nullptr);
    refusing.lpszClassName = wide(name);
    ASSERT_NE(RegisterClassW(&refusing), 0);

    const auto e = thrownBy<PowerWatcherException>(
        [&] { InterfacePtr<IWin32PowerWatcher> w(new (root) Win32PowerWatcher(root)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getCode(), 0);
    EXPECT_EQ(narrow(e->getMessage()), "The power watch thread & window died");
    const auto* cause = dynamic_cast<const IWin32APIException*>(e->getCause());
    ASSERT_NE(cause, nullptr);
    EXPECT_EQ(cause->getApiId(), 64u);
    EXPECT_EQ(cause->getResult().resultType, static_cast<UINT32>(ResultType_HWND));
    EXPECT_EQ(frameNames(*cause->getStackTrace()).back(), "com::KeloVantrix::win32api::Win32API_CreateWindowEx");
    EXPECT_EQ(frameNames(*e->getStackTrace()).back(),
              "com::KeloVantrix::win32api::Win32PowerWatcher::Win32PowerWatcher");
    // The failed watcher counted itself out again and so unregistered the class.
    EXPECT_FALSE(classRegistered());
    EXPECT_TRUE(watcherWindows().empty());
}

// Messages sent to a thread that has stopped retrieving wait for its end, so
// a few round trips see the window go with the thread.
void waitForTheWindowsThreadToEnd(HWND window) {
    for (int attempt = 0; attempt < 1000 && IsWindow(window); ++attempt)
        SendMessageW(window, WM_NULL, 0, 0);
}

TEST_F(PowerWatcherTest, AFailureWhileAnsweringABroadcastLeavesTheWatcherDead) {
    InterfacePtr<IWin32PowerWatcher> watcher(new (root) Win32PowerWatcher(root));
    ASSERT_EQ(watcherWindows().size(), 1u);
    const HWND window = watcherWindows()[0];
    // The native object's handle closed behind the watcher's back: setting it fails.
    ASSERT_TRUE(CloseHandle(watcher->getNativeObject(root)));
    broadcast(window, PBT_APMRESUMESUSPEND);
    EXPECT_TRUE(thrownBy<PowerWatcherException>([&] { watcher->assertPowerReady(root); }));
    EXPECT_TRUE(thrownBy<PowerWatcherException>([&] { watcher->setBlockPowerDown(root, true); }));
    EXPECT_TRUE(IsWindow(window)) << "the thread and window go on";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto dead = thrownBy<PowerWatcherException>([&] { watcher->isPowerReady(root); });
        ASSERT_TRUE(dead);
        EXPECT_EQ(dead->getCode(), 0);
        EXPECT_EQ(narrow(dead->getMessage()), "The power watch thread & window died");
        const auto* cause = dynamic_cast<const IWin32APIException*>(dead->getCause());
        ASSERT_NE(cause, nullptr) << "attempt " << attempt;
        EXPECT_EQ(cause->getApiId(), 4u) << "SetEvent";
        EXPECT_EQ(cause->getLastError(), static_cast<UINT32>(ERROR_INVALID_HANDLE));
        if (attempt == 0) {
            // A second failure, the loop ended from outside, leaves the first as the cause.
            ASSERT_TRUE(PostMessageW(window, WM_QUIT, 0, 0));
            waitForTheWindowsThreadToEnd(window);
            ASSERT_FALSE(IsWindow(window));
        }
    }
#ifndef _WIN32
    // The watcher's own close of that handle finds it gone; the count is right again.
    const std::size_t handles = winsim::testing::openHandleCount();
    watcher = InterfacePtr<IWin32PowerWatcher>();
    EXPECT_EQ(winsim::testing::openHandleCount(), handles - 4)
        << "three events, the mutex and the thread; one was gone";
#endif
}

// Messages any program on the desktop can send or post to the window, found
// by its class name, while the watcher is not being destroyed.
struct ForeignMessage {
    const char* name;
    UINT message;
    bool posted;
};

// Sends or posts the message to the only watcher's window; that window, or
// null when there is not exactly one or the post failed.
HWND deliverToTheOnlyWatcher(const ForeignMessage& foreign) {
    const std::vector<HWND> windows = watcherWindows();
    if (windows.size() != 1)
        return nullptr;
    if (!foreign.posted)
        SendMessageW(windows[0], foreign.message, 0, 0);
    else if (!PostMessageW(windows[0], foreign.message, 0, 0))
        return nullptr;
    return windows[0];
}

TEST_F(PowerWatcherTest, ForeignCloseAndStopMessagesLeaveTheWatcherWatching) {
    const ForeignMessage cases[] = {
        {"WM_CLOSE sent", WM_CLOSE, false},
        {"WM_CLOSE posted", WM_CLOSE, true},
        {"stop message sent", WM_USER + 1, false},
        {"stop message posted", WM_USER + 1, true},
    };
    for (const ForeignMessage& c : cases) {
        InterfacePtr<IWin32PowerWatcher> watcher(new (root) Win32PowerWatcher(root));
        const HWND window = deliverToTheOnlyWatcher(c);
        ASSERT_NE(window, nullptr) << c.name;
        // A query posted behind it is handled after it, by a window still there.
        ASSERT_TRUE(PostMessageW(window, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0)) << c.name;
        ASSERT_EQ(WaitForSingleObject(watcher->getNativeObject(root), 10000), WAIT_OBJECT_0) << c.name;
        EXPECT_TRUE(IsWindow(window)) << c.name;
        EXPECT_FALSE(watcher->isPowerReady(root)) << c.name;
        broadcast(window, PBT_APMRESUMESUSPEND);
        EXPECT_TRUE(watcher->isPowerReady(root)) << c.name;
    }
}

TEST_F(PowerWatcherTest, AMessageLoopEndedFromOutsideLeavesTheWatcherDead) {
    const ForeignMessage cases[] = {
        {"WM_QUIT posted to the window", WM_QUIT, true},
        {"WM_DESTROY sent", WM_DESTROY, false},
    };
    for (const ForeignMessage& c : cases) {
        InterfacePtr<IWin32PowerWatcher> watcher(new (root) Win32PowerWatcher(root));
        const HWND window = deliverToTheOnlyWatcher(c);
        ASSERT_NE(window, nullptr) << c.name;
        ASSERT_EQ(WaitForSingleObject(watcher->getNativeObject(root), 10000), WAIT_OBJECT_0)
            << c.name << ": the end of the loop signals";
        const auto dead = thrownBy<PowerWatcherException>([&] { watcher->isPowerReady(root); });
        ASSERT_TRUE(dead) << c.name;
        EXPECT_EQ(dead->getCode(), 0) << c.name;
        EXPECT_EQ(narrow(dead->getMessage()), "The power watch thread & window died") << c.name;
        ASSERT_NE(dead->getCause(), nullptr) << c.name;
        EXPECT_EQ(narrow(dead->getCause()->getMessage()),
                  "Win32PowerWatcher::powerWatcherThread - the message loop was ended from outside")
            << c.name;
        EXPECT_TRUE(thrownBy<PowerWatcherException>([&] { watcher->assertPowerReady(root); })) << c.name;
        // Its window went with its thread; destruction still ends cleanly.
        watcher = InterfacePtr<IWin32PowerWatcher>();
        EXPECT_TRUE(watcherWindows().empty()) << c.name;
#ifndef _WIN32
        EXPECT_EQ(winsim::testing::runningThreadCount(), 0u) << c.name;
#endif
    }
}

#ifndef _WIN32
TEST_F(PowerWatcherTest, DestructionWaitsForTheThreadWhenTheStopMessageCannotBePosted) {
    const std::size_t terminated = winsim::testing::terminatedThreadCount();
    InterfacePtr<IWin32PowerWatcher> watcher(new (root) Win32PowerWatcher(root));
    ASSERT_EQ(watcherWindows().size(), 1u);
    const HWND window = watcherWindows()[0];
    // The window's queue is full for a while, as when a program floods it.
    winsim::testing::failPostMessages(3, ERROR_NOT_ENOUGH_QUOTA);
    watcher = InterfacePtr<IWin32PowerWatcher>();
    winsim::testing::failPostMessages(0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(winsim::testing::runningThreadCount(), 0u);
    EXPECT_EQ(winsim::testing::terminatedThreadCount(), terminated) << "the thread ended by itself";
}
#endif

TEST_F(PowerWatcherTest, DestructionEndsTheWindowAndTheThreadBeforeItReturns) {
    InterfacePtr<IWin32PowerWatcher> watcher(new (root) Win32PowerWatcher(root));
    ASSERT_EQ(watcherWindows().size(), 1u);
    const HWND window = watcherWindows()[0];
    watcher = InterfacePtr<IWin32PowerWatcher>();
    EXPECT_FALSE(IsWindow(window));
#ifndef _WIN32
    EXPECT_EQ(winsim::testing::runningThreadCount(), 0u);
#endif
}

} // namespace

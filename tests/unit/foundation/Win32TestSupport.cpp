#include "Win32TestSupport.h"

#include "TestSupport.h"
#include "foundation/win32api/WatcherClassLock.h"

#ifndef _WIN32
#include <winsim/testing.h>
#endif

namespace foundation_test {

std::string systemTextOf(DWORD error) {
    WCHAR text[1024];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                        0x0409, text, 1024, nullptr);
    if (length == 0)
        return std::string();
    text[length >= 2 ? length - 2 : length] = 0;
    return narrow(text);
}

// Windows has no count this test could trust (the system opens handles of its
// own); the simulated machine counts exactly.
void Win32LeakCheck::SetUp() {
#ifndef _WIN32
    handlesBefore = winsim::testing::openHandleCount();
    windowsBefore = winsim::testing::openWindowCount();
    classesBefore = winsim::testing::windowClassCount();
    threadsBefore = winsim::testing::runningThreadCount();
    keysBefore = winsim::testing::openRegistryKeyCount();
#endif
}

void Win32LeakCheck::TearDown() {
#ifndef _WIN32
    EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore) << "handles left open";
    EXPECT_EQ(winsim::testing::openWindowCount(), windowsBefore) << "windows left open";
    EXPECT_EQ(winsim::testing::windowClassCount(), classesBefore) << "window classes left registered";
    EXPECT_EQ(winsim::testing::runningThreadCount(), threadsBefore) << "threads left running";
    EXPECT_EQ(winsim::testing::openRegistryKeyCount(), keysBefore) << "registry keys left open";
#endif
}

} // namespace foundation_test

namespace foundation_test {
namespace {

// The library creates the power watchers' class lock when it is loaded; the
// tests link the foundation into the program, so they do it themselves.
class WatcherClassLockEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(com::KeloVantrix::win32api::createWatcherClassLock()); }
    void TearDown() override { com::KeloVantrix::win32api::releaseWatcherClassLock(); }
};

::testing::Environment* const watcherClassLockEnvironment =
    ::testing::AddGlobalTestEnvironment(new WatcherClassLockEnvironment);

} // namespace
} // namespace foundation_test

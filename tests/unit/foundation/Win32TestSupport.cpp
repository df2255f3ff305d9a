#include "Win32TestSupport.h"

#include "TestSupport.h"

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
#endif
}

void Win32LeakCheck::TearDown() {
#ifndef _WIN32
    EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore) << "handles left open";
#endif
}

} // namespace foundation_test

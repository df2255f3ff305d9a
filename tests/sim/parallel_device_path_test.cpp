// The transport's own limit on the device path, below the core: the port
// lock refuses names long enough to reach it, so the open is called directly.
#include "transports/parallel/parallel_operations.h"

#include <winsim/testing.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::u16string nameOfLength(std::size_t length) {
    const std::string pid = std::to_string(GetCurrentProcessId());
    std::u16string name = u"LPT" + std::u16string(pid.begin(), pid.end());
    name.resize(length, u'8');
    return name;
}

TEST(ParallelDevicePath, TheLongestPathThatFitsOpensOneMoreCharacterFails) {
    // "\\.\" and 257 characters: 261, the most the context holds.
    const std::u16string longest = nameOfLength(257);
    const std::u16string tooLong = nameOfLength(258);
    auto fits = winsim::testing::addParallelDevice(longest, nullptr);
    auto beyond = winsim::testing::addParallelDevice(tooLong, nullptr);

    PortHandle handle{};
    ASSERT_EQ(parallelOpen(reinterpret_cast<LPCWSTR>(longest.c_str()), &handle, 50), &handle) << GetLastError();
    EXPECT_TRUE(fits->isOpen());
    const auto* context = static_cast<const ParallelContext*>(handle.transportContext);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(context->devicePath)), u"\\\\.\\" + longest);
    EXPECT_EQ(parallelClose(&handle), 1);
    EXPECT_FALSE(fits->isOpen());

    PortHandle refused{};
    SetLastError(0xDEAD);
    EXPECT_EQ(parallelOpen(reinterpret_cast<LPCWSTR>(tooLong.c_str()), &refused, 50), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(refused.transportContext, nullptr);
    EXPECT_FALSE(beyond->isOpen());
    EXPECT_EQ(beyond->openCount(), 0u);

    winsim::testing::removeParallelDevice(longest);
    winsim::testing::removeParallelDevice(tooLong);
}

} // namespace

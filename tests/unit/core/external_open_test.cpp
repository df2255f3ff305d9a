// The external transport's open, called directly, where the library's own
// open has succeeded and Wirelane's record of the port cannot be allocated.
#include "foundation/ObjectHeap.h"
#include "port/port_handle.h"
#include "transports/external/external_operations.h"

#include <winsim/testing.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
LPCWSTR lp(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

void* refuseAllocation(std::size_t) { return nullptr; }

using OpenPortsCount = int32_t (*)();

TEST(ExternalOpen, AContextThatCannotBeAllocatedClosesTheLibrarysPortAgain) {
    winsim::testing::resetMachine();
    const std::u16string path = wide(PLUGIN_GOOD);
    winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KeloVantrix\\Wirelane", u"BT", path);
    // Held here as well, so the plug-in's count outlives the transport's unload.
    HMODULE plugin = LoadLibraryW(lp(path));
    ASSERT_NE(plugin, nullptr);
    const auto openPorts =
        reinterpret_cast<OpenPortsCount>(reinterpret_cast<void (*)()>(GetProcAddress(plugin, "PluginOpenPorts")));
    ASSERT_NE(openPorts, nullptr);

    PortHandle handle{};
    const auto previous = com::KeloVantrix::setObjectHeapAllocator(&refuseAllocation);
    PortHandle* opened = externalOpen(lp(u""), lp(u"BT:COM5"), &handle, 1000);
    com::KeloVantrix::setObjectHeapAllocator(previous);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(handle.transportContext, nullptr);
    EXPECT_EQ(openPorts(), 0) << "the library's port was left open";

    // With memory, the same open holds the port until the close.
    ASSERT_EQ(externalOpen(lp(u""), lp(u"BT:COM5"), &handle, 1000), &handle);
    EXPECT_EQ(openPorts(), 1);
    EXPECT_EQ(externalClose(&handle), 1);
    EXPECT_EQ(openPorts(), 0);
    FreeLibrary(plugin);
    winsim::testing::resetMachine();
}

} // namespace

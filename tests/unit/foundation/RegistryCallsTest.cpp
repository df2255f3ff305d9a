// Registry keys owned by Win32RegistryKeyHandle, the checked registry query
// and the configuration manager's wrappers.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "Win32TestSupport.h"
#include "foundation/win32api/RegistryCalls.h"
#include "foundation/win32api/Win32APIException.h"
#include "foundation/win32api/Win32RegistryKeyHandle.h"

#ifndef _WIN32
#include <winsim/testing.h>
#endif

using namespace com::KeloVantrix;
using namespace com::KeloVantrix::win32api;
using namespace foundation_test;

namespace {

// Reinterprets a UTF-16 string's buffer as a wide-character pointer. The pointer stays valid only
// while the string argument lives, so callers pass the long-lived path member.
LPCWSTR wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// Appends the decimal process id to a fixed parent key, so test processes running side by side
// never write to or delete each other's key.
std::u16string processKeyPath() {
    // Sixteen wide characters hold the ten decimal digits of the largest 32-bit unsigned value
    // plus the terminator.
    WCHAR number[16];
    wsprintfW(number, TEXT("%u"), static_cast<unsigned>(GetCurrentProcessId()));
    return u"Software\\WirelaneFoundationTest\\" + std::u16string(reinterpret_cast<const char16_t*>(number));
}

// A key of this test under the current user, with one DWORD value, removed at the end.
class RegistryCallsTest : public Win32LeakCheck {
  protected:
    // Creates the key, or opens it if a previous run left it, and writes the DWORD 3 under "Port
    // Number". The tests read it back as 3 with a size of 4.
    void SetUp() override {
        Win32LeakCheck::SetUp();
        HKEY key = nullptr;
        // A fatal assertion here returns from SetUp, and gtest then skips the test body.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const DWORD value = 3;
        ASSERT_EQ(
            RegSetValueExW(key, TEXT("Port Number"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
        // The setup's own key is closed at once, so only keys opened in the test body are still
        // open when the test ends.
        RegCloseKey(key);
    }
    void TearDown() override {
        // The key holds only a value and no subkeys, so RegDeleteKeyW can remove it. Its status is
        // not checked. The deletion runs before the base TearDown.
        RegDeleteKeyW(HKEY_CURRENT_USER, wide(path));
        Win32LeakCheck::TearDown();
    }

    // Serves as the placement argument of every new and as the first argument of every wrapper
    // call.
    TestRoot root;
    // Declared after root, so it is initialised after it. Every test instance in one process
    // computes the same path.
    const std::u16string path = processKeyPath();
};

TEST_F(RegistryCallsTest, AHandleThatNeverReceivedAKeyIsDestroyedCleanly) {
    // A handle that was never given a key reads null through both getKey and the slot behind
    // getKeyAddress.
    InterfacePtr<IWin32RegistryKeyHandle> handle(new (root) Win32RegistryKeyHandle());
    EXPECT_EQ(handle->getKey(), nullptr);
    EXPECT_EQ(*handle->getKeyAddress(), nullptr);
}

TEST_F(RegistryCallsTest, AKeyOpenedIntoTheHandleIsQueriedAndClosedWithIt) {
    InterfacePtr<IWin32RegistryKeyHandle> handle(new (root) Win32RegistryKeyHandle());
    // RegOpenKeyExW writes into the handle's own slot, so the handle owns the opened key and
    // getKey returns it afterwards.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, wide(path), 0, KEY_READ, handle->getKeyAddress()), ERROR_SUCCESS);
    ASSERT_NE(handle->getKey(), nullptr);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // On return, size holds the number of bytes written, which is 4 for a REG_DWORD.
    Win32API_RegQueryValueEx(root, handle->getKey(), TEXT("Port Number"), nullptr, &type,
                             reinterpret_cast<LPBYTE>(&value), &size);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(size, 4u);
    // Releasing the handle closes the key (the fixture counts it).
}

TEST_F(RegistryCallsTest, EveryStatusButSuccessThrowsWithTheStatusAsLastError) {
    InterfacePtr<IWin32RegistryKeyHandle> handle(new (root) Win32RegistryKeyHandle());
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, wide(path), 0, KEY_READ, handle->getKeyAddress()), ERROR_SUCCESS);
    // Two bytes are too few for the four-byte DWORD, which yields ERROR_MORE_DATA. The second case
    // names a value that does not exist.
    BYTE small[2];
    DWORD size = sizeof small;
    const struct {
        LPCWSTR name;
        LPBYTE data;
        DWORD status;
    } cases[] = {{TEXT("Port Number"), small, ERROR_MORE_DATA}, {TEXT("No Such Value"), nullptr, ERROR_FILE_NOT_FOUND}};
    for (const auto& c : cases) {
        // A query that fails with ERROR_MORE_DATA writes the required size back, so size is reset
        // on each pass.
        size = sizeof small;
        // Clearing the last error first shows that the exception's last error is taken from the
        // returned status rather than left over from an earlier call.
        SetLastError(0);
        const auto e = thrownBy<Win32APIException>(
            [&] { Win32API_RegQueryValueEx(root, handle->getKey(), c.name, nullptr, nullptr, c.data, &size); });
        // Streams the expected status, so a failure names the case that did not throw.
        ASSERT_TRUE(e) << c.status;
        EXPECT_EQ(e->getApiId(), 36u);
        EXPECT_EQ(e->getResult().resultType, static_cast<UINT32>(ResultType_INT32));
        EXPECT_EQ(e->getResult().resultValue, c.status);
        EXPECT_EQ(e->getLastError(), c.status);
        // The innermost recorded frame is the wrapper itself.
        EXPECT_EQ(frameNames(*e->getStackTrace()).back(), "com::KeloVantrix::win32api::Win32API_RegQueryValueEx");
    }
}

TEST_F(RegistryCallsTest, AConfigurationManagerErrorThrowsWithTheConfigretAsResult) {
    DEVINST node = 0;
    // Writable buffer, because CM_Locate_DevNodeW takes a non-const id pointer. No node with this
    // id is added to the device tree.
    WCHAR unknownId[] = TEXT("WIRELANE\\NO_SUCH_DEVICE\\0000");
    // The direct call gives the reference status that the wrapper's exception must carry
    // unchanged.
    const CONFIGRET direct = CM_Locate_DevNodeW(&node, unknownId, CM_LOCATE_DEVNODE_NORMAL);
    ASSERT_NE(direct, static_cast<CONFIGRET>(CR_SUCCESS));
    const auto e = thrownBy<Win32APIException>(
        [&] { Win32API_CM_Locate_DevNode(root, &node, unknownId, CM_LOCATE_DEVNODE_NORMAL); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getApiId(), 79u);
    EXPECT_EQ(narrow(e->getApiName()), "CM_Locate_DevNode");
    // A configuration-manager status is recorded as UINT32, whereas the registry status above is
    // recorded as INT32.
    EXPECT_EQ(e->getResult().resultType, static_cast<UINT32>(ResultType_UINT32));
    EXPECT_EQ(e->getResult().resultValue, direct);
}

#ifndef _WIN32
// The way the USB printer-class device object goes: a node, its parent and
// the parent's hardware key, over the simulated device tree.
TEST_F(RegistryCallsTest, ANodesParentsHardwareKeyIsReachedThroughTheWrappers) {
    const std::u16string usbDevice = u"USB\\VID_0DD4&PID_0195\\A1B2C3";
    const std::u16string printInterface = u"USBPRINT\\ZQ450\\7&1A2B3C4D&0&USB001";
    // The USB device is added first so the interface node can name it as its parent.
    ASSERT_TRUE(winsim::testing::addDeviceNode(usbDevice, u""));
    ASSERT_TRUE(winsim::testing::addDeviceNode(printInterface, usbDevice));
    // Writes 1, which differs from the 3 in the fixture's key. Reading 1 back therefore shows that
    // the parent's hardware key was reached.
    winsim::testing::setRegistryDword(HKEY_LOCAL_MACHINE,
                                      u"SYSTEM\\CurrentControlSet\\Enum\\" + usbDevice + u"\\Device Parameters",
                                      u"Port Number", 1);

    DEVINST node = 0;
    // A mutable copy, because the id must be passed through a non-const pointer.
    std::u16string id = printInterface;
    Win32API_CM_Locate_DevNode(root, &node, reinterpret_cast<DEVINSTID_W>(&id[0]), CM_LOCATE_DEVNODE_NORMAL);
    DEVINST parent = 0;
    Win32API_CM_Get_Parent(root, &parent, node, 0);
    InterfacePtr<IWin32RegistryKeyHandle> key(new (root) Win32RegistryKeyHandle());
    // The opened key lands in the handle's slot and is closed when key is released.
    Win32API_CM_Open_DevNode_Key(root, parent, KEY_READ, 0, RegDisposition_OpenExisting, key->getKeyAddress(),
                                 CM_REGISTRY_HARDWARE);
    DWORD value = 0;
    DWORD size = sizeof value;
    Win32API_RegQueryValueEx(root, key->getKey(), TEXT("Port Number"), nullptr, nullptr,
                             reinterpret_cast<LPBYTE>(&value), &size);
    EXPECT_EQ(value, 1u);

    // The interface node has no hardware key; the root has no parent.
    InterfacePtr<IWin32RegistryKeyHandle> missing(new (root) Win32RegistryKeyHandle());
    const auto noKey = thrownBy<Win32APIException>([&] {
        Win32API_CM_Open_DevNode_Key(root, node, KEY_READ, 0, RegDisposition_OpenExisting, missing->getKeyAddress(),
                                     CM_REGISTRY_HARDWARE);
    });
    ASSERT_TRUE(noKey);
    EXPECT_EQ(noKey->getApiId(), 81u);
    EXPECT_EQ(noKey->getResult().resultValue, static_cast<UINT32>(CR_NO_SUCH_REGISTRY_KEY));
    // A failed open leaves the slot null, so the handle has nothing to close.
    EXPECT_EQ(missing->getKey(), nullptr);

    DEVINST rootNode = 0;
    // A null id locates the root of the device tree.
    Win32API_CM_Locate_DevNode(root, &rootNode, nullptr, CM_LOCATE_DEVNODE_NORMAL);
    const auto noParent = thrownBy<Win32APIException>([&] { Win32API_CM_Get_Parent(root, &parent, rootNode, 0); });
    ASSERT_TRUE(noParent);
    EXPECT_EQ(noParent->getApiId(), 80u);
    EXPECT_EQ(noParent->getResult().resultValue, static_cast<UINT32>(CR_NO_SUCH_DEVNODE));
    // Clears the simulated tree and registry for later tests. It is reached only if every
    // assertion above passed.
    winsim::testing::resetMachine();
}
#endif

} // namespace

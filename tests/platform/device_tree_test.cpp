// winsim's configuration manager over the device tree tests seed (the Wine
// machine has no such devices, so this runs natively only).
#include "conformance.h"

#include <cfgmgr32.h>

#include <winsim/testing.h>

namespace {

const char16_t kDevice[] = u"USB\\VID_0DD4&PID_0195\\TREE1";
const char16_t kChild[] = u"USBPRINT\\ZQ450\\7&TREE1&0&USB002";

class DeviceTree : public ::testing::Test {
  protected:
    // Resets the simulated machine after each test, so seeded nodes and the registry key written
    // below do not reach the next test.
    void TearDown() override { winsim::testing::resetMachine(); }
};

TEST_F(DeviceTree, NodesAreFoundByIdWithoutRegardToCaseAndKnowTheirParents) {
    // An empty parent puts the node directly under the root, as the grandparent check further down
    // shows.
    ASSERT_TRUE(winsim::testing::addDeviceNode(kDevice, u""));
    ASSERT_TRUE(winsim::testing::addDeviceNode(kChild, kDevice));
    // A parent that does not exist is refused, so no node is added at all.
    EXPECT_FALSE(winsim::testing::addDeviceNode(u"X\\Y\\Z", u"NO\\SUCH\\PARENT"));

    DEVINST rootNode = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&rootNode, nullptr, CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
    DEVINST child = 0;
    // The id in lower case still finds the node, since ids are compared without regard to case.
    WCHAR lowered[] = TEXT("usbprint\\zq450\\7&tree1&0&usb002");
    ASSERT_EQ(CALL(CM_Locate_DevNodeW(&child, lowered, CM_LOCATE_DEVNODE_NORMAL)), CR_SUCCESS);
    EXPECT_EQ(GetLastError(), kJunkError) << "the configuration manager leaves the last error alone";
    DEVINST parent = 0;
    ASSERT_EQ(CM_Get_Parent(&parent, child, 0), CR_SUCCESS);
    DEVINST grandparent = 0;
    ASSERT_EQ(CM_Get_Parent(&grandparent, parent, 0), CR_SUCCESS);
    EXPECT_EQ(grandparent, rootNode);
    // The root has no parent: the call fails and clears its output to 0.
    EXPECT_EQ(CM_Get_Parent(&grandparent, rootNode, 0), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(grandparent, 0u);

    WCHAR unknown[] = TEXT("USB\\NOTHING\\HERE");
    // Preset to 99 so the check can see that a failed lookup writes 0.
    DEVINST node = 99;
    EXPECT_EQ(CM_Locate_DevNodeW(&node, unknown, CM_LOCATE_DEVNODE_NORMAL), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(node, 0u);
    EXPECT_EQ(CM_Locate_DevNodeW(nullptr, unknown, 0), CR_INVALID_POINTER);
    // 0x100 is not a valid flag for the lookup.
    EXPECT_EQ(CM_Locate_DevNodeW(&node, nullptr, 0x100), CR_INVALID_FLAG);
    EXPECT_EQ(CM_Get_Parent(&node, 0x7777, 0), CR_INVALID_DEVNODE);
    EXPECT_EQ(CM_Get_Parent(&node, child, 1), CR_INVALID_FLAG);
}

TEST_F(DeviceTree, AHardwareKeyIsOpenedWhereItIsOrMadeOnlyWhenAskedTo) {
    ASSERT_TRUE(winsim::testing::addDeviceNode(kDevice, u""));
    WCHAR id[] = TEXT("USB\\VID_0DD4&PID_0195\\TREE1");
    DEVINST node = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&node, id, 0), CR_SUCCESS);
    // Preset to a non-null value so the check can see that a failure writes null.
    HKEY key = reinterpret_cast<HKEY>(static_cast<UINT_PTR>(1));
    // OpenExisting never creates the key, and none exists yet for this fresh node.
    EXPECT_EQ(CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_HARDWARE),
              CR_NO_SUCH_REGISTRY_KEY);
    EXPECT_EQ(key, nullptr);
    // Only hardware keys are served; a software key answers not implemented.
    EXPECT_EQ(CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_SOFTWARE),
              CR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(CM_Open_DevNode_Key(0x7777, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_HARDWARE),
              CR_INVALID_DEVNODE);
    EXPECT_EQ(CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, nullptr, CM_REGISTRY_HARDWARE),
              CR_INVALID_POINTER);

    // OpenAlways creates the hardware key, which lives under the node's Enum path in Device
    // Parameters, where the direct open below finds it.
    ASSERT_EQ(CM_Open_DevNode_Key(node, KEY_ALL_ACCESS, 0, RegDisposition_OpenAlways, &key, CM_REGISTRY_HARDWARE),
              CR_SUCCESS);
    const DWORD value = 2;
    ASSERT_EQ(RegSetValueExW(key, TEXT("Port Number"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The same key, where the registry keeps it.
    HKEY direct = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            TEXT("SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0DD4&PID_0195\\TREE1\\Device Parameters"),
                            0, KEY_READ, &direct),
              ERROR_SUCCESS);
    DWORD read = 0;
    DWORD size = sizeof read;
    EXPECT_EQ(RegQueryValueExW(direct, TEXT("Port Number"), nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, 2u);
    RegCloseKey(direct);
}

} // namespace

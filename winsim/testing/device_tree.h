// The test panel of the device tree (cfgmgr32).
#pragma once

#include <string>

namespace winsim::testing {

// Adds a node under its parent's instance id (empty: the root
// "HTREE\ROOT\0"); false when the parent is not there. A node's hardware key
// is HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\<id>\Device Parameters
// in the registry. resetMachine empties the tree.
bool addDeviceNode(const std::u16string& instanceId, const std::u16string& parentInstanceId);

} // namespace winsim::testing

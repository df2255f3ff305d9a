// The simulated machine's device tree: nodes by instance id, each with a
// parent; the root is "HTREE\ROOT\0".
#pragma once

#include <string>

namespace winsim {
namespace cfgmgr32 {

// Adds the node (or gives it the new parent); an empty parent means the root.
// False when the parent is not in the tree.
bool addDeviceNode(const std::u16string& instanceId, const std::u16string& parentInstanceId);
void removeAllDeviceNodes();

} // namespace cfgmgr32
} // namespace winsim

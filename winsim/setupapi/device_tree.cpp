// CM_Locate_DevNodeW, CM_Get_Parent and CM_Open_DevNode_Key over a tree of
// device nodes the tests seed. A node's hardware key is a registry key of the
// simulated hive, so tests put its values there.
#include "device_tree.h"

#include <cfgmgr32.h>

#include <mutex>
#include <vector>

namespace winsim {
namespace cfgmgr32 {
namespace {

const char16_t kRootId[] = u"HTREE\\ROOT\\0";
const char16_t kEnumKey[] = u"SYSTEM\\CurrentControlSet\\Enum\\";
const char16_t kHardwareSubkey[] = u"\\Device Parameters";

struct Node {
    std::u16string id;
    DEVINST parent; // 0 for the root
};

// DEVINST n is nodes[n - 1]; the root is 1. Nodes are never removed while
// the tree lives, so a DEVINST stays valid.
struct Tree {
    std::mutex lock;
    std::vector<Node> nodes{Node{kRootId, 0}};
};

Tree& tree() {
    static Tree* instance = new Tree; // outlives every static destructor
    return *instance;
}

bool sameId(const std::u16string& left, const std::u16string& right) {
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
        if (upper(left[i]) != upper(right[i]))
            return false;
    }
    return true;
}

// Called with the tree's lock held; 0 when absent.
DEVINST find(const std::u16string& id) {
    const auto& nodes = tree().nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (sameId(nodes[i].id, id))
            return static_cast<DEVINST>(i + 1);
    return 0;
}

const Node* node(DEVINST devinst) {
    const auto& nodes = tree().nodes;
    return devinst >= 1 && devinst <= nodes.size() ? &nodes[devinst - 1] : nullptr;
}

} // namespace

bool addDeviceNode(const std::u16string& instanceId, const std::u16string& parentInstanceId) {
    std::lock_guard<std::mutex> guard(tree().lock);
    const DEVINST parent = parentInstanceId.empty() ? 1 : find(parentInstanceId);
    if (parent == 0)
        return false;
    const DEVINST existing = find(instanceId);
    if (existing != 0) {
        if (existing != 1)
            tree().nodes[existing - 1].parent = parent;
        return true;
    }
    tree().nodes.push_back(Node{instanceId, parent});
    return true;
}

void removeAllDeviceNodes() {
    std::lock_guard<std::mutex> guard(tree().lock);
    // Handed-out DEVINST values of removed nodes then name nothing (or a
    // later node): the root stays.
    tree().nodes.resize(1);
}

} // namespace cfgmgr32
} // namespace winsim

using namespace winsim::cfgmgr32;

extern "C" CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags) {
    if (pdnDevInst == nullptr)
        return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    if ((ulFlags & ~CM_LOCATE_DEVNODE_BITS) != 0)
        return CR_INVALID_FLAG;
    std::lock_guard<std::mutex> guard(tree().lock);
    const DEVINST found = (pDeviceID == nullptr || pDeviceID[0] == 0) ? 1 : find(pDeviceID);
    if (found == 0)
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = found;
    return CR_SUCCESS;
}

extern "C" CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    if (pdnDevInst == nullptr)
        return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    if (ulFlags != 0)
        return CR_INVALID_FLAG;
    std::lock_guard<std::mutex> guard(tree().lock);
    const Node* child = node(dnDevInst);
    if (child == nullptr)
        return CR_INVALID_DEVNODE;
    if (child->parent == 0)
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = child->parent;
    return CR_SUCCESS;
}

extern "C" CONFIGRET WINAPI CM_Open_DevNode_Key(DEVINST dnDevNode, REGSAM samDesired, ULONG ulHardwareProfile,
                                                REGDISPOSITION Disposition, PHKEY phkDevice, ULONG ulFlags) {
    if (phkDevice == nullptr)
        return CR_INVALID_POINTER;
    *phkDevice = nullptr;
    if (Disposition != RegDisposition_OpenAlways && Disposition != RegDisposition_OpenExisting)
        return CR_INVALID_DATA;
    if ((ulFlags & ~(CM_REGISTRY_SOFTWARE | CM_REGISTRY_USER | CM_REGISTRY_CONFIG)) != 0)
        return CR_INVALID_FLAG;
    // Driver (software) keys, user keys and other hardware profiles are not simulated.
    if (ulFlags != CM_REGISTRY_HARDWARE || ulHardwareProfile != 0)
        return CR_CALL_NOT_IMPLEMENTED;
    std::u16string path;
    {
        std::lock_guard<std::mutex> guard(tree().lock);
        const Node* found = node(dnDevNode);
        if (found == nullptr)
            return CR_INVALID_DEVNODE;
        path = std::u16string(kEnumKey) + found->id + kHardwareSubkey;
    }
    const LPCWSTR subKey = reinterpret_cast<LPCWSTR>(path.c_str());
    LSTATUS status = ERROR_SUCCESS;
    if (Disposition == RegDisposition_OpenExisting)
        status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, samDesired, phkDevice);
    else
        status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, samDesired, nullptr,
                                 phkDevice, nullptr);
    if (status == ERROR_SUCCESS)
        return CR_SUCCESS;
    *phkDevice = nullptr;
    if (status == ERROR_FILE_NOT_FOUND)
        return CR_NO_SUCH_REGISTRY_KEY;
    return status == ERROR_ACCESS_DENIED ? CR_ACCESS_DENIED : CR_REGISTRY_ERROR;
}

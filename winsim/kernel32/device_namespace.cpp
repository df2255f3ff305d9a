/*
 * Keeps the table of plugged devices by upper-case name and finds the channel behind a device-file
 * handle. A device that is replaced or removed is unplugged only after the table's lock is
 * released, so unplugging can wait for its callers without blocking other lookups. The table
 * itself is never destroyed.
 */
#include "device_namespace.h"

#include "../text/case_mapping.h"
#include "overlapped.h"

#include <map>
#include <vector>

namespace winsim {
namespace {

struct DeviceTable {
    std::mutex lock;
    std::map<std::u16string, std::shared_ptr<Device>> devices; // by upper-case name
};

DeviceTable& table() {
    static auto* instance = new DeviceTable; // outlives every static destructor
    return *instance;
}

std::u16string key(const std::u16string& name) {
    std::u16string upper = name;
    for (char16_t& c : upper)
        c = toUpperChar(c);
    return upper;
}

} // namespace

void plugDevice(const std::u16string& name, std::shared_ptr<Device> device) {
    // Plugging under a name already in use replaces that device, and the old one is unplugged once
    // the lock is released.
    std::shared_ptr<Device> replaced;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        std::shared_ptr<Device>& slot = table().devices[key(name)];
        replaced = std::move(slot);
        slot = std::move(device);
    }
    if (replaced)
        replaced->unplug();
}

void unplugDevice(const std::u16string& name) {
    std::shared_ptr<Device> removed;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        auto found = table().devices.find(key(name));
        // Removing a name that is not plugged does nothing.
        if (found == table().devices.end())
            return;
        removed = std::move(found->second);
        table().devices.erase(found);
    }
    removed->unplug(); // outside the table's lock: it may wait for the device's callers
}

void unplugAllDevices() {
    std::map<std::u16string, std::shared_ptr<Device>> removed;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        // Swapping empties the table at once, so no lookup finds a device while the removed ones
        // are being unplugged.
        removed.swap(table().devices);
    }
    for (auto& entry : removed)
        entry.second->unplug();
}

std::shared_ptr<DeviceChannel> lookupChannel(HANDLE handle) {
    // Any handle that is not a device file gives null.
    auto file = lookupHandleAs<DeviceFile>(handle);
    return file ? file->channel() : nullptr;
}

std::shared_ptr<Device> findDevice(const std::u16string& name) {
    std::lock_guard<std::mutex> guard(table().lock);
    auto found = table().devices.find(key(name));
    // The returned pointer keeps the device object alive even if it is unplugged in the meantime.
    return found == table().devices.end() ? nullptr : found->second;
}

// Devices that serve overlapped requests override these; the others never
// get one (CreateFileW refuses the flag for them).
void DeviceChannel::startRead(const std::shared_ptr<IoRequest>& request, void*, DWORD) {
    // The request completes at once with ERROR_CALL_NOT_IMPLEMENTED and zero bytes; the write and
    // control defaults below do the same.
    request->complete(ERROR_CALL_NOT_IMPLEMENTED, 0);
}

void DeviceChannel::startWrite(const std::shared_ptr<IoRequest>& request, const void*, DWORD) {
    request->complete(ERROR_CALL_NOT_IMPLEMENTED, 0);
}

void DeviceChannel::startControl(const std::shared_ptr<IoRequest>& request, DWORD, const void*, DWORD, void*, DWORD) {
    request->complete(ERROR_CALL_NOT_IMPLEMENTED, 0);
}

} // namespace winsim

// Plugging a vendor-USB printer in and out: its COM device, and the
// SERIALCOMM value its driver keeps while the device is there.
#include "testing/usb_vendor.h"

#include "advapi32/registry_hive.h"
#include "kernel32/device_namespace.h"
#include "kernel32/usb_vendor_device.h"
#include "testing/registry.h"

#include <algorithm>
#include <cstring>

namespace winsim::testing {
namespace {

// Lives under HKEY_LOCAL_MACHINE; each value's name is an instance path and its text is the COM
// name.
const std::u16string kSerialComm = u"HARDWARE\\DEVICEMAP\\SERIALCOMM";

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// The REG_SZ bytes of a text, terminator included.
std::vector<std::uint8_t> textBytes(const std::u16string& text) {
    // For "COM5" this is (4 + 1) * 2 = 10 bytes, with the terminator copied from c_str.
    std::vector<std::uint8_t> data((text.size() + 1) * sizeof(char16_t));
    std::memcpy(data.data(), text.c_str(), data.size());
    return data;
}

// Requires the exact byte length of comName plus its terminator, then compares little-endian code
// units with ASCII case folded, so "com5" matches "COM5".
bool sameName(const std::vector<std::uint8_t>& data, const std::u16string& comName) {
    const std::vector<std::uint8_t> expected = textBytes(comName);
    if (data.size() != expected.size())
        return false;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto a = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        const auto b = static_cast<char16_t>(expected[i] | (expected[i + 1] << 8));
        if (upper(a) != upper(b))
            return false;
    }
    return true;
}

// Removes every REG_SZ value that names the port, whatever its value name, under the hive's own
// lock, since values are matched by their text and not by their name.
void forgetSerialCommValues(const std::u16string& comName) {
    std::lock_guard<std::mutex> guard(registry::hiveLock());
    std::shared_ptr<registry::Key> key = registry::findKey(registry::rootKey(HKEY_LOCAL_MACHINE), kSerialComm);
    if (!key)
        return;
    auto& values = key->values;
    values.erase(
        std::remove_if(values.begin(), values.end(),
                       [&](const registry::Value& v) { return v.type == REG_SZ && sameName(v.data, comName); }),
        values.end());
}

} // namespace

std::shared_ptr<UsbVendorLine> addUsbVendorDevice(const std::u16string& comName, const std::u16string& instancePath,
                                                  std::shared_ptr<UsbVendorPeer> peer) {
    // Clears values left by an earlier plug of this port first, so a replug leaves only one.
    forgetSerialCommValues(comName);
    auto device = std::make_shared<winsim::UsbVendorDevice>(std::move(peer));
    winsim::plugDevice(comName, device);
    // Written after plugDevice, so a reader who finds the value can already open the port.
    if (!instancePath.empty())
        setRegistryValue(HKEY_LOCAL_MACHINE, kSerialComm, instancePath, REG_SZ, textBytes(comName));
    return device;
}

void removeUsbVendorDevice(const std::u16string& comName) {
    // The value goes before the device, the reverse of the plugging order.
    forgetSerialCommValues(comName);
    winsim::unplugDevice(comName);
}

} // namespace winsim::testing

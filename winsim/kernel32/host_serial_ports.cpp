/*
 * Scans sysfsRoot/class/tty for ttyUSB and ttyACM entries and keeps those the device map gives a
 * COM name and that sit below a USB device directory. For each kept entry it reads idVendor,
 * idProduct and serial from that directory and builds a device instance path.
 * registerHostSerialPorts writes every port as a REG_SZ value named by that path, with the COM
 * name as its data. When the map lists no serial ports, sysfs is not read at all.
 */
#include "host_serial_ports.h"

#include "../advapi32/registry_hive.h"
#include "../text/utf.h"
#include "device_map.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>

namespace winsim {
namespace {

// The class of COM port device interfaces, as the driver's names carry it.
const std::u16string kComPortInterface = u"{86E0D1E0-8089-11D0-9CE4-08003E301F73}";
// The key path under HKEY_LOCAL_MACHINE.
const std::u16string kSerialComm = u"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// A missing or unreadable file gives an empty string, and callers take that to mean absent.
// Trailing CR, LF and spaces are trimmed.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    // realpath follows every symlink. A failure yields an empty string, which stops the upward
    // walk.
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The USB device above a tty's device: the first directory up that has a
// vendor id (an ACM tty's interface is one level below it, a USB serial
// adapter's port two).
std::string usbDeviceOf(const std::string& ttyDevice) {
    std::string dir = resolved(ttyDevice);
    // The walk checks the resolved device directory itself, then at most three parents. An ACM
    // interface directory such as 1-2:1.0 finds idVendor one level up, in 1-2.
    for (int level = 0; level < 4 && !dir.empty() && dir != "/"; ++level) {
        if (!firstLine(dir + "/idVendor").empty())
            return dir;
        // Cutting at the last slash moves up one directory. From a top-level path such as /sys, it
        // leaves an empty string, which ends the loop.
        dir = dir.substr(0, dir.find_last_of('/'));
    }
    return {};
}

// The map's COM name for the tty, by the entry's path or where it leads
// (a /dev/serial/by-id link, for example).
std::u16string comNameOf(const std::string& tty, const std::vector<std::pair<std::u16string, std::string>>& mapped) {
    for (const auto& [name, path] : mapped) {
        // The first entry that matches wins. A map path /dev/serial/by-id/usb-X-if00 that resolves
        // to /dev/ttyACM0 matches the tty ttyACM0.
        if (baseName(path) == tty || baseName(resolved(path)) == tty)
            return name;
    }
    return {};
}

// Takes at most four characters and uppercases only a to f, so "1a86" becomes "1A86" and "0403"
// stays as it is.
std::u16string upperHex4(const std::string& text) {
    std::u16string id;
    for (char c : text.substr(0, 4))
        id += static_cast<char16_t>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return id;
}

} // namespace

std::vector<HostSerialPort> hostSerialPorts(const std::string& sysfsRoot) {
    std::vector<HostSerialPort> ports;
    const auto mapped = mappedSerialPorts();
    if (mapped.empty())
        return ports;
    const std::string classDir = sysfsRoot + "/class/tty";
    DIR* dir = ::opendir(classDir.c_str());
    if (dir == nullptr)
        return ports;
    std::vector<std::string> ttys;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // rfind(prefix, 0) == 0 tests for a prefix.
        if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0)
            ttys.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& tty : ttys) {
        const std::u16string comName = comNameOf(tty, mapped);
        const std::string usb = usbDeviceOf(classDir + "/" + tty + "/device");
        if (comName.empty() || usb.empty())
            continue;
        const std::string serial = firstLine(usb + "/serial");
        ports.push_back({u"\\??\\USB#VID_" + upperHex4(firstLine(usb + "/idVendor")) + u"&PID_" +
                             upperHex4(firstLine(usb + "/idProduct")) + u"#" + fromUtf8(serial) + u"#" +
                             kComPortInterface,
                         comName});
    }
    return ports;
}

std::vector<std::uint8_t> serialCommData(const HostSerialPort& port) {
    // The byte count includes the terminator: "COM3" is 5 char16_t units, so 10 bytes. c_str()
    // supplies the final zero.
    std::vector<std::uint8_t> data((port.comName.size() + 1) * sizeof(char16_t));
    std::memcpy(data.data(), port.comName.c_str(), data.size());
    return data;
}

void registerHostSerialPorts(const std::string& sysfsRoot) {
    const std::vector<HostSerialPort> ports = hostSerialPorts(sysfsRoot);
    if (ports.empty())
        return;
    // The hive lock is held across creating the key and writing all the values.
    std::lock_guard<std::mutex> guard(registry::hiveLock());
    bool created = false;
    std::shared_ptr<registry::Key> key =
        registry::createKey(registry::rootKey(HKEY_LOCAL_MACHINE), kSerialComm, created);
    for (const HostSerialPort& port : ports)
        registry::setValue(*key, port.instancePath, REG_SZ, serialCommData(port));
}

} // namespace winsim

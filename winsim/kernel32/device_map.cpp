/*
 * Reads the device map once and answers which \\.\NAME names go to host device paths. Entries come
 * from a text file and an environment variable, are checked by parseName and are stored under the
 * upper-case name. A "defaults" line lets plain names fall back to the built-in numbering. The
 * parsed map lives in a process-wide holder guarded by a mutex: lookups fill it on first use,
 * replaceDeviceMap swaps in a new one, and reloadDeviceMap drops it so the next lookup reads the
 * environment again.
 */
#include "device_map.h"

#include "environment_pairs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace winsim {
namespace {

struct MapEntry {
    HostDeviceKind kind;
    unsigned number; // 0: a name with more than the number (COM41-1234)
};

// COM, LPT or USB and a number (from 1; USB ports have three digits), then
// perhaps more letters, digits, '-' or '_'; any case.
std::optional<MapEntry> parseName(const std::string& name) {
    // Any character other than a letter, digit, '-' or '_' rejects the whole name.
    std::string upper;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return std::nullopt;
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    struct Prefix {
        const char* text;
        HostDeviceKind kind;
    };
    for (const Prefix& prefix : {Prefix{"COM", HostDeviceKind::Serial}, Prefix{"LPT", HostDeviceKind::Parallel},
                                 Prefix{"USB", HostDeviceKind::UsbPrinter}}) {
        const std::string head(prefix.text);
        if (upper.compare(0, head.size(), head) != 0)
            continue;
        const std::string rest = upper.substr(head.size());
        // Counts the leading digits. An empty rest gives 0, which is rejected before rest[0] is
        // read.
        const std::size_t digits = std::min<std::size_t>(rest.find_first_not_of("0123456789"), rest.size());
        // COM01 and COM1234 are rejected. USB ports need exactly three digits and may start with
        // zero, so USB001 is accepted and USB1 is not. A zero number such as COM0 fails below.
        if (digits == 0 || digits > 3 || (rest[0] == '0' && prefix.kind != HostDeviceKind::UsbPrinter))
            return std::nullopt;
        if (prefix.kind == HostDeviceKind::UsbPrinter && digits != 3)
            return std::nullopt;
        const auto number = static_cast<unsigned>(std::stoul(rest.substr(0, digits)));
        if (number == 0)
            return std::nullopt;
        // COM41-1234 parses as serial with number 0, which marks it as a named entry that the
        // defaults never cover.
        return MapEntry{prefix.kind, digits == rest.size() ? number : 0};
    }
    return std::nullopt;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string canonicalName(const std::string& name) {
    std::string upper;
    for (char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

struct DeviceMap {
    std::map<std::string, HostDevicePath> entries; // by upper-case name
    bool defaults = false;

    void add(const std::string& name, const std::string& path) {
        const auto parsed = parseName(trimmed(name));
        const std::string target = trimmed(path);
        // An entry whose name does not parse, or whose path is not absolute, is dropped. A later
        // entry for the same name overwrites an earlier one.
        if (!parsed || target.empty() || target[0] != '/')
            return;
        entries[canonicalName(trimmed(name))] = HostDevicePath{parsed->kind, target};
    }

    void addText(const std::string& text) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            // Cuts the line at the first '#' before trimming, so a line holding only a comment
            // becomes empty and is passed over.
            line = trimmed(line.substr(0, line.find('#')));
            if (line == "defaults") {
                defaults = true;
                continue;
            }
            const auto equals = line.find('=');
            if (equals != std::string::npos)
                add(line.substr(0, equals), line.substr(equals + 1));
        }
    }

    static DeviceMap fromEnvironment() {
        DeviceMap map;
        if (const char* file = std::getenv("WINSIM_DEVICE_MAP")) {
            std::ifstream in(file);
            std::ostringstream text;
            text << in.rdbuf();
            map.addText(text.str());
        }
        // The environment pairs are added after the file, so they win for a name that both list.
        forEachEnvironmentPair("WINSIM_DEVICES",
                               [&](const std::string& name, const std::string& path) { map.add(name, path); });
        return map;
    }
};

std::optional<HostDevicePath> defaultDevice(const MapEntry& entry) {
    // COM1 gives index 0 and /dev/ttyS0, and USB001 gives /dev/usb/lp0. The number is never 0
    // here, because mappedDevice calls this only for plain names.
    const std::string index = std::to_string(entry.number - 1);
    switch (entry.kind) {
    case HostDeviceKind::Serial:
        return HostDevicePath{entry.kind, "/dev/ttyS" + index};
    case HostDeviceKind::Parallel:
        return HostDevicePath{entry.kind, "/dev/lp" + index};
    case HostDeviceKind::UsbPrinter:
        return HostDevicePath{entry.kind, "/dev/usb/lp" + index};
    }
    return std::nullopt;
}

struct MapHolder {
    std::mutex lock;
    std::optional<DeviceMap> map; // read at the first open
};

MapHolder& holder() {
    static auto* instance = new MapHolder; // outlives every static destructor
    return *instance;
}

std::string narrowName(const std::u16string& name) {
    std::string text;
    for (char16_t c : name) {
        // A name with any non-ASCII character becomes empty, which parseName rejects, so that
        // device stays simulated.
        if (c > 0x7F)
            return {};
        text += static_cast<char>(c);
    }
    return text;
}

} // namespace

std::optional<HostDevicePath> mappedDevice(const std::u16string& name) {
    const std::string text = narrowName(name);
    const auto parsed = parseName(text);
    if (!parsed)
        return std::nullopt;
    // The map is built under the lock on first use, so concurrent first opens read the environment
    // only once.
    std::lock_guard<std::mutex> guard(holder().lock);
    if (!holder().map)
        holder().map = DeviceMap::fromEnvironment();
    const DeviceMap& map = *holder().map;
    auto found = map.entries.find(canonicalName(text));
    if (found != map.entries.end())
        return found->second;
    // The built-in numbering applies only when defaults are on, and only to plain names like COM3,
    // never to COM41-1234.
    return map.defaults && parsed->number != 0 ? defaultDevice(*parsed) : std::nullopt;
}

std::vector<std::pair<std::u16string, std::string>> mappedSerialPorts() {
    std::lock_guard<std::mutex> guard(holder().lock);
    if (!holder().map)
        holder().map = DeviceMap::fromEnvironment();
    std::vector<std::pair<std::u16string, std::string>> ports;
    // Lists only explicit serial entries, never ports the defaults would supply. Each ASCII key is
    // widened character by character.
    for (const auto& entry : holder().map->entries) {
        if (entry.second.kind == HostDeviceKind::Serial)
            ports.emplace_back(std::u16string(entry.first.begin(), entry.first.end()), entry.second.path);
    }
    return ports;
}

void replaceDeviceMap(const std::string& text) {
    // Parses outside the lock and only then replaces the map, so lookups wait only for the swap.
    DeviceMap map;
    map.addText(text);
    std::lock_guard<std::mutex> guard(holder().lock);
    holder().map = std::move(map);
}

void reloadDeviceMap() {
    std::lock_guard<std::mutex> guard(holder().lock);
    // Dropping the map makes the next lookup read the file and the environment again.
    holder().map.reset();
}

} // namespace winsim

// The hive's keys and values. A file named by WINSIM_REGISTRY is read into it
// when the registry is first used, so a program run on Linux finds what an
// administrator registered (and the COM ports of the machine's own USB serial
// devices); a file that cannot be read stops the process
// with the reason, rather than leaving a registry that is quietly empty.
#include "registry_hive.h"

#include "registry_file.h"

#include "../kernel32/host_serial_ports.h"
#include "../text/case_mapping.h"

#include <cstdio>
#include <cstdlib>

namespace winsim::registry {
namespace {

std::u16string upper(const std::u16string& name) {
    std::u16string result = name;
    for (char16_t& c : result)
        c = winsim::toUpperChar(c);
    return result;
}

struct Hive {
    std::mutex lock;
    std::map<std::uintptr_t, std::shared_ptr<Key>> roots;
};

Hive* makeHive() {
    auto* hive = new Hive; // outlives every static destructor
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS})
        hive->roots[reinterpret_cast<std::uintptr_t>(root)] = std::make_shared<Key>();
    return hive;
}

void applyEntries(Hive& hive, const std::vector<FileEntry>& entries) {
    for (const FileEntry& entry : entries) {
        bool created = false;
        std::shared_ptr<Key> key =
            createKey(hive.roots.at(reinterpret_cast<std::uintptr_t>(entry.root)), entry.keyPath, created);
        if (entry.hasValue)
            setValue(*key, entry.valueName, entry.type, entry.data);
    }
}

Hive& hive() {
    static Hive* instance = [] {
        Hive* made = makeHive();
        const char* file = std::getenv("WINSIM_REGISTRY");
        if (file != nullptr && *file != 0) {
            std::vector<FileEntry> entries;
            const std::string error = readRegistryFile(file, entries);
            if (!error.empty()) {
                std::fprintf(stderr, "winsim: the registry file %s cannot be used: %s\n", file, error.c_str());
                std::_Exit(2);
            }
            applyEntries(*made, entries);
        }
        // The machine's own USB serial devices that the device map names, as
        // their driver lists them.
        const auto hostPorts = hostSerialPorts("/sys");
        if (!hostPorts.empty()) {
            bool created = false;
            std::shared_ptr<Key> serialComm =
                createKey(made->roots.at(reinterpret_cast<std::uintptr_t>(HKEY_LOCAL_MACHINE)),
                          u"HARDWARE\\DEVICEMAP\\SERIALCOMM", created);
            for (const HostSerialPort& port : hostPorts)
                setValue(*serialComm, port.instancePath, REG_SZ, serialCommData(port));
        }
        return made;
    }();
    return *instance;
}

} // namespace

std::mutex& hiveLock() { return hive().lock; }

std::shared_ptr<Key> rootKey(HKEY predefined) {
    auto found = hive().roots.find(reinterpret_cast<std::uintptr_t>(predefined));
    return found == hive().roots.end() ? nullptr : found->second;
}

namespace {

// Splits a path at backslashes; empty parts (doubled or trailing
// backslashes) are skipped.
std::vector<std::u16string> pathParts(const std::u16string& path) {
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t c : path) {
        if (c == u'\\') {
            if (!part.empty())
                parts.push_back(upper(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(upper(part));
    return parts;
}

} // namespace

std::shared_ptr<Key> findKey(const std::shared_ptr<Key>& from, const std::u16string& path) {
    std::shared_ptr<Key> key = from;
    for (const std::u16string& part : pathParts(path)) {
        auto found = key->subkeys.find(part);
        if (found == key->subkeys.end())
            return nullptr;
        key = found->second;
    }
    return key;
}

std::shared_ptr<Key> createKey(const std::shared_ptr<Key>& from, const std::u16string& path, bool& created) {
    created = false;
    std::shared_ptr<Key> key = from;
    for (const std::u16string& part : pathParts(path)) {
        std::shared_ptr<Key>& next = key->subkeys[part];
        if (next == nullptr) {
            next = std::make_shared<Key>();
            created = true;
        }
        key = next;
    }
    return key;
}

Value* findValue(Key& key, const std::u16string& name) {
    const std::u16string wanted = upper(name);
    for (Value& value : key.values)
        if (upper(value.name) == wanted)
            return &value;
    return nullptr;
}

void setValue(Key& key, const std::u16string& name, DWORD type, std::vector<std::uint8_t> data) {
    if (Value* existing = findValue(key, name)) {
        existing->type = type;
        existing->data = std::move(data);
        return;
    }
    key.values.push_back(Value{name, type, std::move(data)});
}

namespace {

void markDeleted(Key& key) {
    key.deleted = true;
    for (auto& sub : key.subkeys)
        markDeleted(*sub.second);
}

} // namespace

void clearHive() {
    for (auto& root : hive().roots) {
        for (auto& sub : root.second->subkeys)
            markDeleted(*sub.second);
        root.second->subkeys.clear();
        root.second->values.clear();
    }
}

std::string loadFile(const std::string& path) {
    std::vector<FileEntry> entries;
    std::string error = readRegistryFile(path, entries);
    if (error.empty()) {
        std::lock_guard<std::mutex> guard(hiveLock());
        applyEntries(hive(), entries);
    }
    return error;
}

} // namespace winsim::registry

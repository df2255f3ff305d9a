// The simulated machine's registry: one in-memory hive per predefined root
// key, shared by every module of the process. Names of keys and values are
// compared without regard to case; values keep the order they were made in.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace winsim::registry {

struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
};

struct Key {
    std::vector<Value> values;
    std::map<std::u16string, std::shared_ptr<Key>> subkeys; // by upper-cased name
    bool deleted = false;
};

// Guards every key and value of the hive.
std::mutex& hiveLock();

// The key behind a predefined root (HKEY_LOCAL_MACHINE ...), or null.
// Called with the hive lock held.
std::shared_ptr<Key> rootKey(HKEY predefined);

// The key at a backslash-separated path below `from` (empty: `from` itself),
// or null. Called with the hive lock held.
std::shared_ptr<Key> findKey(const std::shared_ptr<Key>& from, const std::u16string& path);
// Likewise, making the keys on the way that are missing.
std::shared_ptr<Key> createKey(const std::shared_ptr<Key>& from, const std::u16string& path, bool& created);

Value* findValue(Key& key, const std::u16string& name);
void setValue(Key& key, const std::u16string& name, DWORD type, std::vector<std::uint8_t> data);

// Forgets every key and value.
void clearHive();

// Reads a registry file (see docs/external-ports.md) into the hive. Returns
// an empty string, or what is wrong with which line; on an error nothing of
// the file is kept.
std::string loadFile(const std::string& path);

// A key handle for another part of winsim (device keys, for example).
HKEY openHandle(std::shared_ptr<Key> key, REGSAM access);
std::size_t openHandleCount();

} // namespace winsim::registry

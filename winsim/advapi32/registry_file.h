// The plain-text registry file: the registry editor's export format (keys in
// brackets, "name"="text" and "name"=dword:hex lines), read as UTF-8.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace winsim::registry {

struct FileEntry {
    HKEY root = nullptr;
    std::u16string keyPath;
    bool hasValue = false; // a key line alone makes the key
    std::u16string valueName;
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
};

// Reads the file into entries; returns an empty string or "line N: what".
std::string readRegistryFile(const std::string& path, std::vector<FileEntry>& entries);
// The same for text already in memory.
std::string parseRegistryText(const std::string& text, std::vector<FileEntry>& entries);

} // namespace winsim::registry

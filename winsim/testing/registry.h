// The test panel of the registry: an in-memory hive, empty at start unless
// the environment variable WINSIM_REGISTRY names a registry file
// (docs/external-ports.md), which is then read when the registry is first
// used.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace winsim::testing {

// These make the keys on the way. A text is stored with its terminating zero.
void setRegistryString(HKEY root, const std::u16string& keyPath, const std::u16string& name,
                       const std::u16string& text);
void setRegistryDword(HKEY root, const std::u16string& keyPath, const std::u16string& name, DWORD value);
// Any type and bytes, as a careless or hostile writer may leave them.
void setRegistryValue(HKEY root, const std::u16string& keyPath, const std::u16string& name, DWORD type,
                      const std::vector<std::uint8_t>& data);
// Reads a registry file into the hive; returns "" or what is wrong with which
// line (nothing of a file with an error is kept).
std::string loadRegistryFile(const std::string& path);
// Key handles open in this process (RegOpenKeyExW / RegCreateKeyExW not yet
// closed).
std::size_t openRegistryKeyCount();

} // namespace winsim::testing

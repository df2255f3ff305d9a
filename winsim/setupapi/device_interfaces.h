// Device interfaces of the simulated machine: USB printer-class interfaces,
// each with its device path and the registry key of its values.
#pragma once

#include <string>

namespace winsim {
namespace setupapi {

// Adds the interface of GUID_DEVINTERFACE_USBPRINT (or updates the one with
// this path). The path is "\\?\..."; the key is under HKEY_LOCAL_MACHINE.
void addPrinterInterface(const std::u16string& devicePath, const std::u16string& keyPath);
void removeAllInterfaces();

} // namespace setupapi
} // namespace winsim

/*
 * Holds one registry key handle, null at first: an opening call writes the key through
 * getKeyAddress, getKey hands it out, and the destructor closes it once it is no longer null.
 */
#include "Win32RegistryKeyHandle.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

Win32RegistryKeyHandle::Win32RegistryKeyHandle() : key(nullptr) {}

Win32RegistryKeyHandle::~Win32RegistryKeyHandle() {
    // Null means nothing was opened, so there is nothing to close.
    if (key != nullptr)
        RegCloseKey(key);
}

INT32 Win32RegistryKeyHandle::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_IWin32RegistryKeyHandle)
        return answer(static_cast<IWin32RegistryKeyHandle*>(this), object);
    refuse(interfaceId, object);
}

HKEY Win32RegistryKeyHandle::getKey() { return key; }

HKEY* Win32RegistryKeyHandle::getKeyAddress() { return &key; }

} // namespace win32api
} // namespace KeloVantrix
} // namespace com

// Owns a registry key that a call opens into it.
#pragma once

#include <windows.h>
#include <winreg.h>

#include "../IRefCounted2.h"
#include "../InterfacePtr.h"
#include "../RefCountedObject.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

class IWin32RegistryKeyHandle : public IRefCounted2 {
  public:
    // Null until a key was opened into getKeyAddress.
    virtual HKEY getKey() = 0;
    virtual HKEY* getKeyAddress() = 0;

  protected:
    ~IWin32RegistryKeyHandle() = default;
};

class Win32RegistryKeyHandle : public RefCountedObject<IWin32RegistryKeyHandle> {
  public:
    Win32RegistryKeyHandle();

    INT32 queryInterface(const _InterfaceId& interfaceId, void** object) override;
    HKEY getKey() override;
    HKEY* getKeyAddress() override;

  private:
    // Closes the key, if one was opened.
    ~Win32RegistryKeyHandle() override;

    HKEY key;
};

} // namespace win32api

template <> struct InterfaceIdOf<win32api::IWin32RegistryKeyHandle> {
    static const _InterfaceId& get() { return IID_IWin32RegistryKeyHandle; }
};

} // namespace KeloVantrix
} // namespace com

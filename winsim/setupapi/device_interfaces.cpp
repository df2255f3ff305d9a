// SetupDiGetClassDevsW, SetupDiEnumDeviceInterfaces,
// SetupDiOpenDeviceInterfaceRegKey, SetupDiGetDeviceInterfaceDetailW and
// SetupDiDestroyDeviceInfoList over the interfaces tests plug in.
#include "device_interfaces.h"

#include "../kernel32/device_namespace.h"

#include <setupapi.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace winsim {
namespace setupapi {
namespace {

// {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}
const GUID kUsbPrinterClassInterface = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

// One device interface: the path that `SetupDiGetDeviceInterfaceDetailW` reports, and the registry
// key path that `SetupDiOpenDeviceInterfaceRegKey` opens under `HKEY_LOCAL_MACHINE`.
struct Interface {
    std::u16string devicePath;
    std::u16string keyPath;
};

// Every interface tests have added, whether plugged in or not. `lock` guards `list`.
struct Interfaces {
    std::mutex lock;
    std::vector<Interface> list; // in the order they were added
};

Interfaces& interfaces() {
    static auto* instance = new Interfaces; // outlives every static destructor
    return *instance;
}

// The two GUIDs are compared byte for byte.
bool sameGuid(const GUID& left, const GUID& right) { return std::memcmp(&left, &right, sizeof(GUID)) == 0; }

// The device behind a path, when it is plugged in.
bool present(const std::u16string& devicePath) { return findDevice(devicePath.substr(4)) != nullptr; }

// A device information set: the interfaces as they were when it was made.
class InfoSet final : public KernelObject {
  public:
    // Each member's index here is the value that `SetupDiEnumDeviceInterfaces` stores in a
    // record's `Reserved`, and the lookup other calls make with it.
    std::vector<Interface> members;
};

// A handle that is not a device information set yields null, just like an unknown handle.
std::shared_ptr<InfoSet> lookupSet(HDEVINFO set) { return lookupHandleAs<InfoSet>(static_cast<HANDLE>(set)); }

// The member an interface record names, or null with the last error set.
const Interface* memberOf(const InfoSet& set, const SP_DEVICE_INTERFACE_DATA* data) {
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return nullptr;
    }
    // `Reserved` is checked against this set's size, so a record whose index falls outside it is
    // refused here instead of being read past the end.
    if (data->Reserved >= set.members.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &set.members[data->Reserved];
}

} // namespace

void addPrinterInterface(const std::u16string& devicePath, const std::u16string& keyPath) {
    std::lock_guard<std::mutex> guard(interfaces().lock);
    // An already-known device path only has its key path replaced and keeps its place in the
    // order. A new path is appended.
    for (Interface& known : interfaces().list) {
        if (known.devicePath == devicePath) {
            known.keyPath = keyPath;
            return;
        }
    }
    interfaces().list.push_back({devicePath, keyPath});
}

void removeAllInterfaces() {
    std::lock_guard<std::mutex> guard(interfaces().lock);
    // Sets made before this call keep their own copies of the members.
    interfaces().list.clear();
}

} // namespace setupapi
} // namespace winsim

extern "C" HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, HWND, DWORD Flags) {
    using namespace winsim::setupapi;
    // Only interface-mode calls for one class with no enumerator are supported. Every other
    // combination fails instead of listing anything.
    if ((Flags & DIGCF_DEVICEINTERFACE) == 0 || (Flags & (DIGCF_ALLCLASSES | DIGCF_PROFILE)) != 0 ||
        Enumerator != nullptr) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return INVALID_HANDLE_VALUE;
    }
    if (ClassGuid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // A GUID other than the printer-class interface yields a valid, empty set rather than an
    // error.
    auto set = std::make_shared<InfoSet>();
    if (sameGuid(*ClassGuid, kUsbPrinterClassInterface)) {
        std::vector<Interface> all;
        {
            std::lock_guard<std::mutex> guard(interfaces().lock);
            // The list is copied under the lock, and presence is checked after the lock is
            // released, so `findDevice` never runs with it held.
            all = interfaces().list;
        }
        for (const Interface& member : all) {
            // Without `DIGCF_PRESENT`, unplugged interfaces are kept too.
            if ((Flags & DIGCF_PRESENT) == 0 || present(member.devicePath))
                set->members.push_back(member);
        }
    }
    // The set is reached only through this handle until `SetupDiDestroyDeviceInfoList` closes it.
    HANDLE handle = winsim::insertHandle(set);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

extern "C" BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                   const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                                   PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
    using namespace winsim::setupapi;
    auto set = lookupSet(DeviceInfoSet);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (DeviceInfoData != nullptr) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED); // interfaces of one device
        return FALSE;
    }
    if (InterfaceClassGuid == nullptr || DeviceInterfaceData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // `ERROR_NO_MORE_ITEMS` is what ends a caller's enumeration loop. In a set of two members,
    // indexes 0 and 1 succeed and 2 fails. A different class GUID fails at index 0.
    if (!sameGuid(*InterfaceClassGuid, kUsbPrinterClassInterface) || MemberIndex >= set->members.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    DeviceInterfaceData->InterfaceClassGuid = kUsbPrinterClassInterface;
    // The active flag reflects whether the device is plugged in at this call, not when the set was
    // made.
    DeviceInterfaceData->Flags = present(set->members[MemberIndex].devicePath) ? SPINT_ACTIVE : 0;
    DeviceInterfaceData->Reserved = MemberIndex;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

extern "C" HKEY WINAPI SetupDiOpenDeviceInterfaceRegKey(HDEVINFO DeviceInfoSet,
                                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData, DWORD,
                                                        REGSAM samDesired) {
    using namespace winsim::setupapi;
    // Failures return `INVALID_HANDLE_VALUE` as an `HKEY`, with the last error set.
    const HKEY failed = reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    auto set = lookupSet(DeviceInfoSet);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failed;
    }
    const Interface* member = memberOf(*set, DeviceInterfaceData);
    if (member == nullptr)
        return failed;
    HKEY key = nullptr;
    // The key is opened with the access the caller asked for, and any registry error becomes the
    // last error.
    const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, member->keyPath.c_str(), 0, samDesired, &key);
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return failed;
    }
    return key;
}

extern "C" BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet,
                                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                                        PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                                        DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                                        PSP_DEVINFO_DATA DeviceInfoData) {
    using namespace winsim::setupapi;
    auto set = lookupSet(DeviceInfoSet);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const Interface* member = memberOf(*set, DeviceInterfaceData);
    if (member == nullptr)
        return FALSE;
    // The required size is the offset of `DevicePath` plus the path's characters and a terminator.
    // A 10-character path needs that offset plus 22 bytes.
    const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                            (member->devicePath.size() + 1) * sizeof(WCHAR));
    // `RequiredSize` is filled before any buffer check, so a size query returns it even when the
    // call then fails.
    if (RequiredSize != nullptr)
        *RequiredSize = needed;
    if (DeviceInterfaceDetailData == nullptr) {
        // A size query, with a null buffer and size 0, fails with `ERROR_INSUFFICIENT_BUFFER`. A
        // null buffer with a nonzero size is a parameter error.
        SetLastError(DeviceInterfaceDetailDataSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // `cbSize` must be the fixed structure size, not the size of the whole buffer.
    if (DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (DeviceInterfaceDetailDataSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (DeviceInfoData != nullptr) {
        if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
            SetLastError(ERROR_INVALID_USER_BUFFER);
            return FALSE;
        }
        DeviceInfoData->ClassGuid = GUID{}; // the device's setup class is not modelled
        DeviceInfoData->DevInst = 0;
        // The member index is passed on, so the device record points back to the same member.
        DeviceInfoData->Reserved = DeviceInterfaceData->Reserved;
    }
    // The path is copied together with its terminator, which `needed` already counted.
    std::memcpy(DeviceInterfaceDetailData->DevicePath, member->devicePath.c_str(),
                (member->devicePath.size() + 1) * sizeof(WCHAR));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

extern "C" BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    // Only device information set handles are closed here. Any other handle is refused without
    // being closed.
    if (!winsim::setupapi::lookupSet(DeviceInfoSet)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    CloseHandle(static_cast<HANDLE>(DeviceInfoSet));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// openUSB: finding the device, by the "Port Number" of its printer-class
// interface or from the queue's device node up to its USB device.
#include "USBPrinterClassIO.h"

#include "../../foundation/LogicalException.h"
#include "../../foundation/win32api/FileCalls.h"
#include "../../foundation/win32api/RegistryCalls.h"
#include "../../foundation/win32api/Win32RegistryKeyHandle.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstdlib>
#include <cstring>

namespace com {
namespace KeloVantrix {
namespace usbprinterclassio {

namespace {

const char kOpenUSBFrame[] = "com::KeloVantrix::usbprinterclassio::USBPrinterClassIO::openUSB";

// The interface class of USB printer-class ports.
const GUID kUsbPrinterClassInterface = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

// "SymbolicName" holds at most 261 characters with its terminating zero.
constexpr DWORD kSymbolicNameCapacity = 261;

[[noreturn]] void throwNoSuchPort(StackTraceManager& frame) {
    throw LogicalException(frame.getTrace(), TEXT("Invalid USB port number(USBPrinterClassIO::openUSB())"), false);
}

// Owns a device information set.
class DeviceInfoSet {
  public:
    explicit DeviceInfoSet(HDEVINFO set) : set_(set) {}
    ~DeviceInfoSet() {
        if (set_ != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
    HDEVINFO get() const { return set_; }

  private:
    HDEVINFO set_;
};

// Owns memory of the C heap.
struct HeapMemory {
    explicit HeapMemory(std::size_t size) : bytes(std::calloc(1, size)) {}
    ~HeapMemory() { std::free(bytes); }
    HeapMemory(const HeapMemory&) = delete;
    HeapMemory& operator=(const HeapMemory&) = delete;
    void* bytes;
};

bool hasPortNumber(HKEY key, WORD portNumber) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG status =
        RegQueryValueExW(key, TEXT("Port Number"), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value == portNumber;
}

// Opens the interface's device; INVALID_HANDLE_VALUE when any step fails.
HANDLE openInterface(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData) {
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return INVALID_HANDLE_VALUE;
    // One character more than asked, zero-filled: the path ends in a zero
    // whatever the system wrote.
    HeapMemory memory(required + sizeof(WCHAR));
    if (memory.bytes == nullptr)
        return INVALID_HANDLE_VALUE;
    auto* detail = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(memory.bytes);
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA device;
    std::memset(&device, 0, sizeof device);
    device.cbSize = sizeof device;
    if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, required, nullptr, &device))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

HANDLE USBPrinterClassIO::openUSB(StackTraceManager& caller) {
    StackTraceManager frame(caller, kOpenUSBFrame, __LINE__);
    return portNumber != 0 ? openByPortNumber(frame) : openByDeviceInstance(frame);
}

HANDLE USBPrinterClassIO::openByPortNumber(StackTraceManager& frame) {
    // Interfaces of absent devices too: the number alone decides which one.
    DeviceInfoSet set(SetupDiGetClassDevsW(&kUsbPrinterClassInterface, nullptr, nullptr, DIGCF_DEVICEINTERFACE));
    HANDLE device = INVALID_HANDLE_VALUE;
    for (DWORD index = 0; set.get() != INVALID_HANDLE_VALUE && device == INVALID_HANDLE_VALUE; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData;
        std::memset(&interfaceData, 0, sizeof interfaceData);
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &kUsbPrinterClassInterface, index, &interfaceData))
            break;
        HKEY key = SetupDiOpenDeviceInterfaceRegKey(set.get(), &interfaceData, 0, KEY_READ);
        if (key == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE))
            continue;
        if (hasPortNumber(key, portNumber))
            device = openInterface(set.get(), interfaceData);
        RegCloseKey(key);
    }
    if (device == INVALID_HANDLE_VALUE)
        throwNoSuchPort(frame);
    return device;
}

HANDLE USBPrinterClassIO::openByDeviceInstance(StackTraceManager& frame) {
    // The id's whole characters as stored, with a terminating zero added in
    // case the value lacks one; a stray odd byte at its end is no character.
    const UINT32 idChars = deviceInstanceId->getSize(frame) / sizeof(WCHAR);
    HeapMemory id((idChars + 1) * sizeof(WCHAR));
    if (id.bytes == nullptr)
        throwNoSuchPort(frame);
    std::memcpy(id.bytes, deviceInstanceId->getBuffer(frame), idChars * sizeof(WCHAR));

    DEVINST node = 0;
    win32api::Win32API_CM_Locate_DevNode(frame, &node, static_cast<DEVINSTID_W>(id.bytes), CM_LOCATE_DEVNODE_NORMAL);
    DEVINST parent = 0;
    win32api::Win32API_CM_Get_Parent(frame, &parent, node, 0);
    InterfacePtr<win32api::IWin32RegistryKeyHandle> key(new (frame) win32api::Win32RegistryKeyHandle());
    win32api::Win32API_CM_Open_DevNode_Key(frame, parent, KEY_READ, 0, RegDisposition_OpenExisting,
                                           key->getKeyAddress(), CM_REGISTRY_HARDWARE);
    WCHAR name[kSymbolicNameCapacity + 1];
    std::memset(name, 0, sizeof name);
    DWORD size = kSymbolicNameCapacity * sizeof(WCHAR);
    win32api::Win32API_RegQueryValueEx(frame, key->getKey(), TEXT("SymbolicName"), nullptr, nullptr,
                                       reinterpret_cast<LPBYTE>(name), &size);
    // The native name "\??\..." becomes the path "\\.\..." the file calls take.
    name[0] = '\\';
    name[1] = '\\';
    name[2] = '.';
    name[3] = '\\';
    return win32api::Win32API_CreateFile(frame, name);
}

} // namespace usbprinterclassio
} // namespace KeloVantrix
} // namespace com
